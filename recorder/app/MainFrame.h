// CMainFrame: the recorder's main window, an MDI frame of the window class "TolvarWnd" by
// which the display, outside programs and a second start of the recorder find it.
//
// It holds the tool bar and the status bar, keeps its placement in the profile ("Window
// size" / "Rechteck", "maximized", "icon"), lays the configuration windows out whenever
// its size changes, removes the Hardware menu's entries of plug-ins that are not
// installed, and receives the inter-program messages: the broadcast "Skorva" with the
// code table of common/NotifyCode.h (MainFrameMessages.cpp), message 0xB83 of outside
// programs and the recorder's private WM_USER messages. Its timers: 6 (every second: the
// ZAVaVoz 4 device's state text for the display, the blinking programming button and the
// data-loss watchdog), 3 (the timed restart) and 5 (100 ms poll of the remote control box
// while it is switched on).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "AnalogOutTickLog.h"
#include "MdiFrame.h"
#include "StatusBar.h"
#include "ToolBar.h"

class CTolvarDoc;
class CRemoteControlBox;

// The platform is of the NT line (the MGC card asks); always so here.
extern bool g_bPlatformNT;

// The recorder's private messages handled by the main frame (besides those of
// RecorderGlobals.h).
inline constexpr std::uint32_t WM_INIT_HARDWARE_MENU = 0x0400 + 8;
inline constexpr std::uint32_t WM_CAN_VIEWER_CLOSED = 0x0400 + 14;
inline constexpr std::uint32_t WM_PROGRAMMING_STATE = 0x0400 + 22;
// Posted behind the start command of a run that ends by itself: did it start?
inline constexpr std::uint32_t WM_CHECK_UNATTENDED_START = 0x0400 + 40;

class CMainFrame : public fw::MdiFrameWnd {
public:
  static constexpr std::uintptr_t kTimerRestart = 3;
  static constexpr std::uintptr_t kTimerRemoteBox = 5;
  static constexpr std::uintptr_t kTimerDevice = 6;

  CMainFrame();
  ~CMainFrame() override;

  bool PreCreateWindow(fw::CreateStruct& cs) override;
  bool DestroyWindow() override;
  fw::LResult DefWindowProc(std::uint32_t msg, fw::WParam wParam, fw::LParam lParam) override;

  // The document of the active configuration window, or null.
  CTolvarDoc* GetActiveDoc() const;
  // Lays the configuration windows out in the MDI client area.
  void ArrangeWindows();
  // Shows the frame with the placement kept in the profile (the first activation).
  void ShowWithStoredPlacement();
  // WM_USER+22: true when the ZAVaVoz 4 modules differ from the last programmed settings.
  void SetModulesProgrammed(bool programmed);
  bool AreModulesProgrammed() const { return !m_bModulesNotProgrammed; }
  // Focus change of the whole program (deactivation republishes an idle configuration).
  void OnActivateApp(bool active);

  // ---- inter-program messages (MainFrameMessages.cpp)
  // The broadcast message "Skorva" with a code; the result for senders that wait.
  fw::LResult OnBroadcast(int code, fw::LParam lParam);
  // WM_EXCOMMAND (0xB83) of outside programs.
  fw::LResult OnExternalCommand(fw::WParam wParam, fw::LParam lParam);
  CAnalogOutTickLog& GetTickLog() { return m_TickLog; }
  // A configuration path from the shared command text is taken only as a ".tvr" file
  // (no control characters, not empty): the command text is writable by every program
  // on the link.
  static bool IsAcceptableConfigPath(const std::string& path);

  // ---- the remote control box (command 32907, always disabled in the menus)
  void SetRemoteBox(bool on);
  bool IsRemoteBoxOn() const { return m_bRemoteBoxOn; }
  CRemoteControlBox* GetRemoteBox() const { return m_pRemoteBox.get(); }

  // ---- timers
  // One tick of timer 6 (the message pane while measuring, the device state and the
  // data-loss watchdog).
  void OnDeviceTimer();
  // One second of the data-loss watchdog: no samples for the document's time-out stops
  // the card through its data-loss stop.
  void WatchForDataLoss();
  // While a configuration measures, the message pane shows the card's state text and the
  // data file (the progress of a long recording); "Ready" again when it has ended.
  void ShowMeasurementMessage();
  // Whether a card-family command (menu entry or tool-bar button) shows for a card type.
  static bool IsCardCommandShown(int id, int cardType);
  int GetDataLossSeconds() const { return m_nDataLossSeconds; }
  // Timed restart: 0 off, 1 armed, 2 running (timer 3 posts the start).
  int m_nTimedRestartState = 0;
  // The delay question of command 32880: true with the seconds on OK. Without one set,
  // the dialog of resource 181 asks.
  using RestartDelayAsker = std::function<bool(int* seconds)>;
  static void SetRestartDelayAsker(RestartDelayAsker asker);
  // 32880: in the armed state asks for the delay, starts at once and then every delay.
  void OnTimedRestartSettings();
  // 32823: sound recording with the measurements on or off.
  void OnSoundRecorder();
  // 32828: the microphone dialog with the stored level ("Einstellungen" / "MicLevel").
  void OnSoundLevel();

  // The stored rectangle ("Rechteck"): four numbers with one separator each, every
  // coordinate within +-32000 and the rectangle not empty; false otherwise.
  static bool ParsePlacementRect(const std::string& text, fw::Rect* rect);
  static const fw::Rect kDefaultRect;

  fw::ToolBar m_wndToolBar;
  fw::ToolBar m_wndToolBar2;  // made, never created, as the frame always had it
  fw::StatusBar m_wndStatusBar;

protected:
  int OnCreate() override;
  void OnSize(unsigned type, int cx, int cy) override;
  void OnClose() override;
  void OnTimer(std::uintptr_t id) override;

private:
  fw::LResult OnInitHardwareMenu();
  fw::LResult OnBringToFront();
  void OnRemoteBoxTick();
  void OnRemoteBoxCommand();
  void OnCanRaw();
  void OnTimedRestart();
  void RemoveMenuEntries();

  bool m_bRemoteBoxOn = false;
  std::unique_ptr<CRemoteControlBox> m_pRemoteBox;
  bool m_bModulesNotProgrammed = false;
  bool m_bBlinkPhase = false;
  int m_nDataLossSeconds = 0;
  bool m_bPlacementRestored = false;
  bool m_bMenusPruned = false;
  bool m_bMeasurementMessage = false;
  CAnalogOutTickLog m_TickLog;
};
