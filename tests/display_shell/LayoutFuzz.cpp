// libFuzzer target of the layout document (".skv") as the display reads it: the text goes
// from memory into the windows of the display running in this process (offscreen), which
// then write their layout again. An input that begins with "WindowPlc:" or "View:" is a
// layout of its own; any other input is a list of line edits (LineEdits.h) of the layout of
// two line recorders with channels and rows.
#include <sys/stat.h>

#include <QCoreApplication>
#include <QEvent>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "LayoutDocument.h"
#include "LineEdits.h"
#include "MainFrame.h"
#include "SkorvaApp.h"
#include "SkorvaGlobals.h"
#include "SkorvaParts.h"

namespace {

CSkorvaApp* g_app = nullptr;
std::string g_base;

// Windows gone with the last input go now, so that the run does not grow.
void Settle() {
  QCoreApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Settings, runtime folder and windows of the run's own.
  char folder[] = "/tmp/skv-fuzz-XXXXXX";
  if (!::mkdtemp(folder)) std::abort();
  const std::string base = folder;
  for (const char* sub : {"/config", "/run", "/home"}) ::mkdir((base + sub).c_str(), 0700);
  ::setenv("XDG_CONFIG_HOME", (base + "/config").c_str(), 1);
  ::setenv("XDG_RUNTIME_DIR", (base + "/run").c_str(), 1);
  ::setenv("HOME", (base + "/home").c_str(), 1);
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  RegisterSkorvaParts();
  g_bEditAllowed = true;
  static char name[] = "fuzz_skv";
  static char* argv[] = {name, nullptr};
  g_app = new CSkorvaApp();
  if (!g_app->Start(1, argv) || !g_app->GetMainFrame()) std::abort();
  CMainFrame& frame = *g_app->GetMainFrame();
  for (int i = 0; i < 2; ++i) frame.CreateRecorder(0);
  Settle();
  g_base = FormatLayoutDocument(frame);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CMainFrame& frame = *g_app->GetMainFrame();
  const std::string raw(reinterpret_cast<const char*>(data), size);
  const std::string text = raw.rfind("WindowPlc:", 0) == 0 || raw.rfind("View:", 0) == 0
                               ? raw
                               : qztest::EditLines(g_base, data, size);
  frame.RemoveAllRecorders();
  Settle();
  ReadLayoutText(frame, text);
  Settle();
  (void)FormatLayoutDocument(frame);
  return 0;
}
