#include "App.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QApplication>
#include <QLocale>
#include <QSocketNotifier>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "CodePage.h"
#include "CommandIds.h"
#include "CommonDialogs.h"
#include "DocTemplate.h"
#include "Document.h"
#include "Frame.h"
#include "Idle.h"
#include "Log.h"
#include "MdiFrame.h"
#include "View.h"
#include "MessageBox.h"
#include "MessageBus.h"
#include "Paths.h"
#include "Print.h"
#include "QtText.h"
#include "UiThread.h"
#include "Wnd.h"

namespace fw {

namespace {

App* gApp = nullptr;

bool SameFile(const std::string& a, const std::string& b) { return NativePath(a) == NativePath(b); }

// SIGTERM, SIGINT and SIGHUP: the first one reaches the window thread through a pipe and
// ends the event loop there; a second one ends the program at once.
int gSignalPipe[2] = {-1, -1};
std::atomic<int> gSignals{0};

void OnEndSignal(int sig) {
  if (gSignals.fetch_add(1) > 0) {
    ::signal(sig, SIG_DFL);
    ::raise(sig);
    return;
  }
  const int saved = errno;
  const char c = static_cast<char>(sig);
  if (::write(gSignalPipe[1], &c, 1) < 0) {
    // The pipe is gone: nothing can end the loop gently.
    ::signal(sig, SIG_DFL);
    ::raise(sig);
  }
  errno = saved;
}

void EndOnSignals() {
  if (gSignalPipe[0] >= 0 || ::pipe2(gSignalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  auto* notifier =
      new QSocketNotifier(gSignalPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
  QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
    char c = 0;
    while (::read(gSignalPipe[0], &c, 1) == 1) {
      LogLine("signal %d (%s): the program ends", c, ::strsignal(c));
      // The event loops end without asking the windows (a window may refuse to close
      // while it works); ExitInstance then ends the program's work.
      QCoreApplication::exit(0);
    }
  });
  struct sigaction action {};
  action.sa_handler = OnEndSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(sig, &action, nullptr);
}

}  // namespace

App::App(std::string name) : name_(std::move(name)) {
  if (gApp) LogLine("ui: a second application object (%s)", name_.c_str());
  gApp = this;
  MapCommand(ID_FILE_NEW, [this] { OnFileNew(); });
  MapCommand(ID_FILE_OPEN, [this] { OnFileOpen(); });
  MapCommand(ID_APP_EXIT, [this] { OnAppExit(); });
  MapCommandRange(ID_FILE_MRU_FILE1, ID_FILE_MRU_FILE16,
                  [this](int id) { OpenRecentFile(id - ID_FILE_MRU_FILE1); });
  MapUpdateCommandUIRange(ID_FILE_MRU_FILE1, ID_FILE_MRU_FILE16, [this](CmdUI* ui) {
    int i = ui->GetID() - ID_FILE_MRU_FILE1;
    ui->Enable(mru_ && i < mru_->GetSize() && !mru_->GetEntry(i).empty());
  });
}

App::~App() {
  // Documents and their frames go before the templates and the profile.
  for (auto& t : templates_) t->CloseAllDocuments(true);
  detail::FlushDeferred();
  templates_.clear();
  detail::FlushDeferred();
  SetPreTranslateHook(nullptr);
  if (gApp == this) gApp = nullptr;
}

App* App::Current() { return gApp; }

// ---------------------------------------------------------------------------------------
// Start and end

void App::ChoosePlatform() {
  // Without a display Qt would end the program; unattended runs go on without windows.
  auto set = [](const char* name) {
    const char* v = std::getenv(name);
    return v && *v;
  };
  if (set("QT_QPA_PLATFORM") || set("DISPLAY") || set("WAYLAND_DISPLAY")) return;
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  std::fprintf(stderr, "%s: no display (DISPLAY, WAYLAND_DISPLAY): running without windows\n",
               name_.c_str());
  LogLine("ui: no display; the offscreen platform is used");
}

bool App::Start(int argc, char** argv) {
  argc_ = argc;
  argv_ = argv;
  args_.clear();
  // Arguments are the operating system's text (UTF-8); inside, the system's code page.
  for (int i = 0; i < argc; ++i) args_.push_back(Utf8ToCp1252(argv[i] ? argv[i] : ""));
  if (!QApplication::instance()) {
    ChoosePlatform();
    ownApp_ = std::make_unique<QApplication>(argc_, argv_);
  }
  QApplication::setApplicationName(ToQt(name_));
  QApplication::setQuitOnLastWindowClosed(false);
  SetMessageBoxCaption(name_);
  InitUiThread();
  if (program_) {
    // Nobody sees the windows of the offscreen platform.
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal"))
      SetUnattended(true);
    EndOnSignals();
  }
  detail::EnsureIdleUpdates();
  SetPreTranslateHook([](Msg& m) {
    App* app = App::Current();
    return app && app->PreTranslateMessage(m);
  });
  started_ = InitInstance();
  return started_;
}

int App::Finish() {
  if (!started_) return 0;
  started_ = false;
  // Frames and documents whose windows went with the event loop's end go now.
  detail::FlushDeferred();
  int code = ExitInstance();
  detail::FlushDeferred();
  return code;
}

int App::Run(int argc, char** argv) {
  program_ = true;
  if (!Start(argc, argv)) return exitCode_ ? exitCode_ : startExitCode_;
  running_ = true;
  // The main window may have gone during InitInstance already.
  int code = GetMainWnd() || QApplication::topLevelWidgets().size() ? QApplication::exec() : 0;
  running_ = false;
  int exitCode = Finish();
  if (exitCode_) return exitCode_;
  return exitCode ? exitCode : code;
}

bool App::InitInstance() { return true; }

bool App::PrintDocument(Document* doc, const std::string& printerName, std::string* reason) {
  if (!doc) return false;
  std::string printer = printerName.empty() ? GetDefaultPrinterName() : printerName;
  if (printer.empty()) {
    // No printer on this machine: a PDF file beside the document (or in the current
    // folder for a document without a file).
    std::string pdf = doc->GetPathName();
    if (pdf.empty()) pdf = doc->GetTitle();
    const std::size_t slash = pdf.rfind('/'), dot = pdf.rfind('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) pdf.resize(dot);
    pdf += ".pdf";
    printer = name_ + " PDF";
    AddPdfPrinter(printer, pdf);
    std::fprintf(stderr, "%s: no printer; the document goes to %s\n", name_.c_str(),
                 Cp1252ToUtf8(pdf).c_str());
    LogLine("ui: no printer; %s is printed into %s", doc->GetTitle().c_str(), pdf.c_str());
  }
  PrinterDc dc;
  if (!dc.CreateDC(printer, nullptr, reason)) return false;
  if (dc.StartDoc(doc->GetTitle()) <= 0) {
    if (reason) *reason = "the printer did not take the document";
    return false;
  }
  // The printable area in device pixels, from the unprintable edge on.
  const Rect page(0, 0, dc.GetDeviceCaps(HORZRES), dc.GetDeviceCaps(VERTRES));
  for (ViewBase* view : doc->GetViews()) {
    if (dc.StartPage() <= 0) break;
    view->OnPrint(&dc, page);
    dc.EndPage();
  }
  if (dc.EndDoc() <= 0) {
    if (reason) *reason = "the document could not be finished";
    return false;
  }
  return true;
}

int App::ExitInstance() {
  if (mru_) mru_->WriteList(GetProfile());
  std::string reason;
  if (!SaveProfile(&reason)) LogLine("ui: the settings could not be written: %s", reason.c_str());
  return 0;
}

bool App::OnIdle(long) {
  detail::UpdateAllFrames();
  return false;
}

bool App::PreTranslateMessage(Msg&) { return false; }

void App::MainWindowGone(FrameWnd* frame) {
  if (frame && frame->GetSafeHwnd() == mainWnd_) mainWnd_ = 0;
  if (running_ && QCoreApplication::instance()) QCoreApplication::quit();
}

// ---------------------------------------------------------------------------------------
// Program

CommandLineInfo App::ParseCommandLine() const {
  CommandLineInfo info;
  for (std::size_t i = 1; i < args_.size(); ++i) {
    const std::string& a = args_[i];
    info.args.push_back(a);
    // "-x" is a switch; so is "/x" unless it is a path (a further '/').
    bool sw = a.size() > 1 && (a[0] == '-' || (a[0] == '/' && a.find('/', 1) == std::string::npos));
    if (sw) {
      std::string sw = a.substr(1);
      if (EqualNoCase(sw, "nologo")) {
        info.showSplash = false;
      } else if (EqualNoCase(sw, "Embedding")) {
        info.runEmbedded = true;
        info.showSplash = false;
        info.shellCommand = CommandLineInfo::FileNothing;
      } else if (EqualNoCase(sw, "Automation")) {
        info.runAutomated = true;
        info.showSplash = false;
        info.shellCommand = CommandLineInfo::FileNothing;
      } else if (EqualNoCase(sw, "dde")) {
        info.shellCommand = CommandLineInfo::FileNothing;
      } else if (EqualNoCase(sw, "p")) {
        info.shellCommand = CommandLineInfo::FilePrint;
      } else if (EqualNoCase(sw, "pt")) {
        info.shellCommand = CommandLineInfo::FilePrintTo;
      }
      // Other switches ("start=", "exit=", ...) are the program's own.
      continue;
    }
    if (info.fileName.empty()) {
      info.fileName = a;
      if (info.shellCommand == CommandLineInfo::FileNew)
        info.shellCommand = CommandLineInfo::FileOpen;
    } else if (info.printerName.empty()) {
      // "/pt file printer [driver port]": the driver and port have no meaning here.
      info.printerName = a;
    }
  }
  return info;
}

bool App::ProcessShellCommand(const CommandLineInfo& info) {
  switch (info.shellCommand) {
    case CommandLineInfo::FileNew: OnCmdMsg(ID_FILE_NEW, 0, nullptr); return true;
    case CommandLineInfo::FileOpen: return OpenDocumentFile(info.fileName) != nullptr;
    case CommandLineInfo::FilePrint:
    case CommandLineInfo::FilePrintTo: {
      // The document is printed, and the program ends as the framework's does.
      Document* doc = OpenDocumentFile(info.fileName);
      std::string reason = "the document could not be opened";
      const std::string printer =
          info.shellCommand == CommandLineInfo::FilePrintTo ? info.printerName : std::string();
      if (!doc || !PrintDocument(doc, printer, &reason)) {
        std::fprintf(stderr, "%s: %s was not printed: %s\n", name_.c_str(),
                     Cp1252ToUtf8(info.fileName).c_str(), Cp1252ToUtf8(reason).c_str());
        LogLine("ui: %s was not printed: %s", info.fileName.c_str(), reason.c_str());
        startExitCode_ = 1;
      }
      // The program ends without its exit: the printed document and its windows go now.
      CloseAllDocuments(false);
      detail::FlushDeferred();
      return false;
    }
    case CommandLineInfo::FileNothing: return true;
  }
  return true;
}

// ---------------------------------------------------------------------------------------
// Settings

void App::SetRegistryKey(const std::string& key) {
  // Every key of the suite lives in the QZ folder of the configuration.
  if (!EqualNoCase(key, "QZ")) LogLine("ui: registry key %s is kept in the QZ folder", key.c_str());
  profileFile_.clear();
  profile_ = std::make_unique<Profile>(name_);
}

void App::SetProfileFile(const std::string& path) {
  profileFile_ = path;
  profile_ = std::make_unique<Profile>(Profile::FromFile(path));
}

Profile& App::GetProfile() {
  if (!profile_) profile_ = std::make_unique<Profile>(name_);
  return *profile_;
}

std::string App::GetProfileString(const std::string& section, const std::string& entry,
                                  const std::string& def) {
  return GetProfile().GetString(section, entry, def);
}

int App::GetProfileInt(const std::string& section, const std::string& entry, int def) {
  return GetProfile().GetInt(section, entry, def);
}

bool App::WriteProfileString(const std::string& section, const std::string& entry,
                             const std::string& value) {
  GetProfile().WriteString(section, entry, value);
  return true;
}

bool App::WriteProfileInt(const std::string& section, const std::string& entry, int value) {
  GetProfile().WriteInt(section, entry, value);
  return true;
}

bool App::SaveProfile(std::string* reason) { return GetProfile().Save(reason); }

void App::LoadStdProfileSettings(int mruCount) {
  mru_ = std::make_unique<RecentFileList>(mruCount);
  if (mruCount > 0) mru_->ReadList(GetProfile());
}

void App::AddToRecentFileList(const std::string& path) {
  if (mru_) mru_->Add(path);
}

Language App::SelectUiLanguage() {
  Profile lang("Lang");
  Language l = GetUiLanguage();
  if (lang.Has("", "Lang")) {
    int v = lang.GetInt("", "Lang", -1);
    if (v == 1) l = Language::English;
    if (v == 0) l = Language::German;
  } else {
    // No choice stored: the language of the user's locale.
    const char* env = std::getenv("LC_ALL");
    if (!env || !*env) env = std::getenv("LC_MESSAGES");
    if (!env || !*env) env = std::getenv("LANG");
    std::string loc = env ? env : "";
    l = loc.rfind("de", 0) == 0 ? Language::German : Language::English;
  }
  SetUiLanguage(l);
  return l;
}

// ---------------------------------------------------------------------------------------
// Single instance

bool App::ActivatePreviousInstance(const std::string& className) {
  Hwnd other = FindWindow(className);
  if (!other) return true;
  // Posted: a first instance that hangs does not hold up the second one.
  if (!PostMessage(other, WM_FW_BRINGTOFRONT, 0, 0)) return !IsWindow(other);
  return false;
}

// ---------------------------------------------------------------------------------------
// Main window and documents

void App::SetMainWnd(FrameWnd* frame) { mainWnd_ = frame ? frame->GetSafeHwnd() : 0; }

FrameWnd* App::GetMainWnd() const { return dynamic_cast<FrameWnd*>(Wnd::FromHandle(mainWnd_)); }

void App::AddDocTemplate(std::unique_ptr<DocTemplate> t) {
  if (t) templates_.push_back(std::move(t));
}

DocTemplate* App::AddDocTemplate(DocTemplate* t) {
  AddDocTemplate(std::unique_ptr<DocTemplate>(t));
  return t;
}

int App::GetOpenDocumentCount() const {
  int n = 0;
  for (const auto& t : templates_) n += t->GetDocumentCount();
  return n;
}

Document* App::OpenDocumentFile(const std::string& path) {
  if (templates_.empty() || path.empty()) return nullptr;
  // A document that is open already comes to the front.
  for (const auto& t : templates_) {
    for (Document* d : t->GetDocuments()) {
      if (!d->GetPathName().empty() && SameFile(d->GetPathName(), path)) {
        AddToRecentFileList(d->GetPathName());
        for (FrameWnd* f : d->GetFrames()) {
          f->ShowWindow(SW_SHOW);
          if (auto* child = dynamic_cast<MdiChildWnd*>(f))
            child->MDIActivate();
          else
            f->SetForegroundWindow();
        }
        return d;
      }
    }
  }
  DocTemplate* use = templates_.front().get();
  for (const auto& t : templates_)
    if (t->MatchesExtension(path)) {
      use = t.get();
      break;
    }
  return use->OpenDocumentFile(path);
}

void App::CloseAllDocuments(bool endSession) {
  for (auto& t : templates_) t->CloseAllDocuments(endSession);
}

bool App::SaveAllModified() {
  for (auto& t : templates_)
    if (!t->SaveAllModified()) return false;
  return true;
}

void App::OnFileNew() {
  // The template that makes new files (the others only add views to a document).
  DocTemplate* use = nullptr;
  for (auto& t : templates_) {
    if (!t->GetDocString(DocTemplate::fileNewName).empty()) {
      use = t.get();
      break;
    }
  }
  if (!use && !templates_.empty()) use = templates_.front().get();
  if (use) use->OpenDocumentFile({});
}

void App::OnFileOpen() {
  std::string filter, defExt;
  for (auto& t : templates_) {
    std::string name = t->GetDocString(DocTemplate::filterName);
    std::string ext = t->GetDocString(DocTemplate::filterExt);
    if (name.empty() || ext.empty()) continue;
    if (ext[0] != '.') ext = "." + ext;
    filter += name + "|*" + ext + "|";
    if (defExt.empty()) defExt = ext.substr(1);
  }
  filter +=
      (GetUiLanguage() == Language::English ? "All Files (*.*)|*.*||" : "Alle Dateien (*.*)|*.*||");
  FileDialog dlg(true, defExt, {}, OFN_HIDEREADONLY | OFN_FILEMUSTEXIST, filter, GetMainWnd());
  if (dlg.DoModal() != IDOK) return;
  OpenDocumentFile(dlg.GetPathName());
}

void App::OnAppExit() {
  if (FrameWnd* f = GetMainWnd()) f->SendMessage(WM_CLOSE, 0, 0);
}

bool App::OpenRecentFile(int index) {
  if (!mru_) return false;
  std::string path = mru_->GetEntry(index);
  if (path.empty()) return false;
  if (OpenDocumentFile(path)) return true;
  // A file that cannot be opened any more leaves the list.
  for (int i = 0; i < mru_->GetSize(); ++i)
    if (mru_->GetEntry(i) == path) {
      mru_->Remove(i);
      break;
    }
  return false;
}

}  // namespace fw
