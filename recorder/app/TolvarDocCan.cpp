// The module commands of the CAN cards: scanning the CAN measurement modules, programming
// them, the free CAN table. Without CAN measurement modules on either port the scan and the
// programming open the CAN controller settings first.
#include "CanCardServices.h"
#include "Card.h"
#include "CmdTarget.h"
#include "Cursor.h"
#include "MainFrame.h"
#include "Menu.h"
#include "RecorderGlobals.h"
#include "TolvarApp.h"
#include "TolvarDoc.h"
#include "TolvarIds.h"
#include "UiDefs.h"
#include "ZavaVoz4Services.h"

namespace {

CTolvarApp* App() { return CTolvarApp::Get(); }
bool AnyMeasuring() { return App() && App()->IsAnyMeasuring(); }
int AppCardType() { return App() ? App()->m_nCardType : CardType::None; }

}  // namespace

void CTolvarDoc::MapCanCommands() {
  // Shown for the card types that have them (the main frame's rule), enabled while
  // nothing measures.
  auto enabled = [this](fw::CmdUI* ui) {
    const bool shown = CMainFrame::IsCardCommandShown(ui->GetID(), AppCardType());
    ui->Show(shown);
    ui->Enable(shown && m_pCard && !AnyMeasuring());
  };
  for (int id : {ID_SCAN_HARDWARE, ID_SCAN_HARDWARE2}) {
    MapCommand(id, [this] { OnScanHardware(); });
    MapUpdateCommandUI(id, enabled);
  }
  // While modules wait to be programmed the main frame's timer shows the button and its
  // blinking twin in turn: the rules then leave the bar's buttons as the blink set them.
  auto waiting = [](fw::CmdUI* ui) {
    const CMainFrame* frame = App() ? App()->GetMainFrame() : nullptr;
    return ui->GetToolBar() && frame && !frame->AreModulesProgrammed();
  };
  MapCommand(ID_PROGRAM_MODULES, [this] { OnProgramModules(); });
  MapUpdateCommandUI(ID_PROGRAM_MODULES, [this, waiting](fw::CmdUI* ui) {
    const bool shown = CMainFrame::IsCardCommandShown(ID_PROGRAM_MODULES, AppCardType());
    if (!shown || !waiting(ui)) ui->Show(shown);
    ui->Enable(shown && m_pCard && !AnyMeasuring());
  });
  MapCommand(ID_PROGRAM_MODULES_BLINK, [this] { OnProgramModules(); });
  MapUpdateCommandUI(ID_PROGRAM_MODULES_BLINK, [this, waiting](fw::CmdUI* ui) {
    const bool shown = CMainFrame::IsCardCommandShown(ID_PROGRAM_MODULES, AppCardType());
    if (!shown || !waiting(ui)) ui->Show(false);
    ui->Enable(shown && m_pCard && !AnyMeasuring());
  });
  MapCommand(ID_VOZA_PROGRAM_MODULES, [this] { ProgramZavaVoz4Modules(false); });
  MapCommand(ID_VOZA_PROGRAM_CALIBRATE, [this] { ProgramZavaVoz4Modules(true); });
  MapCommand(ID_PLAY_CH10, [this] {
    CZavaVoz4Services* voza = ZavaVoz4ServicesOf(m_pCard.get());
    if (voza && voza->CanPlayCH10() && StartAllowed()) voza->PlayCH10Recording();
  });
  MapUpdateCommandUI(ID_PLAY_CH10, [this](fw::CmdUI* ui) {
    const CZavaVoz4Services* voza = ZavaVoz4ServicesOf(m_pCard.get());
    ui->Show(voza != nullptr);
    // Playing drives the recorder like a start: not beside Tremwel, a CAN viewer or
    // modules still waiting to be programmed.
    ui->Enable(voza && voza->CanPlayCH10() && StartAllowed());
  });
  MapCommand(ID_VOZA_SAVE_PROGRAM_START, [this] {
    if (!m_pCard || AnyMeasuring() || !ZavaVoz4ServicesOf(m_pCard.get())) return;
    if (!GetPathName().empty() && !OnSaveDocument(GetPathName())) return;
    ProgramZavaVoz4Modules(false);
    if (g_hMainWnd) fw::PostMessage(g_hMainWnd, fw::WM_COMMAND, ID_START_MEASUREMENT, 0);
  });
  MapCommand(ID_AUTO_ZERO, [this] { AutoZeroZavaVoz4(); });
  MapUpdateCommandUI(ID_AUTO_ZERO, [this](fw::CmdUI* ui) {
    const CZavaVoz4Services* voza = ZavaVoz4ServicesOf(m_pCard.get());
    ui->Show(voza != nullptr);
    ui->Enable(voza && voza->HasSGU9Module() && !AnyMeasuring());
  });
  MapCommand(ID_FREE_CAN_TABLE, [this] {
    if (!m_pCard || AnyMeasuring()) return;
    m_pCard->ToggleFreeCANTable();
    SetModifiedFlag(true);
    UpdateAllViews(nullptr, HINT_REFRESH);
  });
  MapUpdateCommandUI(ID_FREE_CAN_TABLE, [this, enabled](fw::CmdUI* ui) {
    enabled(ui);
    ui->SetCheck(m_pCard && m_pCard->FreeCANTable ? 1 : 0);
  });
  // The main frame deletes the entry for the other card types.
  MapCommand(ID_CAN_TRIGGER_MODULE, [this] {
    CCanCardServices* can = CanCardServicesOf(m_pCard.get());
    if (!can || AnyMeasuring()) return;
    can->EditTriggerModule();
    // The trigger module's port is part of the configuration.
    SetModifiedFlag(true);
  });
  MapUpdateCommandUI(ID_CAN_TRIGGER_MODULE, [this](fw::CmdUI* ui) {
    ui->Enable(CanCardServicesOf(m_pCard.get()) != nullptr && !AnyMeasuring());
  });
}

