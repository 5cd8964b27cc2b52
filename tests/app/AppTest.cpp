/*
 * Runs the recorder application inside the test process and collects the notification codes it
 * broadcasts through a window of its own. SetUp registers the test card and writes a profile with
 * card type 6, StartApp builds the arguments and starts the application, and TearDown ends it
 * unless the test has already done so. Frame, ActiveDoc and Card form a chain that starts at the
 * application and gives null where a link is missing.
 */
#include "AppTest.h"

#include <unistd.h>

#include "Card.h"
#include "KXDLL.h"
#include "MainFrame.h"
#include "MdiFrame.h"
#include "MessageBus.h"
#include "NotifyCode.h"
#include "Paths.h"
#include "RecorderGlobals.h"
#include "TestWorld.h"
#include "TolvarApp.h"
#include "TolvarDoc.h"

namespace apptest {

namespace {
// The window's callback finds its watcher here, so only one can be in use at a time.
Watcher* g_watcher = nullptr;
}

Watcher::Watcher() {
  g_watcher = this;
  const std::uint32_t msg = fw::RegisterWindowMessage(NOTIFY_MESSAGE_NAME);
  m_hwnd = fw::CreateWindowHandle(
      [msg](std::uint32_t m, fw::WParam w, fw::LParam l) -> fw::LResult {
        if (m == msg && g_watcher) {
          const int code = static_cast<int>(w);
          // KX_ReadCommand is not told which code is meant, so the text is fetched while the
          // message is being handled. A null is stored as an empty text.
          const char* text = NotifyCarriesText(code) ? KX_ReadCommand() : nullptr;
          g_watcher->codes.push_back({code, static_cast<long long>(l), text ? text : ""});
        }
        return 0;
      },
      fw::WindowInfo{"QzWatchWnd", "Watch", true});
}

Watcher::~Watcher() {
  if (m_hwnd) fw::DestroyWindowHandle(m_hwnd);
  g_watcher = nullptr;
}

std::vector<int> Watcher::Codes() const {
  std::vector<int> out;
  for (const Code& c : codes) out.push_back(c.code);
  return out;
}

bool Watcher::Has(int code) const {
  for (const Code& c : codes)
    if (c.code == code) return true;
  return false;
}

void Pump() { qztest::ProcessEvents(5); }

void Recorder::SetUp() {
  qztest::RegisterAppTestCard();
  ASSERT_TRUE(qztest::ConfigureTestPlugin(false));
  dir = qztest::MakeTempDir("app");
  // Every test starts from no settings at all.
  ::unlink((fw::ConfigFolder() + "/Tolvar.ini").c_str());
  ASSERT_TRUE(qztest::WriteRecorderProfile(6));
}

void Recorder::TearDown() {
  if (app && !m_finished) FinishApp();
  app.reset();
  qztest::ProcessEvents(20);
}

bool Recorder::StartApp(const std::vector<std::string>& args) {
  m_args.clear();
  m_args.push_back(fw::ProgramPath());
  for (const std::string& a : args) m_args.push_back(a);
  // These pointers lead into the strings of m_args, which must be complete first: a later
  // push_back could move them. The closing null is not counted, so one argument gives a count of
  // 2.
  m_argv.clear();
  for (std::string& a : m_args) m_argv.push_back(a.data());
  m_argv.push_back(nullptr);
  app = std::make_unique<CTolvarApp>();
  m_finished = false;
  const bool ok = app->Start(static_cast<int>(m_args.size()), m_argv.data());
  // What InitInstance posted (the menu pruning, the front request) is handled.
  qztest::ProcessEvents(50);
  return ok;
}

int Recorder::FinishApp() {
  // A measurement still running ends as the program's end ends it.
  m_finished = true;
  const int code = app ? app->Finish() : 0;
  qztest::ProcessEvents(20);
  return code;
}

CMainFrame* Recorder::Frame() const { return app ? app->GetMainFrame() : nullptr; }

CTolvarDoc* Recorder::ActiveDoc() const { return Frame() ? Frame()->GetActiveDoc() : nullptr; }

CCard* Recorder::Card() const { return ActiveDoc() ? ActiveDoc()->GetCard() : nullptr; }

std::string Recorder::MakeConfiguration(const std::string& name, double seconds, int storageMode) {
  const std::string path = dir + "/" + name + ".tvr";
  EXPECT_TRUE(qztest::WriteTestConfiguration(path, dir, name, seconds, storageMode));
  return path;
}

bool Recorder::WaitForRunning(bool running, int timeoutMs) {
  // Without a card the condition fails for either value, so waiting for "not running" then ends in
  // a timeout.
  return qztest::WaitUntil([&] { return Card() && Card()->IsRunning() == running; }, timeoutMs);
}

}  // namespace apptest
