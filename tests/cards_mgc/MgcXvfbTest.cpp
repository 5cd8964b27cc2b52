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
#include "DlgInterface.h"
#include "PluginCards.h"
#include "RecorderScene.h"
#include "TestWorld.h"
#include "TolvarIds.h"

using namespace dlgtest;

namespace {

const std::vector<const char*> kPictures = {"table", "160"};

}  // namespace

QZ_CHILD_ROLE(scene) {
  return RunCardScene<CCardMGC>(
      args, RegisterPluginCards, "MGC.tvr", "mgc-", [](RecorderScene& s, CCardMGC& card) {
        s.frame.SendCommand(ID_MGC_READ);
        Run(500);
        if (card.GetAmplifierChannelCount() != 5) s.Count(false);
        s.Picture(s.frame, "table");
        s.PictureModal<CDlgMGCInterface>([&] { card.SetupHardware(); }, "160");
        return 0;
      });
}

TEST(MgcXvfb, TheMgcWindowsPictured) {
  if (!RunPictureScene(CardType::Mgc, "mgc-", kPictures)) return;
  const QImage table = KeptPicture("mgc-", "table");
  // The switched-on channels (green) and the second rate's cells (red) are on the screen.
  EXPECT_GT(PixelShare(table, qRgb(0, 192, 0)), 0.0005);
  EXPECT_GT(PixelShare(table, qRgb(255, 0, 0)), 0.0);
}
