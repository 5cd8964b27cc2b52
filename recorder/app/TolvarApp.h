// CTolvarApp: the application object of the recorder program Tolvar.
//
// Start-up (InitInstance): a second start brings the running recorder to the front and
// ends; otherwise the settings (the profile HKCU\Software\QZ\Tolvar, i.e. QZ/Tolvar.ini),
// the language, the plug-ins installed in the program folder, the crash report's name,
// the broadcast message "Skorva", the two document templates of the configuration
// document (control form and channel table), the main frame, the companion programs of
// the autostart options, what to open (autostart configuration, the command line's file
// or the most recent file), the command line's "start=", "exit=" and "dest=" switches and
// the registration with the link as client 4. At the end (ExitInstance) every measurement
// still running is stopped and its data file finished, the quit code is broadcast and the
// settings are written back.
//
// It also owns the open mode (replace the open configurations, or open a second one),
// the program-wide commands (File New and Open, About, the autostart switches, the
// companion programs, version tracking) and the layout of the configuration windows.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "App.h"
#include "CardType.h"
#include "Geometry.h"
#include "Library.h"
#include "TextUtil.h"

class CMainFrame;
class CTolvarAutomation;
class CTolvarDoc;
namespace fw {
class DocTemplate;
class ViewBase;
}  // namespace fw

// ---- Program-wide values of the application (one set per process)

// The program folder with a trailing '/'.
extern std::string g_szProgramDir;
// English user interface (else German), as the string table in use says.
extern bool g_bEnglish;
// g_strProductVersion (common/TextUtil.h): the program's own product version, "Unknown"
// when the build gave none.
// A window of class "TremwelWnd" existed at start: the start commands stay disabled.
extern bool g_bTremwelRunning;
// The plug-ins the start-up looks for in the program folder; each one keeps entries of
// the Hardware menu.
enum PluginId : int {
  PLUGIN_DT,         // "dt.dll": 32788
  PLUGIN_TELEMETER,  // "TelemeterUSB1.dll": 32788 named "TelemeterUSB1"
  PLUGIN_DTVTBS,     // "dtvtbs.dll": 32816
  PLUGIN_DSP,        // "qzdsp.dll": 32786, 32795
  PLUGIN_TBX27,      // "tbx27.dll": 32789
  PLUGIN_NOLAR,      // "nolar.dll": 32787
  PLUGIN_DEMO,       // "demo.dll": 32798
  PLUGIN_MGC,        // "mgc.dll": 32809
  PLUGIN_MC,         // "mc.dll": 32812
  PLUGIN_CANVECTOR,  // "canvector.dll": 32839
  PLUGIN_CANKVASER,  // "cankvaser.dll": 32849
  PLUGIN_VOZA,       // "voza.dll": 32882
  PLUGIN_FLEXRAY,    // "flx.dll": 32944
  PLUGIN_COUNT
};
// The Windows file name the scan looks for.
const char* PluginFileName(PluginId id);

class CTolvarApp : public fw::App {
public:
  CTolvarApp();
  ~CTolvarApp() override;

  static CTolvarApp* Get();

  bool InitInstance() override;
  int ExitInstance() override;
  // Every opening goes through here (menu, recent files, dropped files, command line,
  // autostart, remote code 20, WM_EXCOMMAND 1). Open mode 1 closes the open
  // configurations first, mode 2 refuses a third one (message 3087). Refused while a
  // measurement runs: closing its configuration would take the card from the
  // acquisition thread.
  fw::Document* OpenDocumentFile(const std::string& path) override;

  // True when no other recorder runs; otherwise the running one comes to the front.
  bool ActivatePreviousInstance();
  // Selects the language from HKCU\Software\QZ\Lang "Lang"; true for English (the
  // language letter of the string table in use is not 'D').
  bool SetUILanguage();
  // Sets the plug-in flags from the program folder (and the video program's flag).
  void ScanPlugins();
  // g_strProductVersion: the version the program was built with.
  void ReadProductVersion();
  // Lays the windows of the open configurations out in rect (MDI client coordinates).
  void ArrangeDocuments(const fw::Rect& rect);

