// CMainFrame: the display's MDI main window, window class "SkorvaWnd".
//
// It owns the data-window frames (at most 32, in creation order), drives them with a
// 10 ms timer that reads the link as client 0 through the cycle snapshot, shows the
// recorder's state in its status bar, handles the broadcast message "Skorva" from the
// recorder, sends the user's start, stop and switch commands back as broadcasts, keeps
// the modeless channel table beside the data windows and holds the two default palettes.
// The layout document, the window kinds and the dialogs of the diagram subsystem join it
// through ShellHooks.h.
#pragma once

#include <array>
#include <chrono>
#include <memory>
#include <string>

#include "ColorPalette.h"
#include "MdiFrame.h"
#include "StatusBar.h"
#include "ToolBar.h"

namespace fw {
class Dialog;
}
class CChildFrame;

class CMainFrame : public fw::MdiFrameWnd {
public:
  static constexpr int kMaxFrames = 32;
  static constexpr unsigned kCycleMs = 10;
  // The frame's own messages.
  static constexpr std::uint32_t WM_KANALTABELLE_CLOSED = fw::WM_USER + 7;
  static constexpr std::uint32_t WM_TO_FOREGROUND = fw::WM_USER + 8;
  static constexpr std::uint32_t WM_SHOW_RECORDER_BAR = fw::WM_USER + 11;
  // Code 14 posts it: the main window goes, and with it the program.
  static constexpr std::uint32_t WM_QUIT_DISPLAY = fw::WM_USER + 20;

  CMainFrame();
  ~CMainFrame() override;

  // The application's main frame, or null.
  static CMainFrame* Get();

  // ---- the frames
  int GetFrameCount() const { return m_nFrames; }
  CChildFrame* GetFrame(int index) const;
  // A new frame of that view type at the slot of the current count (the add commands, New
  // and the layout reader). Null when 32 frames exist, the kind is unknown or the window
  // could not be made. The base frame stands in for the line recorder while no line
  // recorder kind is registered, so that a layout always has its first window.
  CChildFrame* CreateRecorder(int viewType);
  // Destroys every frame; count and next index start again.
  void RemoveAllRecorders();
  // Destroys the frame of that slot and moves the later ones down (each gets its index).
  void RemoveRecorder(int index);
  // Drops frame from its slot (a frame destroyed another way than RemoveRecorder).
  void ForgetRecorder(CChildFrame* frame);
  // Every frame finds its channels again and repaints.
  void RefreshViews();
  // RefreshViews, then every frame's Reset.
  void ResetViews();

  // ---- the layout document
  bool SaveLayout();
  bool LoadLayout(const std::string& path, bool report);
  // New: no windows, the channel list built, "Unbenannt.skv", one line recorder.
  void OnLayoutNew();
  // Opens the layout beside a configuration (a new one when it cannot be read).
  void OpenConfigurationLayout(const std::string& path);
  void UpdateTitle();
  void MarkLayoutModified() { m_bModified = true; }
  bool IsModified() const { return m_bModified; }
  void SetModified(bool modified) { m_bModified = modified; }
  const std::string& GetDocumentPath() const { return m_strDocumentPath; }
  void SetDocumentPath(const std::string& path) { m_strDocumentPath = path; }
  const std::string& GetDocumentName() const { return m_strDocumentName; }
  void SetDocumentName(const std::string& name) { m_strDocumentName = name; }
  const std::string& GetLastFolder() const { return m_strLastFolder; }
  void SetLastFolder(const std::string& folder) { m_strLastFolder = folder; }
  bool IsKanalTabelleShown() const { return m_bKanalTabelleShown; }
  void ShowKanalTabelle(bool show);
  fw::Dialog* GetKanalTabelle() const { return m_pKanalTabelle.get(); }
  // Refills the channel table from the list (after every rebuild).
  void FillKanalTabelle();

