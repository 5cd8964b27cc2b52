// The application object: one per program. It starts the user interface (InitInstance),
// runs the event loop, and ends it (ExitInstance); it holds the application profile, the
// user-interface language, the program folder and version text, the command line, the
// document templates and the recent-file list, and takes the commands no window takes
// (New, Open, the recent files, Exit).
//
//   int main(int argc, char** argv) { CTolvarApp app; return app.Run(argc, argv); }
//
// While the program is idle (the event loop has nothing left to do) the frames update
// their tool bars, status bars and titles from the update rules (OnIdle).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "CmdTarget.h"
#include "MessageBus.h"
#include "Profile.h"
#include "RecentFileList.h"
#include "Resources.h"

class QApplication;

namespace fw {

class Document;
class DocTemplate;
class FrameWnd;
struct Msg;

// What the command line asks for (ParseCommandLine).
struct CommandLineInfo {
  enum Shell { FileNew, FileOpen, FilePrint, FilePrintTo, FileNothing };
  Shell shellCommand = FileNew;
  std::string fileName;    // the first argument that is no switch (cp1252)
  std::string printerName;  // "/pt file printer": the second argument that is no switch
  bool showSplash = true;  // false with "/nologo", "/Embedding" or "/Automation"
  bool runAutomated = false;
  bool runEmbedded = false;
  // Arguments 1..n-1 as given (cp1252); the programs read their own switches from these.
  std::vector<std::string> args;
};

class App : public CmdTarget {
public:
  // name: the program's name ("Tolvar"): the profile file and the message box caption.
  explicit App(std::string name);
  ~App() override;

  static App* Current();

  // Starts the program: QApplication (unless one exists), the GUI thread of the layer,
  // InitInstance; then the event loop; then ExitInstance. Returns the exit code (0 when
  // InitInstance refused to start, as a second instance does, unless SetExitCode gave
  // another). A program run so is unattended on the offscreen platform (MessageBox.h),
  // and SIGTERM, SIGINT and SIGHUP end it as its own quit does (the event loop ends, then
  // ExitInstance); a second such signal while it ends ends it at once.
  int Run(int argc, char** argv);
  // The program's exit status when it is not 0 (an unattended run that failed).
  void SetExitCode(int code) { exitCode_ = code; }
  int GetExitCode() const { return exitCode_; }
  // The two halves of Run without the event loop (tests, embedding).
  bool Start(int argc, char** argv);
  int Finish();

  // What the program does at start; false ends it at once (ExitInstance is not called,
  // so a refused start writes no settings).
  virtual bool InitInstance();
  // What the program does at the end; the base writes the recent-file list and saves the
  // profile, and returns the exit code.
  virtual int ExitInstance();
  // Idle work after the event loop emptied; the base updates every frame's bars and title.
  virtual bool OnIdle(long count);
  // First look at every keyboard and mouse message (before the windows'); true takes it.
  virtual bool PreTranslateMessage(Msg& msg);

  // ---- program
  const std::string& GetAppName() const { return name_; }
  // The product version text; "Unknown" until the program sets it.
  const std::string& GetProductVersion() const { return version_; }
  void SetProductVersion(const std::string& version) { version_ = version; }
  // The arguments (cp1252), argument 0 included.
  const std::vector<std::string>& GetArgs() const { return args_; }
  CommandLineInfo ParseCommandLine() const;
  // New document, open the file, print it, or nothing, as the command line asks; false
  // when that failed (the file could not be opened) and after printing (the program
  // ends then, with a non-zero exit code when the printing failed).
  virtual bool ProcessShellCommand(const CommandLineInfo& info);
  // Prints every view of the document, one page each, to the printer of that name, the
  // default printer, or where no printer exists into a PDF file beside the document;
  // false with the reason.
  bool PrintDocument(Document* doc, const std::string& printerName, std::string* reason);

  // ---- settings
  // Selects the profile HKCU\Software\<key>\<program>: the file QZ/<program>.ini.
  void SetRegistryKey(const std::string& key);
  // Keeps the settings in an ini file at path instead (the display on drive D:).
  void SetProfileFile(const std::string& path);
  Profile& GetProfile();
  std::string GetProfileString(const std::string& section, const std::string& entry,
                               const std::string& def = {});
  int GetProfileInt(const std::string& section, const std::string& entry, int def);
  bool WriteProfileString(const std::string& section, const std::string& entry,
                          const std::string& value);
  bool WriteProfileInt(const std::string& section, const std::string& entry, int value);
  // Writes the profile file now (it is written at exit anyway); false with the reason.
  bool SaveProfile(std::string* reason = nullptr);
  // Reads the recent-file list (mruCount entries) from the profile.
  void LoadStdProfileSettings(int mruCount = 4);
  RecentFileList* GetRecentFileList() { return mru_.get(); }
  void AddToRecentFileList(const std::string& path);

  // The user-interface language: the value "Lang" of HKCU\Software\QZ\Lang (1 English,
  // 0 German); another value leaves it as it is, no value follows the system's locale.
  // Sets the resource language and returns it.
  Language SelectUiLanguage();

  // ---- single instance
  // True when no window of className runs; otherwise asks that window to come to the
  // front (WM_FW_BRINGTOFRONT) and returns false.
  static bool ActivatePreviousInstance(const std::string& className);

  // ---- main window and documents
  void SetMainWnd(FrameWnd* frame);
  FrameWnd* GetMainWnd() const;
  // The template is owned by the application.
  void AddDocTemplate(std::unique_ptr<DocTemplate> docTemplate);
  DocTemplate* AddDocTemplate(DocTemplate* docTemplate);
  const std::vector<std::unique_ptr<DocTemplate>>& GetDocTemplates() const { return templates_; }
  // Opens path in the template whose extension it has (else the first); a document that
  // is open already comes to the front. Null when it cannot be opened (reported).
  virtual Document* OpenDocumentFile(const std::string& path);
  int GetOpenDocumentCount() const;
  void CloseAllDocuments(bool endSession);
  bool SaveAllModified();

  // Commands of the application (mapped in the constructor; programs may map their own).
  void OnFileNew();
  void OnFileOpen();
  void OnAppExit();
  // Opens recent-file entry index; a file that cannot be opened leaves the list.
  bool OpenRecentFile(int index);

  // ---- for the layer
  bool IsRunning() const { return running_; }
  void MainWindowGone(FrameWnd* frame);

private:
  std::string name_;
  std::string version_ = "Unknown";
  std::vector<std::string> args_;
  int argc_ = 0;
  char** argv_ = nullptr;
  // With neither QT_QPA_PLATFORM nor a display, the offscreen platform (one line says so).
  void ChoosePlatform();
  int startExitCode_ = 0;  // Run's result when the start ends the program (printing)
  std::unique_ptr<QApplication> ownApp_;
  std::unique_ptr<Profile> profile_;
  std::string profileFile_;
  std::unique_ptr<RecentFileList> mru_;
  std::vector<std::unique_ptr<DocTemplate>> templates_;
  Hwnd mainWnd_ = 0;
  bool running_ = false;
  bool started_ = false;
  bool program_ = false;  // started by Run
  int exitCode_ = 0;
};

}  // namespace fw
