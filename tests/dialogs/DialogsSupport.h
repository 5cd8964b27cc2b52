// Pieces of the dialog tests that the in-process tests and the Xvfb scene share: the card
// of card type 6 (CDialogsCard: the test plug-in's card, 8 rows, single-value reading
// through drv_getonevalue, that reports the errors, warnings and modules the test gives it
// and shows a channel in its table as a card class does), and running a modal dialog with
// a body that acts while it is up.
#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "CardWindows.h"
#include "TestCard.h"
#include "Wnd.h"

namespace dlgtest {

class CDialogsCard : public CTestCard {
public:
  CDialogsCard();
  ~CDialogsCard() override;
  // The check fails with these errors and warnings when errors are given.
  bool PrepareChannels(int& count, std::string& message, bool start) override;
  // Mode 1 (a channel): the table view scrolls to it and marks it.
  void ShowChannel(int mode, int channel) override;
  void GetModuleList(std::vector<CardModuleRow>& rows) override;

  std::vector<std::string> m_Errors, m_Warnings;
  std::vector<CardModuleRow> m_Modules;
  std::vector<std::pair<int, int>> m_Shown;  // (mode, channel) of ShowChannel
  static CDialogsCard* Last();
};

// Clicks a button of a dialog (a radio button so checks itself and clears its group).
void ClickButton(fw::Wnd& dlg, int id);

// Card type 6 is CDialogsCard.
void RegisterOnce();

// The visible top-level window of class T, or null.
template <class T>
T* FindShown() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible())
      if (auto* t = dynamic_cast<T*>(fw::Wnd::FromWidget(w))) return t;
  return nullptr;
}

// Runs open(), which shows a modal dialog of class T, and body once on that dialog while
// it is up. A dialog still open after timeoutMs is cancelled. True when body ran.
template <class T>
bool WithDialog(const std::function<void()>& open, const std::function<void(T&)>& body,
                int timeoutMs = 10000) {
  bool ran = false;
  QElapsedTimer since;
  since.start();
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&] {
    T* dlg = FindShown<T>();
    if (!ran && dlg) {
      ran = true;
      body(*dlg);
    } else if (since.elapsed() > timeoutMs && dlg) {
      dlg->EndDialog(fw::IDCANCEL);
    }
  });
  timer.start(10);
  open();
  return ran;
}

// ---- Pictures of windows on a real X server (the Xvfb scenes)

// Runs the event loop for ms milliseconds.
void Run(int ms);
// Starts the window manager (openbox) when one is installed, for frames and captions in
// the pictures; its process id, or -1.
int StartWindowManager();
// The end of a scene: stops the window manager wm (as StartWindowManager gave it) and gives
// the scene's exit code, 0 when every picture was saved, else 10 + the number that were not.
int EndScene(int wm, int failed);
// Saves the window with its frame, as the screen shows it, to
// folder/<prefix><name>.png, after its timers drew and the window manager framed it.
bool Picture(fw::Wnd& wnd, const std::string& folder, const char* name,
             const char* prefix = "dialog-");

// Pictures the modal dialog of class T that open() shows (before() acts on it first) and
// cancels it.
template <class T>
bool PictureModal(const std::function<void()>& open, const std::string& folder, const char* name,
                  const std::function<void(T&)>& before = {}, const char* prefix = "dialog-") {
  bool saved = false;
  WithDialog<T>(open, [&](T& d) {
    if (before) before(d);
    saved = Picture(d, folder, name, prefix);
    d.EndDialog(fw::IDCANCEL);
  });
  return saved;
}

// The outer test of an Xvfb scene: sets the recorder's card to cardType and its language,
// removes the old pictures <prefix><name>.png of QZ_SCREENS_DIR, runs the child "scene"
// under xvfb-run with the folder and args, and checks that it succeeded and that every
// picture loads. The test is skipped when no X server could give the first picture. True
// when the pictures are there for the test's own checks; on false the test returns.
bool RunPictureScene(int cardType, const char* prefix, const std::vector<const char*>& pictures,
                     const char* resolution = "1280x1024x24",
                     const std::vector<std::string>& args = {});

// The kept picture QZ_SCREENS_DIR/<prefix><name>.png in 32-bit RGB; null when it is missing.
QImage KeptPicture(const char* prefix, const char* name);

// How many pixels of img are colour, or pass pred; and the share of img's pixels that are
// colour.
int CountPixels(const QImage& img, QRgb colour);
int CountPixels(const QImage& img, const std::function<bool(QRgb)>& pred);
double PixelShare(const QImage& img, QRgb colour);

}  // namespace dlgtest
