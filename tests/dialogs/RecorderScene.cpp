/*
 * Carries one scene from start to exit code. RunRecorderScene starts the application, bundles it
 * with frame, document and picture folder in a RecorderScene and passes that to the body, whose
 * calls then send commands and take pictures. Pictures that fail add up in the scene and reach the
 * exit code through EndScene.
 */
#include "RecorderScene.h"

#include "Paths.h"

namespace dlgtest {

bool RecorderScene::Picture(fw::Wnd& wnd, const char* name) {
  return Count(dlgtest::Picture(wnd, folder, name, prefix));
}

void RecorderScene::Redraw() {
  doc.UpdateAllViews(nullptr, HINT_NEW_CARD);
  doc.UpdateAllViews(nullptr, HINT_REFRESH);
}

void RecorderScene::Command(int id) {
  frame.SendMessage(fw::WM_COMMAND, static_cast<fw::WParam>(id), 0);
}

int RunRecorderScene(const std::vector<std::string>& args,
                     const std::function<void()>& registerCards, const char* configuration,
                     const char* prefix, const std::function<int(RecorderScene&)>& body) {
  if (args.empty()) return 2;
  const int wm = StartWindowManager();
  if (registerCards) registerCards();
  std::string program = fw::ProgramPath();
  char* argv[] = {program.data(), nullptr};
  int code = 0, failed = 0;
  {
    CTolvarApp app;
    if (!app.Start(1, argv)) {
      EndScene(wm, 0);
      return 3;
    }
    Run(500);
    if (configuration) {
      app.OpenDocumentFile(fw::JoinPath(fw::ProgramFolder(), configuration));
      Run(500);
    }
    CMainFrame* frame = app.GetMainFrame();
    CTolvarDoc* doc = frame ? frame->GetActiveDoc() : nullptr;
    if (doc && doc->GetCard()) {
      RecorderScene scene{app, *frame, *doc, args[0], prefix};
      code = body(scene);
      // Copied out because the scene ends with this block, before EndScene needs the number.
      failed = scene.failed;
      doc->SetModifiedFlag(false);
    } else {
      code = 4;
    }
    app.Finish();
  }
  const int end = EndScene(wm, failed);
  // A code other than 0 wins over the count of failed pictures.
  return code != 0 ? code : end;
}

}  // namespace dlgtest