void CTolvarDoc::OnScanHardware() {
  if (!m_pCard || AnyMeasuring()) return;
  if (CZavaVoz4Services* voza = ZavaVoz4ServicesOf(m_pCard.get())) {
    voza->ScanModules(true);
    UpdateAllViews(nullptr, HINT_REFRESH);
    return;
  }
  CCanCardServices* can = CanCardServicesOf(m_pCard.get());
  if (!can) return;
  if (can->IsAnyPortEnabled()) {
    {
      fw::WaitCursor wait;
      can->ScanModules(true);
    }
    UpdateAllViews(nullptr, HINT_MODULES);
    UpdateAllViews(nullptr, HINT_REFRESH);
  } else if (App() && App()->OnCanController()) {
    PostToMainWnd(fw::WM_COMMAND, ID_SCAN_HARDWARE, 0);
  }
}

void CTolvarDoc::OnProgramModules() {
  if (!m_pCard || AnyMeasuring()) return;
  if (ZavaVoz4ServicesOf(m_pCard.get())) {
    // The menu's entries program; the chosen one runs as its command.
    UpdateAllViews(nullptr, HINT_FORM_TO_CARD);
    UpdateAllViews(nullptr, HINT_NEW_CARD);
    fw::Point at;
    fw::GetCursorPos(&at);
    fw::Menu menu;
    fw::Wnd* owner = fw::GetMainWnd();
    fw::Menu* popup = menu.LoadMenu(IDM_VOZA_PROGRAM) ? menu.GetSubMenu(0) : nullptr;
    const int chosen = popup ? popup->TrackPopupMenu(fw::TPM_LEFTALIGN | fw::TPM_RETURNCMD,
                                                     at.x - 80, at.y + 8, owner)
                             : 0;
    if (chosen > 0 && owner) owner->SendMessage(fw::WM_COMMAND, static_cast<fw::WParam>(chosen), 0);
    return;
  }
  CCanCardServices* can = CanCardServicesOf(m_pCard.get());
  if (!can) return;
  UpdateAllViews(nullptr, HINT_FORM_TO_CARD);
  UpdateAllViews(nullptr, HINT_NEW_CARD);
  if (can->IsAnyPortEnabled()) {
    {
      fw::WaitCursor wait;
      m_pCard->ProgramModules(false);
    }
    UpdateAllViews(nullptr, HINT_REFRESH);
  } else if (App()) {
    App()->OnCanController();
  }
}

void CTolvarDoc::AutoZeroZavaVoz4() {
  CZavaVoz4Services* voza = ZavaVoz4ServicesOf(m_pCard.get());
  if (!voza || !voza->HasSGU9Module() || AnyMeasuring() || !PrepareZavaVoz4(true)) return;
  m_pCard->AutoZero(0);
  // Channels the recorder could not zero.
  if (!m_pCard->m_ErrorList.empty()) ShowStartFailure({});
}

void CTolvarDoc::ProgramZavaVoz4Modules(bool calibrate) {
  if (!m_pCard || AnyMeasuring() || !ZavaVoz4ServicesOf(m_pCard.get())) return;
  if (!PrepareZavaVoz4(false)) return;
  {
    // The card tells the main window whether the recorder took the programming.
    fw::WaitCursor wait;
    m_pCard->ProgramModules(calibrate);
  }
  UpdateAllViews(nullptr, HINT_REFRESH);
}

void CTolvarDoc::CalibrateZavaVoz4Channel(int channel) {
  CZavaVoz4Services* voza = ZavaVoz4ServicesOf(m_pCard.get());
  if (!voza || !voza->CanCalibrate(channel) || AnyMeasuring() || !PrepareZavaVoz4(true)) return;
  voza->CalibrateChannel(channel);
  UpdateAllViews(nullptr, HINT_NEW_CARD);
}

bool CTolvarDoc::PrepareZavaVoz4(bool start) {
  if (!TakeFormValues()) return false;
  CloseErrorList();
  int count = 0;
  std::string message;
  if (!m_pCard->PrepareChannels(count, message, start)) {
    ShowStartFailure(message);
    return false;
  }
  if (start && !m_pCard->m_WarningList.empty()) ShowErrorList();
  return true;
}
