// The document's CAN viewer (32856) and navigator (32905): one of each per configuration.
#include "CanCardServices.h"
#include "Card.h"
#include "CardType.h"
#include "CmdTarget.h"
#include "Frame.h"
#include "TolvarApp.h"
#include "TolvarDoc.h"
#include "TolvarIds.h"
#include "WndCANViewer.h"
#include "WndNavigator.h"

namespace {

CTolvarApp* App() { return CTolvarApp::Get(); }
bool AnyMeasuring() { return App() && App()->IsAnyMeasuring(); }
int AppCardType() { return App() ? App()->m_nCardType : CardType::None; }

}  // namespace

void CTolvarDoc::MapViewerCommands() {
  MapCommand(ID_CAN_VIEWER, [this] { OnCANViewer(); });
  MapUpdateCommandUI(ID_CAN_VIEWER, [this](fw::CmdUI* ui) {
    // An open viewer is a window of its own: the command offers only a new one.
    ui->Show(HasCANViewer());
    ui->Enable(HasCANViewer() && !m_pCANViewer && !AnyMeasuring());
  });
  MapCommand(ID_NAVIGATOR, [this] { OnNavigator(); });
  // Reached from the menu and the views; its tool-bar button stays hidden.
  MapUpdateCommandUI(ID_NAVIGATOR, [](fw::CmdUI* ui) {
    if (ui->GetToolBar()) ui->Show(false);
    ui->Enable(true);
  });
}

bool CTolvarDoc::HasCANViewer() const {
  if (!m_pCard) return false;
  const int type = AppCardType();
  if (type == CardType::CanVector || type == CardType::CanKvaser) return true;
  return (type == CardType::Mgc || type == CardType::Multichoice) && m_pCard->GetCANMode() != 0;
}

void CTolvarDoc::OnCANViewer() {
  if (m_pCANViewer) {
    m_pCANViewer->ShowWindow(fw::SW_SHOW);
    m_pCANViewer->SetFocus();
    return;
  }
  // The log and a measurement would share the plug-in.
  if (!HasCANViewer() || AnyMeasuring()) return;
  auto viewer = std::make_unique<CWndCANViewer>(m_pCard.get());
  if (!viewer->CreateViewer(fw::GetMainWnd())) return;
  m_pCANViewer = std::move(viewer);
}

void CTolvarDoc::CloseCANViewer() {
  if (!m_pCANViewer) return;
  // The replay thread is joined and the log stopped before the viewer (and after it the
  // card) goes.
  m_pCANViewer->Shutdown();
  m_pCANViewer.reset();
}

void CTolvarDoc::OnCANViewerClosed(fw::Hwnd viewer) {
  if (m_pCANViewer && m_pCANViewer->GetSafeHwnd() == viewer) CloseCANViewer();
}

void CTolvarDoc::OnNavigator() {
  if (m_pNavigator) {
    m_pNavigator->ShowWindow(fw::SW_SHOW);
    return;
  }
  auto nav = std::make_unique<CWndNavigator>();
  if (!nav->CreateNavigator()) return;
  m_pNavigator = std::move(nav);
  if (!m_pMnrPos) {
    auto pos = std::make_unique<CWndMnrPos>();
    if (pos->CreateMnrPos(fw::GetMainWnd())) m_pMnrPos = std::move(pos);
  }
}
