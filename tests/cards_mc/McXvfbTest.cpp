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
#include "GridTable.h"
#include "PluginCards.h"
#include "Profile.h"
#include "RecorderScene.h"
#include "TestWorld.h"
#include "ViewTabelle.h"

using namespace dlgtest;

namespace {

const std::vector<const char*> kPictures = {"table", "table-can"};

}  // namespace

QZ_CHILD_ROLE(scene) {
  return RunCardScene<CCardMC>(args, RegisterPluginCards, "MC.tvr", "mc-",
                               [](RecorderScene& s, CCardMC& card) {
                                 if (!card.GetTableView()) return 4;
                                 s.Redraw();
                                 s.Picture(s.frame, "table");
                                 // Scrolled to the CAN block, the last, with the sample's signals
                                 // at its top.
                                 auto* view = dynamic_cast<CViewTabelle*>(card.GetTableView());
                                 const CGridTable* can = card.GetBlock(card.GetModuleCount() - 1);
                                 if (view && can && can->GetCaption() == "Canbus") {
                                   const fw::Point top(0, can->GetOrigin().y);
                                   card.SetScrollOffset(top);
                                   view->ScrollToPosition(top);
                                   view->Invalidate();
                                   s.Picture(s.frame, "table-can");
                                 } else {
                                   s.Count(false);
                                 }
                                 return 0;
                               });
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
  const QImage top = KeptPicture("mc-", "table"), can = KeptPicture("mc-", "table-can");
  EXPECT_GT(CountPixels(top, qRgb(0, 192, 0)), 100);
  EXPECT_GT(CountPixels(can, qRgb(0, 192, 0)), 100);
  EXPECT_NE(top, can);
}
