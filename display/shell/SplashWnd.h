// CSplashWnd: the program's picture (bitmap 170) with its version, shown for one second
// when the main frame is made, or until the first key or mouse button anywhere in the
// program, which it takes for itself. The command line's "/nologo" switches it off.
#pragma once

#include "Gdi.h"
#include "Wnd.h"

class CSplashWnd : public fw::Wnd {
public:
  static constexpr unsigned kShowMs = 1000;

  ~CSplashWnd() override;

  static void EnableSplashScreen(bool enable);
  // Shows the splash over parent, unless it is switched off or one shows already.
  static void ShowSplashScreen(fw::Wnd* parent);
  // The application's first look at a message: a key or a click while the splash shows
  // hides it and is consumed (true).
  static bool PreTranslateAppMessage(const fw::Msg& msg);
  static void HideSplashScreen();
  // The splash that shows (null when none).
  static CSplashWnd* GetCurrent();

protected:
  int OnCreate() override;
  void OnPaint() override;
  void OnTimer(std::uintptr_t id) override;
  void OnDestroy() override;

private:
  CSplashWnd() = default;
  bool Create(fw::Wnd* parent);
  fw::Bitmap m_bitmap;
  fw::Wnd* m_pParent = nullptr;
};