  // ---- the cycle and the recorder's state
  // One tick: while running, freeze the snapshot, let every frame read and draw, defrost;
  // always, the link's state text into pane 1.
  void UpdateCycle();
  // Freezes the snapshot, lets every frame read and draw, defrosts.
  void ReadFromLink();
  // The broadcast message "Skorva" with code and argument.
  void OnBroadcast(int code, fw::LParam lParam);
  bool IsRunning() const { return m_bRunning; }
  bool AreCommandsFree() const { return m_bCommandsFree; }
  bool IsReadySeen() const { return m_bReadySeen; }
  bool IsReady() const { return m_bReady; }
  const std::string& GetDataFileText() const { return m_strDataFile; }
  // The start rule of Start and Start without storing.
  bool CanStart() const;
  // A start or stop request that no recorder could take frees the commands again: the
  // recorder that was asked has gone, another one has come (it never heard the request),
  // or none answered within kAnswerWait while the link does not run. Asked once a second.
  void CheckOutstandingRequest();
  static constexpr int kAnswerWaitMs = 15000;

  CColorPalette& GetLinePalette() { return m_LinePalette; }
  CColorPalette& GetKombiPalette() { return m_KombiPalette; }
  fw::StatusBar& GetStatusBarCtrl() { return m_wndStatusBar; }
  fw::ToolBar& GetToolBarCtrl() { return m_wndToolBar; }
  fw::ToolBar* GetRecorderBar() { return m_bRecorderBar ? &m_wndRecorderBar : nullptr; }

  // Shows the window; the first time with the placement kept in the profile.
  void ActivateFrame(int showCmd);

  // The analysis program: profile value "ZarveskPath" of "Einstellungen", by default
  // "Zarvesk" in the program folder.
  std::string GetAnalysisProgram() const;

protected:
  bool PreCreateWindow(fw::CreateStruct& cs) override;
  int OnCreate() override;
  void OnDestroy() override;
  void OnClose() override;
  void OnTimer(std::uintptr_t id) override;
  void OnMove(int x, int y) override;

private:
  void MapCommands();
  void Broadcast(int code);
  void PlaceKanalTabelle();
  void ToggleKanalTabelle();
  void AddWindow(int viewType);
  void OnNextRecorder();
  void OnAddRecorderMenu();
  void OnArrange(unsigned how);
  void OnOfflineAnalysis();
  void OnVersionTracking();
  void OnLayoutOpen();
  void OnLayoutSave();
  void OnLayoutSaveAs();
  void OnHelp();
  std::string HelpFilePath() const;
  void BringToFront();
  void ShowNormalWhenIconic();
  void WritePlacement();
  fw::Point ClientOrigin() const;

  fw::StatusBar m_wndStatusBar;
  fw::ToolBar m_wndToolBar;
  fw::ToolBar m_wndRecorderBar;
  bool m_bRecorderBar = false;
  std::array<CChildFrame*, kMaxFrames> m_pFrames{};
  int m_nFrames = 0;
  std::string m_strLastFolder;
  std::string m_strDocumentPath;
  std::string m_strDocumentName = "Unbenannt.skv";
  std::string m_strDataFile;
  bool m_bKanalTabelleShown = true;
  bool m_bRunning = false;
  bool m_bModified = false;
  // A code 9 read a text that names no configuration: the layout shown is not the one of
  // the recorder's configuration, and must not be saved over that configuration's layout.
  bool m_bLayoutUnknown = false;
  int m_nNextIndex = -1;
  std::unique_ptr<fw::Dialog> m_pKanalTabelle;
  bool m_bFirstActivation = true;
  bool m_bCommandsFree = false;
  // The request that took the commands: the recorder's window then (0: none) and when.
  fw::Hwnd m_hAskedRecorder = 0;
  std::chrono::steady_clock::time_point m_tAsked, m_tLastCheck;
  bool m_bReadySeen = false;
  bool m_bReady = false;
  fw::Point m_ptClientOrigin;
  CColorPalette m_LinePalette;
  CColorPalette m_KombiPalette;
  std::string m_strShownState;
};
