/*
 * Connects the card code to the concrete dialogs through factories, so that it can open them by
 * their interfaces alone. The main window is looked up when a factory runs, not at registration,
 * which may therefore come before that window exists.
 */
#include "RecorderDialogs.h"

#include <memory>

#include "Card.h"
#include "CardWindows.h"
#include "DlgCommentEditor.h"
#include "DlgKalibrierung.h"
#include "DlgListWindows.h"
#include "MainFrame.h"
#include "TolvarApp.h"

fw::Wnd* DialogOwner() {
  CTolvarApp* app = CTolvarApp::Get();
  return app ? app->GetMainFrame() : nullptr;
}

void RegisterCardWindows() {
  CardWindowFactories w;
  w.errorList = []() -> std::unique_ptr<CErrorListWindow> {
    return std::make_unique<CDlgErrorList>(DialogOwner());
  };
  w.moduleList = [](CCard& card) -> std::unique_ptr<CModuleListWindow> {
    return std::make_unique<CDlgNavigator>(card, DialogOwner());
  };
  // This dialog is modal and lives just for the call; true means it was closed with OK.
  w.calibration = [](CCard& card, CalibrationPoints& points) {
    CDlgKalibrierung dlg(card, points, DialogOwner());
    return dlg.DoModal() == fw::IDOK;
  };
  SetCardWindowFactories(std::move(w));
  CCard::SetCommentEditorFactory([] { return std::make_unique<CDlgCommentEditor>(); });
}
