#include "VozaFixture.h"

#include <QApplication>
#include <QCoreApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <cstdlib>

#include "CardProfile.h"
#include "Dialog.h"
#include "TestWorld.h"
#include "UiDefs.h"
#include "ZavaVoz4Services.h"

namespace vozatest {

struct DialogAnswers::State {
  int templateId = 0;
  std::vector<Drive> answers;
  std::size_t next = 0;
  // Turns null when the window is destroyed, so a new window at the same address is not taken for
  // the answered one.
  QPointer<QWidget> last;  // the window of the dialog answered last
  QTimer* timer = nullptr;
};

DialogAnswers::DialogAnswers(int templateId, std::vector<Drive> answers)
    : m_State(std::make_shared<State>()) {
  m_State->templateId = templateId;
  m_State->answers = std::move(answers);
  m_State->timer = new QTimer(QCoreApplication::instance());
  // The timer holds the state only weakly; a tick that finds it gone does nothing.
  std::weak_ptr<State> weak = m_State;
  QObject::connect(m_State->timer, &QTimer::timeout, [weak] {
    std::shared_ptr<State> s = weak.lock();
    if (!s) return;
    QWidget* modal = QApplication::activeModalWidget();
    auto* dlg = modal ? dynamic_cast<fw::Dialog*>(fw::Wnd::FromWidget(modal)) : nullptr;
    // A window answered before goes away with its dialog; the next one is a new window.
    if (!dlg || !dlg->IsModal() || dlg->GetTemplateId() != s->templateId || modal == s->last)
      return;
    // Marked before the answer runs, so a later tick that still finds this window modal does not
    // spend the next answer on it.
    s->last = modal;
    if (s->next < s->answers.size()) {
      s->answers[s->next++](*dlg);
    } else {
      // The count stays put here: with two answers, a third dialog fails the test and Answered()
      // remains 2.
      ADD_FAILURE() << "dialog " << s->templateId << " shown once more than answered";
      dlg->EndDialog(fw::IDCANCEL);
    }
  });
  m_State->timer->start(5);
}

DialogAnswers::~DialogAnswers() {
  // Stopped at once, because deleteLater only acts when an event loop gets to it.
  m_State->timer->stop();
  m_State->timer->deleteLater();
}

int DialogAnswers::Answered() const { return static_cast<int>(m_State->next); }

DialogAnswers::Drive EndWith(int result) {
  return [result](fw::Dialog& dlg) { dlg.EndDialog(result); };
}

void VozaStandIn::Begin() {
  dir = qztest::MakeTempDir("voza");
  log = dir + "/VOZA.log";
  scenario = dir + "/voza.scn";
  setenv("QZSIM_VOZA_LOG", log.c_str(), 1);
  setenv("QZSIM_VOZA_SCENARIO", scenario.c_str(), 1);
  unsetenv("QZSIM_VOZA_ATTEMPTS");
  Scenario("");
  // Overwrites the connection an earlier test may have left in the profile.
  WriteConnection(0);
  // Every test begins with the plug-in not yet loaded.
  g_hVozaDll.Free();
}

void VozaStandIn::End() {
  g_hVozaDll.Free();
  unsetenv("QZSIM_VOZA_LOG");
  unsetenv("QZSIM_VOZA_SCENARIO");
  unsetenv("QZSIM_VOZA_ATTEMPTS");
}

void VozaStandIn::Scenario(const std::string& text) {
  // A failed assertion leaves only this function; the calling test runs on, marked as failed.
  ASSERT_TRUE(qztest::WriteFile(scenario, text));
}

void VozaStandIn::WriteConnection(int usbFirewire, int ip1, int ip2, int ip3, int ip4) {
  cardprofile::WriteInt(CCardVOZA::kProfileSection, "USBFirewire", usbFirewire);
  const int ip[4] = {ip1, ip2, ip3, ip4};
  for (int i = 0; i < 4; ++i)
    cardprofile::WriteInt(CCardVOZA::kProfileSection, "ip" + std::to_string(i + 1), ip[i]);
}

std::unique_ptr<CCardVOZA> VozaStandIn::MakeCard() {
  LoadVozaPlugin();
  return std::make_unique<CCardVOZA>();
}

// Reads the file anew at each call, so a result kept by the caller does not grow with the log.
std::vector<qztest::SimLogEntry> VozaStandIn::Log() const { return qztest::ReadSimLog(log); }

std::vector<std::string> VozaStandIn::Kinds() const {
  std::vector<std::string> kinds;
  for (const qztest::SimLogEntry& e : Log()) kinds.push_back(e.kind);
  return kinds;
}

std::vector<qztest::SimLogEntry> VozaStandIn::Entries(const std::string& kind) const {
  std::vector<qztest::SimLogEntry> out;
  for (const qztest::SimLogEntry& e : Log())
    if (e.kind == kind) out.push_back(e);
  return out;
}

void Configure(CCardVOZA& card, const std::vector<std::string>& types) {
  for (const std::string& t : types)
    ASSERT_TRUE(card.InsertModuleOfType(t, card.GetModuleCount())) << t;
  // Once, after the last insertion, so the table covers the whole list; a refused type returns
  // before this.
  card.RebuildChannelTable();
  card.UpdateModuleSections();
}

bool PrepareAndProgram(CCardVOZA& card, std::string& message) {
  int count = 0;
  message.clear();
  if (!card.PrepareChannels(count, message, true)) {
    // Text "X" with errors "a" and "b" gives "X\na\nb". A failure in ProgramModules adds nothing
    // here.
    for (const std::string& e : card.m_ErrorList) message += "\n" + e;
    return false;
  }
  return card.ProgramModules(false);
}

}  // namespace vozatest
