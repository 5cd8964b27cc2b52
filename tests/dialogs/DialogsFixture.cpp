/*
 * Test fixture on top of the recorder fixture: it starts the application in a chosen language and
 * finds its document, card and table view. Card, Table and DocCommand go through Doc, Command
 * through the main frame. FinishApp clears the modified flag before the base class shuts down.
 */
#include "DialogsFixture.h"

#include "AppTestSupport.h"
#include "MainFrame.h"
#include "Profile.h"
#include "TolvarApp.h"
#include "TolvarDoc.h"
#include "ViewTabelle.h"

namespace dlgtest {

void DialogsApp::SetUp() {
  // The dialogs' card takes type 6 before the recorder fixture's own card would.
  RegisterOnce();
  apptest::Recorder::SetUp();
}

bool DialogsApp::StartApp(int language) {
  fw::Profile lang("Lang");
  lang.WriteInt("", "Lang", language);
  // The language must be saved before the start; a failed save gives false and starts nothing.
  return lang.Save() && apptest::Recorder::StartApp();
}

void DialogsApp::FinishApp() {
  if (app && Doc()) Doc()->SetModifiedFlag(false);
  apptest::Recorder::FinishApp();
}

CTolvarDoc* DialogsApp::Doc() const {
  // Prefers the active document, then the first open one; null without either.
  if (CTolvarDoc* doc = ActiveDoc()) return doc;
  const std::vector<CTolvarDoc*> docs = app ? app->GetDocuments() : std::vector<CTolvarDoc*>{};
  return docs.empty() ? nullptr : docs.front();
}

CDialogsCard* DialogsApp::Card() const {
  return Doc() ? dynamic_cast<CDialogsCard*>(Doc()->GetCard()) : nullptr;
}

CViewTabelle* DialogsApp::Table() const {
  if (!Doc()) return nullptr;
  for (fw::ViewBase* v : Doc()->GetViews())
    if (auto* t = dynamic_cast<CViewTabelle*>(v)) return t;
  return nullptr;
}

void DialogsApp::Command(int id) {
  ASSERT_NE(Frame(), nullptr);
  Frame()->SendMessage(fw::WM_COMMAND, static_cast<fw::WParam>(id), 0);
}

void DialogsApp::DocCommand(int id) {
  ASSERT_NE(Doc(), nullptr);
  ASSERT_TRUE(Doc()->OnCmdMsg(id, 0, nullptr));
}

}  // namespace dlgtest
