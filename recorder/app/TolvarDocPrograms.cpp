// The commands that show a program beside the recorder: the visualisation (32779), which
// starts the display Skorva when it is not there, hands it the configuration's channels
// and shows it, and the calculator (32806). Programs that cannot be started are logged,
// not reported.
#include "Card.h"
#include "CmdTarget.h"
#include "CompanionPrograms.h"
#include "Cursor.h"
#include "Launcher.h"
#include "Log.h"
#include "MessageBus.h"
#include "NotifyCode.h"
#include "RecorderGlobals.h"
#include "TolvarApp.h"
#include "TolvarDoc.h"
#include "TolvarIds.h"

namespace {

bool AnyMeasuring() {
  CTolvarApp* app = CTolvarApp::Get();
  return app && app->IsAnyMeasuring();
}

// The display started by the command must be there to hear the codes that follow; it
// takes a moment to open the link and its window. It asks nothing of the recorder while it
// starts, so the window thread may wait for it as the program's own start does.
constexpr int kDisplayStartWaitMs = 20000;

}  // namespace

void CTolvarDoc::MapProgramCommands() {
  MapCommand(ID_VISUALISATION, [this] { OnVisualisation(); });
  MapUpdateCommandUI(ID_VISUALISATION, [this](fw::CmdUI* ui) { ui->Enable(m_pCard != nullptr); });
  MapCommand(ID_CALCULATOR, [] { OnCalculator(); });
  MapUpdateCommandUI(ID_CALCULATOR, [](fw::CmdUI* ui) { ui->Enable(true); });
}

void CTolvarDoc::OnVisualisation() {
  if (!m_pCard) return;
  bool started = false;
  if (!fw::FindWindow("SkorvaWnd")) {
    fw::WaitCursor wait;
    std::string reason;
    const int pid = StartCompanionProgram("Skorva", {}, &reason);
    if (pid < 0)
      fw::LogLine("Skorva did not start: %s", reason.c_str());
    else if (!fw::WaitForProgramWindow(pid, "SkorvaWnd", kDisplayStartWaitMs))
      fw::LogLine("Skorva: no window after %d ms", kDisplayStartWaitMs);
    else
      started = true;
  }
  UpdateAllViews(nullptr, HINT_FORM_TO_CARD);
  // While measuring, the channels are those of the running measurement: they stay.
  if (!AnyMeasuring()) {
    // A display just started opens the configuration's layout; an unsaved configuration
    // has none.
    if (started && !GetPathName().empty()) BroadcastNotifyText(NOTIFY_CONFIG_OPENED, GetPathName());
    m_pCard->PublishChannels();
    BroadcastNotify(NOTIFY_CHANNELS, 1);
  }
  BroadcastNotify(NOTIFY_SHOW);
}

void CTolvarDoc::OnCalculator() {
  // A calculator already open comes to the front; else one is started.
  if (const fw::Hwnd calc = fw::FindWindow({}, "SciCalc")) {
    fw::PostMessage(calc, fw::WM_FW_BRINGTOFRONT, 0, 0);
    return;
  }
  std::string reason;
  if (StartCompanionProgram("calc", {}, &reason) < 0)
    fw::LogLine("the calculator did not start: %s", reason.c_str());
}
