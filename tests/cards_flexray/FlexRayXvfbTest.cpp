// The FlexRay card's windows on a real X server (Xvfb, with the openbox window manager when
// it is installed): the test runs itself again under xvfb-run as the child "scene", which
// starts the recorder with the sample configuration FLEXRAY.tvr and the GPS block, and
// pictures the configuration window, the bit-rate dialogs of the captions (356, 355 of the
// low-speed CAN 3) and the time-out notice (205). The pictures are kept as
// build*/screens/flexray-<name>.png. Label "xvfb": skipped where no X server can be started.
#include <gtest/gtest.h>

#include <QImage>
#include <string>

#include "BusCards.h"
#include "CardFLX.h"
#include "ChildProcess.h"
#include "DialogsSupport.h"
#include "DlgBusBitrate.h"
#include "DlgTimeout.h"
#include "MainFrame.h"
#include "Paths.h"
#include "TestWorld.h"
#include "TolvarApp.h"
#include "TolvarDoc.h"

using namespace dlgtest;

namespace {

const std::vector<const char*> kPictures = {"table", "356", "355", "205"};

}  // namespace

QZ_CHILD_ROLE(scene) {
  if (args.empty()) return 2;
  const std::string folder = args[0];
  const int wm = StartWindowManager();
  RegisterBusCards();
  std::string program = fw::ProgramPath();
  char* argv[] = {program.data(), nullptr};
  int failed = 0;
  {
    CTolvarApp app;
    if (!app.Start(1, argv)) return 3;
    Run(500);
    app.OpenDocumentFile(fw::JoinPath(fw::ProgramFolder(), "FLEXRAY.tvr"));
    Run(500);
    CMainFrame* frame = app.GetMainFrame();
    CTolvarDoc* doc = frame ? frame->GetActiveDoc() : nullptr;
    auto* card = doc ? dynamic_cast<CCardFLX*>(doc->GetCard()) : nullptr;
    if (!card) {
      app.Finish();
      return 4;
    }
    if (!card->bIncludeGPS) card->ToggleGPS();
    doc->UpdateAllViews(nullptr, HINT_NEW_CARD);
    doc->UpdateAllViews(nullptr, HINT_REFRESH);
    auto count = [&](bool saved) { failed += saved ? 0 : 1; };
    count(Picture(*frame, folder, "table", "flexray-"));
    count(PictureModal<CDlgFlexRayBus>([&] { card->EditFlexRayBitrate(); }, folder, "356", {},
                                       "flexray-"));
    count(
        PictureModal<CDlgCANBus>([&] { card->EditCANBitrate(2); }, folder, "355", {}, "flexray-"));
    count(PictureModal<CDlgTimeout>(
        [&] {
          CDlgTimeout notice(frame);
          notice.DoModal();
        },
        folder, "205", {}, "flexray-"));
    doc->SetModifiedFlag(false);
    app.Finish();
  }
  return EndScene(wm, failed);
}

TEST(FlexRayXvfb, TheFlexRayWindowsPictured) {
  if (!RunPictureScene(CardType::FlexRay, "flexray-", kPictures)) return;
  const QImage table(QString::fromStdString(std::string(QZ_SCREENS_DIR) + "/flexray-table.png"));
  // The table's switched-on channels (green) are on the screen; the notice is red.
  auto share = [](const QImage& img, QRgb colour) {
    const QImage rgb = img.convertToFormat(QImage::Format_RGB32);
    int n = 0;
    for (int y = 0; y < rgb.height(); ++y)
      for (int x = 0; x < rgb.width(); ++x) n += rgb.pixel(x, y) == colour;
    return static_cast<double>(n) / (rgb.width() * rgb.height());
  };
  EXPECT_GT(share(table, qRgb(0, 192, 0)), 0.0005);
  const QImage notice(QString::fromStdString(std::string(QZ_SCREENS_DIR) + "/flexray-205.png"));
  EXPECT_GT(share(notice, qRgb(255, 0, 0)), 0.3);
}
