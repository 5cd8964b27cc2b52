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
#include "DlgBusBitrate.h"
#include "DlgTimeout.h"
#include "RecorderScene.h"
#include "TestWorld.h"

using namespace dlgtest;

namespace {

const std::vector<const char*> kPictures = {"table", "356", "355", "205"};

}  // namespace

QZ_CHILD_ROLE(scene) {
  return RunCardScene<CCardFLX>(
      args, RegisterBusCards, "FLEXRAY.tvr", "flexray-", [](RecorderScene& s, CCardFLX& card) {
        if (!card.bIncludeGPS) card.ToggleGPS();
        s.Redraw();
        s.Picture(s.frame, "table");
        s.PictureModal<CDlgFlexRayBus>([&] { card.EditFlexRayBitrate(); }, "356");
        s.PictureModal<CDlgCANBus>([&] { card.EditCANBitrate(2); }, "355");
        s.PictureModal<CDlgTimeout>(
            [&] {
              CDlgTimeout notice(&s.frame);
              notice.DoModal();
            },
            "205");
        return 0;
      });
}

TEST(FlexRayXvfb, TheFlexRayWindowsPictured) {
  if (!RunPictureScene(CardType::FlexRay, "flexray-", kPictures)) return;
  // The table's switched-on channels (green) are on the screen; the notice is red.
  EXPECT_GT(PixelShare(KeptPicture("flexray-", "table"), qRgb(0, 192, 0)), 0.0005);
  EXPECT_GT(PixelShare(KeptPicture("flexray-", "205"), qRgb(255, 0, 0)), 0.3);
}
