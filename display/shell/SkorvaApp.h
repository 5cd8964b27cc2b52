// CSkorvaApp: the application object of the display program Skorva.
//
// Start-up: the broadcast message "Skorva", the program folder, the crash report's name,
// the settings (the profile HKCU\Software\QZ\Skorva, or "Skorva.ini" in the program folder
// when the program runs from drive D:), the language, the version, a single instance by
// the window class "SkorvaWnd", the main frame, the registration as link client 0 and the
// channel list. At exit the link learns that the display is gone and the version is kept.
#pragma once

#include <memory>
#include <string>

#include "App.h"

class CMainFrame;

class CSkorvaApp : public fw::App {
public:
  CSkorvaApp();
  ~CSkorvaApp() override;

  static CSkorvaApp* Get();

  bool InitInstance() override;
  int ExitInstance() override;

  // True when no other display runs; otherwise asks it to the front and returns false.
  bool ActivateRunningInstance();
  // Selects the resources' language from the value "Lang" of HKCU\Software\QZ\Lang;
  // true for English (the language letter of the string table is not 'D').
  bool SelectUILanguage();
  // g_strProductVersion: the version the program was built with, "Unknown" without one.
  void ReadProductVersion();
  // The file type of layout documents (".skv"): a desktop entry and a MIME type of the
  // user's desktop, written at every start where they differ.
  void RegisterDocumentType();
  // Rebuilds the channel list from the link (keep 0: empty it first); when the list was
  // replaced, the windows are reset and the cycle snapshot starts afresh.
  void BuildChannelList(int keep);
  // The release notes of the active language (lines ending in "\r\n").
  void LoadReleaseNotes(std::string& text) const;
  void OnAppAbout();
  // A key or click while the splash shows hides it and goes no further.
  bool PreTranslateMessage(fw::Msg& msg) override;

  CMainFrame* GetMainFrame() const { return m_pMainFrame.get(); }
  // The value "Version" of "Einstellungen" as read at start ("0.00" the first time).
  const std::string& GetStoredVersion() const { return m_strStoredVersion; }
  // The command line's splash choice ("/nologo" switches it off) for the splash window.
  bool GetShowSplash() const { return m_bShowSplash; }

  // Where the settings live for a program folder: the path of "Skorva.ini" in it when it
  // lies on drive D: (below the folder that stored paths "D:\..." map to), else "" (the
  // profile of the settings folder).
  static std::string ProfileFileFor(const std::string& programDir);

private:
  std::unique_ptr<CMainFrame> m_pMainFrame;
  bool m_bClassRegistered = false;
  std::string m_strStoredVersion = "0.00";
  bool m_bShowSplash = true;
};
