// The sample MDI program of the UI layer: the notes program with a document in its form
// and table frames, menus, tool bar and status bar. Show it under Xvfb, or write pictures:
//
//   qz_sample_mdi [--lang de|en] [--single] [--marker file] [--quit-after ms]
//                 [--screenshot file.png]   the main window, drawn by Qt (any platform)
//                 [--screen-grab file.png]  the whole screen as the X server shows it
#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstring>
#include <string>

#include "MessageBox.h"
#include "Notes.h"
#include "Resources.h"
#include "NotesIds.h"

using namespace fw;

namespace {

class SampleApp : public notes::NotesApp {
public:
  std::string lang, marker, shot, grab;
  int quitAfter = 0;

  bool InitInstance() override {
    if (!NotesApp::InitInstance()) return false;
    if (lang == "de") SetUiLanguage(Language::German);
    if (lang == "en") SetUiLanguage(Language::English);
    frame->markerFile = marker;
    frame->ShowWindow(SW_SHOW);
    frame->MoveWindow(20, 20, 900, 560);
    // A document with a few lines in its form and table frames, laid out side by side.
    OnFileNew();
    if (auto* doc = dynamic_cast<notes::NotesDoc*>(frame->GetActiveDocument())) {
      for (const char* l : {"Drehzahl 1500 U/min",
                            "\xD6ltemperatur 92 \xB0"
                            "C",
                            "Spannung 13,8 V"})
        doc->AddLine(l, nullptr);
      doc->SetModifiedFlag(false);
    }
    frame->MDITile(MDITILE_VERTICAL);
    frame->statusBar.SetPaneText(2, "notes.qzn");
    if (!shot.empty() || !grab.empty()) {
      // Give the window system time to show everything, then picture it and end.
      QTimer::singleShot(700, [this] {
        bool ok = true;
        if (!shot.empty())
          ok = frame->Widget()->window()->grab().save(QString::fromStdString(shot)) && ok;
        if (!grab.empty()) {
          QScreen* s = QGuiApplication::primaryScreen();
          ok = s && s->grabWindow(0).save(QString::fromStdString(grab)) && ok;
        }
        if (!ok) std::fprintf(stderr, "qz_sample_mdi: the picture could not be written\n");
        exitCode_ = ok ? 0 : 2;
        frame->DestroyWindow();
      });
    } else if (quitAfter > 0) {
      QTimer::singleShot(quitAfter, [this] { frame->DestroyWindow(); });
    }
    return true;
  }
  int ExitInstance() override {
    NotesApp::ExitInstance();
    return exitCode_;
  }
  int exitCode_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  SampleApp app;
  for (int i = 1; i + 1 < argc; ++i) {
    if (!std::strcmp(argv[i], "--lang")) app.lang = argv[i + 1];
    if (!std::strcmp(argv[i], "--marker")) app.marker = argv[i + 1];
    if (!std::strcmp(argv[i], "--screenshot")) app.shot = argv[i + 1];
    if (!std::strcmp(argv[i], "--screen-grab")) app.grab = argv[i + 1];
    if (!std::strcmp(argv[i], "--quit-after")) app.quitAfter = std::atoi(argv[i + 1]);
  }
  // A second instance ends at once with 3, so that callers can tell.
  int code = app.Run(argc, argv);
  if (!app.frame) return 3;
  return code;
}
