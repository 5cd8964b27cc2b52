// The hand-over of data files to the analysis program Zarvesk: the offline analysis
// (32778, also the automation's CallZarvesk) and the automatic hand-over after a
// measurement (ZarveskAutoStart 1) or after every finished file of a ring (2) through
// its automation object "Zarvesk.Document".
#include "AnalysisHandOver.h"
#include "Card.h"
#include "CompanionPrograms.h"
#include "KXDLL.h"
#include "Log.h"
#include "MessageBox.h"
#include "MessageBus.h"
#include "NotifyCode.h"
#include "RecorderGlobals.h"
#include "Resources.h"
#include "TextUtil.h"
#include "TolvarDoc.h"
#include "TolvarIds.h"

void CTolvarDoc::MapAnalysisCommands() {
  MapCommand(ID_OFFLINE_ANALYSIS, [this] { OnOfflineAnalysis(); });
  MapUpdateCommandUI(ID_OFFLINE_ANALYSIS, [](fw::CmdUI* ui) { ui->Enable(true); });
}

void CTolvarDoc::OnOfflineAnalysis() {
  const std::string file = m_pCard ? m_pCard->GetDataFileName() : std::string();
  if (const fw::Hwnd zarvesk = fw::FindWindow("ZarveskWnd")) {
    if (!file.empty() && fw::MessageBox(IDS_TRANSFER_ZARVESK, fw::MB_YESNO | fw::MB_ICONQUESTION |
                                                                  fw::MB_TOPMOST) == fw::IDYES)
      BroadcastNotifyText(NOTIFY_ANALYSE, file);
    fw::PostMessage(zarvesk, fw::WM_FW_BRINGTOFRONT, 0, 0);
    return;
  }
  // By its absolute path with the data file as one argument: never read by a shell.
  std::vector<std::string> args;
  if (!file.empty()) args.push_back(file);
  std::string reason;
  if (StartCompanionProgram("Zarvesk", args, &reason) < 0)
    fw::LogLine("the analysis program did not start: %s", reason.c_str());
}

void CTolvarDoc::MapToolCommands() {
  MapCommand(ID_SELECT_ALL, [this] {
    if (!m_pCard) return;
    m_pCard->SelectAllChannels();
    UpdateAllViews(nullptr, HINT_REFRESH);
  });
  MapUpdateCommandUI(ID_SELECT_ALL, [](fw::CmdUI* ui) { ui->Enable(true); });
  MapCommand(ID_FOUR_POINT_INPUT, [this] {
    m_bFourPointInput = !m_bFourPointInput;
    if (m_pCard) m_pCard->SetFourPointInput(m_bFourPointInput);
    UpdateAllViews(nullptr, HINT_REFRESH);
  });
  MapUpdateCommandUI(ID_FOUR_POINT_INPUT, [this](fw::CmdUI* ui) {
    ui->Enable(true);
    ui->SetCheck(m_bFourPointInput ? 1 : 0);
  });
  // Companion programs that cannot be started are only logged.
  MapCommand(ID_DRAVLON, [this] {
    std::vector<std::string> args;
    if (m_pCard) args.push_back(m_pCard->GetDataFileName());
    std::string reason;
    if (StartCompanionProgram("Dravlon", args, &reason) < 0)
      fw::LogLine("Dravlon did not start: %s", reason.c_str());
  });
  MapUpdateCommandUI(ID_DRAVLON, [](fw::CmdUI* ui) { ui->Enable(true); });
}

bool CTolvarDoc::HandOverToAnalysis(const std::string& file) {
  if (!m_pCard) return false;
  CCard& card = *m_pCard;
  if (card.StorageMode == 0 || card.StorageMode == 2) {
    fw::MessageBox(IDS_NO_ZARVESK_DATA, fw::MB_OK | fw::MB_ICONEXCLAMATION);
    return false;
  }
  if (!m_pZarvesk) m_pZarvesk = std::make_unique<CZarveskDocument>();
  CZarveskDocument& zarvesk = *m_pZarvesk;
  // The analysis program not reachable: said once, until a hand-over succeeds again.
  auto fail = [this](const std::string& why) {
    fw::LogLine("hand-over to the analysis program: %s", why.c_str());
    if (!m_bAnalysisFailureTold)
      fw::MessageBox(FillText(fw::LoadString(IDS_ZARVESK_FAILED), {why}, "s"),
                     fw::MB_OK | fw::MB_ICONEXCLAMATION);
    m_bAnalysisFailureTold = true;
    return false;
  };
  // A server that ended since the last hand-over fails its first call: the object is made
  // anew and tried once more.
  for (int attempt = 0;; ++attempt) {
    if (!zarvesk.IsAttached()) {
      std::string reason;
      if (!zarvesk.CreateDispatch(CZarveskDocument::kProgId, &reason)) return fail(reason);
    }
    try {
      zarvesk.Attach();
      break;
    } catch (const fw::DispatchException& e) {
      zarvesk.ReleaseDispatch();
      if (attempt > 0) return fail(DispatchExceptionText(e));
    }
  }
  try {
    zarvesk.LoadDocument(card.ZarveskFileName);
    zarvesk.LoadDataFile(0, file);
    if (card.ZarveskPlayVideo) zarvesk.PlayVideo(1);
  } catch (const fw::DispatchException& e) {
    return fail(DispatchExceptionText(e));
  }
  m_bAnalysisFailureTold = false;
  return true;
}
