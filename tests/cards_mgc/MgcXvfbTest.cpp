// The MGC card's windows on a real X server (Xvfb, with the openbox window manager when it
// is installed): the test runs itself again under xvfb-run as the child "scene", which
// starts the recorder with the sample configuration MGC.tvr, reads the stand-in's
// amplifiers (F8) and pictures the configuration window and the interface set-up (160).
// The pictures are kept as build*/screens/mgc-<name>.png. Label "xvfb": skipped where no X
// server can be started.
#include <gtest/gtest.h>

#include <QImage>
#include <string>

#include "CardMGC.h"
#include "ChildProcess.h"
#include "DialogsSupport.h"
#include "DlgInterface.h"
#include "MainFrame.h"
#include "Paths.h"
#include "PluginCards.h"
#include "TestWorld.h"
#include "TolvarApp.h"
#include "TolvarDoc.h"
#include "TolvarIds.h"

using namespace dlgtest;

namespace {

const std::vector<const char*> kPictures = {"table", "160"};

}  // namespace

QZ_CHILD_ROLE(scene) {
  if (args.empty()) return 2;
  const std::string folder = args[0];
  const int wm = StartWindowManager();
  RegisterPluginCards();
  std::string program = fw::ProgramPath();
  char* argv[] = {program.data(), nullptr};
  int failed = 0;
  {
    CTolvarApp app;
    if (!app.Start(1, argv)) return 3;
    Run(500);
    app.OpenDocumentFile(fw::JoinPath(fw::ProgramFolder(), "MGC.tvr"));
    Run(500);
    CMainFrame* frame = app.GetMainFrame();
    CTolvarDoc* doc = frame ? frame->GetActiveDoc() : nullptr;
    auto* card = doc ? dynamic_cast<CCardMGC*>(doc->GetCard()) : nullptr;
    if (!card) {
      app.Finish();
      return 4;
    }
    frame->SendCommand(ID_MGC_READ);
    Run(500);
    if (card->GetAmplifierChannelCount() != 5) failed += 1;
    auto count = [&](bool saved) { failed += saved ? 0 : 1; };
    count(Picture(*frame, folder, "table", "mgc-"));
    count(
        PictureModal<CDlgMGCInterface>([&] { card->SetupHardware(); }, folder, "160", {}, "mgc-"));
    doc->SetModifiedFlag(false);
    app.Finish();
  }
  return EndScene(wm, failed);
}

TEST(MgcXvfb, TheMgcWindowsPictured) {
  if (!RunPictureScene(CardType::Mgc, "mgc-", kPictures)) return;
  const QImage table(QString::fromStdString(std::string(QZ_SCREENS_DIR) + "/mgc-table.png"));
  // The switched-on channels (green) and the second rate's cells (red) are on the screen.
  auto share = [](const QImage& img, QRgb colour) {
    const QImage rgb = img.convertToFormat(QImage::Format_RGB32);
    int n = 0;
    for (int y = 0; y < rgb.height(); ++y)
      for (int x = 0; x < rgb.width(); ++x) n += rgb.pixel(x, y) == colour;
    return static_cast<double>(n) / (rgb.width() * rgb.height());
  };
  EXPECT_GT(share(table, qRgb(0, 192, 0)), 0.0005);
  EXPECT_GT(share(table, qRgb(255, 0, 0)), 0.0);
}
