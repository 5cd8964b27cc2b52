// The MGC amplifier card's command: 32811 (F8) reads the connected amplifiers'
// configuration into the channel table.
#include "Card.h"
#include "Cursor.h"
#include "MainFrame.h"
#include "MessageBox.h"
#include "MgcClockServices.h"
#include "TolvarApp.h"
#include "TolvarDoc.h"
#include "TolvarIds.h"

namespace {

CTolvarApp* App() { return CTolvarApp::Get(); }
int AppCardType() { return App() ? App()->m_nCardType : CardType::None; }

}  // namespace

void CTolvarDoc::MapMgcCommands() {
  MapCommand(ID_MGC_READ, [this] { OnReadMgcConfiguration(); });
  MapUpdateCommandUI(ID_MGC_READ, [this](fw::CmdUI* ui) {
    const bool shown = CMainFrame::IsCardCommandShown(ui->GetID(), AppCardType());
    ui->Show(shown);
    ui->Enable(shown && MgcClockServicesOf(m_pCard.get()) && !IsMeasuring());
  });
}

void CTolvarDoc::OnReadMgcConfiguration() {
  CMgcClockServices* mgc = MgcClockServicesOf(m_pCard.get());
  if (!mgc || IsMeasuring()) return;
  std::string refused;
  {
    fw::WaitCursor wait;
    try {
      mgc->ReadConfiguration();
    } catch (CMGCException* e) {
      refused = e->m_strCommand;
    }
  }
  if (!refused.empty()) fw::MessageBox(refused, fw::MB_OK | fw::MB_ICONEXCLAMATION);
  UpdateAllViews(nullptr, HINT_MODULES);
  UpdateAllViews(nullptr, HINT_REFRESH);
  // The table's size follows the rows the read found.
  UpdateAllViews(nullptr, HINT_NEW_CARD);
}
