/*
 * Runs the complete application inside a test process, opens line recorders in it and measures
 * what they drew. UseWholeDisplay resets process-wide state and the settings file, so it belongs
 * before a DisplayRun is constructed, whose constructor starts the application. OpenLineRecorder
 * then fills a window and requests its painting, and TraceAt searches a row's off-screen picture
 * for a channel's colour. Stop ends the application once, called directly or by the destructor.
 */
#include "DisplayRun.h"

#include <cstdio>

#include "ChildFrameSynchron.h"
#include "Paths.h"
#include "Profile.h"
#include "QtTestSupport.h"
#include "ShellHooks.h"
#include "SkorvaGlobals.h"
#include "SkorvaParts.h"

namespace disptest {

void UseWholeDisplay() {
  // Clearing comes before RegisterSkorvaParts; the other way round it would wipe the fresh
  // registrations.
  GetShellHooks() = ShellHooks{};
  for (int t = 0; t < kViewTypeCount; ++t) RegisterWindowKind(t, {});
  RegisterSkorvaParts();
  g_bEditAllowed = true;
  const std::string ini = fw::JoinPath(fw::ConfigFolder(), "Skorva.ini");
  std::remove(ini.c_str());
  // The window of the tests' pictures and pixel checks: the size a stored placement of
  // 10, 10, 500, 400 gives (a first start would centre it at the size of the screen).
  fw::Profile profile = fw::Profile::FromFile(ini);
  profile.WriteString("Window size", "Rechteck", "0010 0010 0500 0400");
  profile.Save();
}

DisplayRun::DisplayRun(std::vector<std::string> args) : args_(std::move(args)) {
  // argv_ points into the strings of args_, so the program name goes in first: a later insertion
  // could move them and leave dangling pointers.
  args_.insert(args_.begin(), fw::ProgramPath());
  for (std::string& a : args_) argv_.push_back(a.data());
  argv_.push_back(nullptr);
  app_ = std::make_unique<CSkorvaApp>();
  ok = app_->Start(static_cast<int>(args_.size()), argv_.data()) && app_->GetMainFrame();
  Settle();
}

DisplayRun::~DisplayRun() { Stop(); }

int DisplayRun::Stop() {
  // A repeated call returns 0, not the first exit code.
  if (stopped_ || !app_) return 0;
  stopped_ = true;
  const int code = app_->Finish();
  Settle();
  return code;
}

void Settle(int ms) { qztest::ProcessEvents(ms); }

CChildWndDataViewSynchron* LineRecorder(CMainFrame& frame, int index) {
  CChildFrame* f = frame.GetFrame(index);
  return f ? dynamic_cast<CChildWndDataViewSynchron*>(f->GetView()) : nullptr;
}

CChildWndDataViewSynchron* OpenLineRecorder(CMainFrame& frame,
                                            const std::vector<std::vector<int>>& rows) {
  CChildFrame* f = frame.CreateRecorder(0);
  auto* view = f ? dynamic_cast<CChildWndDataViewSynchron*>(f->GetView()) : nullptr;
  if (!view) return nullptr;
  for (const std::vector<int>& row : rows) {
    // An empty entry makes no row, so {{1}, {}, {2}} gives two rows.
    if (row.empty()) continue;
    // A point below every row appends a row.
    const int r = view->AddKanal(row[0], fw::Point(0, 30000), true);
    for (std::size_t i = 1; i < row.size() && r >= 0; ++i) view->InsertKanal(r, row[i]);
  }
  view->ArrangeDiagramme();
  view->RedrawWindow(nullptr, fw::RDW_INVALIDATE | fw::RDW_ERASE | fw::RDW_UPDATENOW);
  return view;
}

TraceSpan TraceAt(const CDiagramm& row, int kanal, int along) {
  TraceSpan span;
  const CDiagrammKanal* k = row.GetKanal(kanal);
  if (!k || !row.GetPalette()) return span;
  const fw::ColorRef c = row.GetPalette()->GetColor(k->GetColorIndex());
  const QRgb want = qRgb(fw::GetRValue(c), fw::GetGValue(c), fw::GetBValue(c));
  const QImage img = row.GetOffscreenBitmap().GetImage();
  const int across = row.IsVertical() ? img.width() : img.height();
  for (int a = 0; a < across; ++a) {
    const int x = row.IsVertical() ? a : along, y = row.IsVertical() ? along : a;
    if (x < 0 || y < 0 || x >= img.width() || y >= img.height()) continue;
    if ((img.pixel(x, y) & 0xFFFFFF) != (want & 0xFFFFFF)) continue;
    // Hits at 12, 13 and 20 give lo 12, hi 20, count 3; a count below hi - lo + 1 reveals gaps.
    if (span.count == 0) span.lo = a;
    span.hi = a;
    ++span.count;
  }
  return span;
}

}  // namespace disptest