  // ---- documents
  std::vector<CTolvarDoc*> GetDocuments() const;
  // A configuration measures, or is busy starting (the acquisition tables and the link
  // are process-wide, so this is asked across all of them).
  bool IsAnyMeasuring() const;
  CTolvarDoc* GetMeasuringDocument() const;
  CMainFrame* GetMainFrame() const { return m_pMainFrame.get(); }
  // The automation object on the session bus (null when it could not be registered).
  CTolvarAutomation* GetAutomation() const { return m_pAutomation.get(); }
  fw::DocTemplate* GetFormTemplate() const { return m_pFormTemplate; }
  fw::DocTemplate* GetTableTemplate() const { return m_pTableTemplate; }

  // ---- the open mode
  static constexpr int kOpenReplace = 1;
  static constexpr int kOpenSecond = 2;
  void SetOpenMode(int mode) { m_nOpenMode = mode; }
  int GetOpenMode() const { return m_nOpenMode; }

  // ---- settings (profile "HardWare" and "Einstellungen")
  int m_nCardType = CardType::None;
  bool m_bAutostartSkorva = false;
  bool m_bAutostartTremwel = false;
  int m_nAutostartTolvar = 0;  // 0 none, 1 start with storing, other: without storing
  std::string m_strAutostartTolvarDoc;
  std::string m_strLastPathTvr;
  std::string m_strStoredVersion = "0.00";  // "Version" as read at start

  // ---- not stored
  bool m_bPluginPresent[PLUGIN_COUNT] = {};
  bool m_bShowParameters = true;
  int m_nStartValue = 0;  // "start=" of the command line
  int m_nExitValue = 0;   // "exit=": 1 ends the program after the measurement
  std::string m_strDest;  // "dest=": accepted, not used
  std::string m_strHelpFile;

  // ---- commands
  void OnNewConfiguration();         // 57600
  void OnOpenConfiguration();        // 57601
  void OnOpenSecondConfiguration();  // 32804
  void OnAppAbout();                 // 57664
  void OnSenvik();                   // 32772
  void OnShowParameters();           // 32773
  void OnMgcTool();                  // 32813
  void OnVersionTracking();          // 33003
  // The shell file type of ".tvr" (desktop entry with the print command, MIME type).
  void RegisterShellFileTypes();
  // A card type of the Hardware menu while no configuration is open.
  void OnSelectCardWithoutConfiguration(int cardType);
  void OnAutostartTolvar();  // 32909
  // 32863: the CAN controller settings (the CAN-USB delay for card types 8 and 14); true
  // on OK. The document's scan and programming commands open it when no port has modules.
  bool OnCanController();

  // ---- a run that ends by itself ("-start=1" or "-start=2" with "-exit=1")
  // Exit statuses of such a run: the measurement did not start, or it failed.
  static constexpr int kExitNotStarted = 2;
  static constexpr int kExitFailed = 3;
  // Nobody waits at the program: no window waits for a person (MessageBox.h).
  bool IsUnattendedRun() const {
    return (m_nStartValue == 1 || m_nStartValue == 2) && m_nExitValue == 1;
  }
  // A measurement was started.
  void NoteMeasurementStarted() { ++m_nMeasurementsStarted; }
  // After the start command of the run: when no measurement started, the reason goes to
  // the log and the program ends with kExitNotStarted.
  void CheckUnattendedStart();
  // The measurement of a run that ends by itself failed: the program ends with kExitFailed.
  void NoteMeasurementFailed(const std::string& reason);

  // The command line's own switches ("-start=2", "/exit=1", "-dest=..."), read from the
  // arguments; false for an argument that is none of them.
  static bool ParseOwnSwitch(const std::string& arg, int* start, int* exit, std::string* dest);

private:
  bool CanReplaceConfigurations() const;
  void ReadSettings();
  void WriteSettings();
  bool ChooseWhatToOpen(const fw::CommandLineInfo& info);
  void StopAllMeasurements();
  fw::CommandLineInfo ParseTolvarCommandLine() const;
  // The configuration file dialog of File Open; "" on Cancel.
  std::string AskConfigurationPath();

  std::unique_ptr<CMainFrame> m_pMainFrame;
  std::unique_ptr<CTolvarAutomation> m_pAutomation;
  fw::DocTemplate* m_pFormTemplate = nullptr;
  fw::DocTemplate* m_pTableTemplate = nullptr;
  int m_nOpenMode = kOpenReplace;
  bool m_bClassRegistered = false;
  int m_nMeasurementsStarted = 0;
  // Why the run cannot measure, for the log.
  std::string WhyNoMeasurement() const;
};
