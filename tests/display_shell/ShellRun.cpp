/*
 * Fills the shell's window kinds with probe windows and resets the state that tests share. Frames
 * made after RegisterProbeKinds hold a ProbeView, which ProbeOf fetches and whose UpdateFromLink
 * appends channel values to got. Hooks, window kinds and the files in the configuration folder
 * outlive a single test, so they are cleared between tests.
 */
#include "ShellRun.h"

#include <algorithm>
#include <cstdio>

#include "Paths.h"
#include "Profile.h"
#include "ShellHooks.h"
#include "SkorvaGlobals.h"
#include "TestWorld.h"

namespace shelltest {

void ProbeView::UpdateFromLink() {
  ++cycles;
  for (int k : kanaele) {
    const int waiting = GetReader().CheckChan(k);
    const int n = take < 0 ? waiting : std::min(waiting, take);
    // At least one element, so that data() points at real storage even when nothing waits or take
    // is 0.
    std::vector<float> buffer(static_cast<std::size_t>(std::max(n, 1)));
    const int read = GetReader().ReadChan(k, buffer.data(), n);
    auto& out = got[k];
    out.insert(out.end(), buffer.begin(), buffer.begin() + read);
  }
}

ProbeView* ProbeOf(CChildFrame* frame) {
  return frame ? dynamic_cast<ProbeView*>(frame->GetView()) : nullptr;
}

void RegisterProbeKinds() {
  for (int t = 0; t < kViewTypeCount; ++t)
    RegisterWindowKind(t, [t] { return std::unique_ptr<CChildFrame>(new ProbeFrame(t)); });
}

void ClearHooks() {
  GetShellHooks() = ShellHooks{};
  for (int t = 0; t < kViewTypeCount; ++t) RegisterWindowKind(t, {});
  g_bEditAllowed = true;
}

void ClearProfile() {
  std::remove(fw::JoinPath(fw::ConfigFolder(), "Skorva.ini").c_str());
  std::remove(fw::JoinPath(fw::ConfigFolder(), "Lang.ini").c_str());
}

void SetLanguageValue(int lang) {
  fw::Profile p("Lang");
  p.WriteInt("", "Lang", lang);
  p.Save();
}

std::string ProfileText() {
  return qztest::ReadFile(fw::JoinPath(fw::ConfigFolder(), "Skorva.ini"));
}

}  // namespace shelltest
