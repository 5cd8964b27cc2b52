// What the shell tests share: the display's application started inside the test (as its
// main would start it, without an event loop of its own), and a data window of the test
// that reads its channels through the extension points exactly as the data windows do.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ChildFrame.h"
#include "ChildWndDataView.h"
#include "DisplayRun.h"
#include "MainFrame.h"
#include "QtTestSupport.h"
#include "SkorvaApp.h"

namespace shelltest {

// A data window that reads list entries every cycle: up to take values each (-1: all
// that wait), into got; it counts the calls the main frame makes.
class ProbeView : public CChildWndDataView {
public:
  std::vector<int> kanaele;
  int take = -1;
  std::map<int, std::vector<float>> got;
  int cycles = 0, resets = 0, triggers = 0, resolves = 0;
  std::vector<std::pair<int, bool>> added;    // AddKanal: (channel, last)
  std::vector<std::pair<int, int>> inserted;  // InsertKanal: (diagram, channel)

  void UpdateFromLink() override;
  void Reset() override { ++resets; }
  void OnStartTrigger() override { ++triggers; }
  void ResolveKanaele() override { ++resolves; }
  int AddKanal(int kanal, fw::Point, bool last) override {
    added.emplace_back(kanal, last);
    return static_cast<int>(added.size()) - 1;
  }
  int InsertKanal(int diagramm, int kanal) override {
    inserted.emplace_back(diagramm, kanal);
    return 0;
  }
};

class ProbeFrame : public CChildFrame {
public:
  explicit ProbeFrame(int viewType) { m_nViewType = viewType; }
  ProbeView* Probe() const { return static_cast<ProbeView*>(GetView()); }

protected:
  std::unique_ptr<CChildWndDataView> NewView() override { return std::make_unique<ProbeView>(); }
};

ProbeView* ProbeOf(CChildFrame* frame);

// Every window kind made of probes.
void RegisterProbeKinds();
// No hooks, no kinds, editing allowed: the shell as it is on its own.
void ClearHooks();
// The display's settings (and the language choice) start afresh.
void ClearProfile();
// The "Lang" value the language selection reads.
void SetLanguageValue(int lang);

// The display program running inside the test, and letting posted messages, timers and
// deferred deletions run.
using SkorvaRun = disptest::DisplayRun;
using disptest::Settle;

std::string ProfileText();

}  // namespace shelltest
