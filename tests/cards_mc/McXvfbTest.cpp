// The Multichoice card's table on a real X server (Xvfb, with the openbox window manager
// when it is installed): the test runs itself again under xvfb-run as the child "scene",
// which starts the recorder with the board settings scripts/demo mc stores and the sample
// configuration MC.tvr, and pictures the configuration window at the top of the table
// (analog inputs, counters) and scrolled to its CAN signals. The pictures are kept as
// build*/screens/mc-<name>.png. Label "xvfb": skipped where no X server can be started.
#include <gtest/gtest.h>

#include <QImage>
#include <string>
#include <utility>

#include "CardMC.h"
#include "CardProfile.h"
#include "ChildProcess.h"
#include "DialogsSupport.h"
#include "GridTable.h"
#include "MainFrame.h"
#include "Paths.h"
#include "Profile.h"
#include "PluginCards.h"
#include "TestWorld.h"
#include "TolvarApp.h"
#include "TolvarDoc.h"
#include "ViewTabelle.h"

using namespace dlgtest;

namespace {

const std::vector<const char*> kPictures = {"table", "table-can"};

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
    app.OpenDocumentFile(fw::JoinPath(fw::ProgramFolder(), "MC.tvr"));
    Run(500);
    CMainFrame* frame = app.GetMainFrame();
    CTolvarDoc* doc = frame ? frame->GetActiveDoc() : nullptr;
    auto* card = doc ? dynamic_cast<CCardMC*>(doc->GetCard()) : nullptr;
    if (!card || !card->GetTableView()) {
      app.Finish();
      return 4;
    }
    doc->UpdateAllViews(nullptr, HINT_NEW_CARD);
    doc->UpdateAllViews(nullptr, HINT_REFRESH);
    auto count = [&](bool saved) { failed += saved ? 0 : 1; };
    count(Picture(*frame, folder, "table", "mc-"));
    // Scrolled to the CAN block, the last, with the sample's signals at its top.
    auto* view = dynamic_cast<CViewTabelle*>(card->GetTableView());
    const CGridTable* can = card->GetBlock(card->GetModuleCount() - 1);
    if (view && can && can->GetCaption() == "Canbus") {
      const fw::Point top(0, can->GetOrigin().y);
      card->SetScrollOffset(top);
      view->ScrollToPosition(top);
      view->Invalidate();
      count(Picture(*frame, folder, "table-can", "mc-"));
    } else {
      count(false);
    }
    doc->SetModifiedFlag(false);
    app.Finish();
  }
  return EndScene(wm, failed);
}

TEST(McXvfb, TheMultichoiceTablePictured) {
  {
    // The board settings scripts/demo mc stores.
    fw::Profile p(cardprofile::kProgramProfile);
    for (const auto& [key, value] : {std::pair<const char*, const char*>{"Board", "MC-PCI 16"},
                                     {"Channels", "16"},
                                     {"ChannelsCT", "4"},
                                     {"ChannelsDig", "1"},
                                     {"VTCTyp", "1"},
                                     {"CANmode", "1"}})
      p.WriteString("MCBoard", key, value);
    ASSERT_TRUE(p.Save());
  }
  if (!RunPictureScene(CardType::Multichoice, "mc-", kPictures)) return;
  // The sample's switched-on channels (green) on both pictures, and the two pictures differ:
  // the second shows the CAN rows.
  auto load = [](const char* name) {
    return QImage(QString::fromStdString(std::string(QZ_SCREENS_DIR) + "/mc-" + name + ".png"))
        .convertToFormat(QImage::Format_RGB32);
  };
  const QImage top = load("table"), can = load("table-can");
  auto green = [](const QImage& img) {
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x) n += img.pixel(x, y) == qRgb(0, 192, 0);
    return n;
  };
  EXPECT_GT(green(top), 100);
  EXPECT_GT(green(can), 100);
  EXPECT_NE(top, can);
}
