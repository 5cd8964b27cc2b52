// The CAN card's windows on a real X server (Xvfb, with the openbox window manager when it
// is installed): the test runs itself again under xvfb-run as the child "scene", which
// starts the recorder with a CAN Vector configuration of four modules and the free CAN
// table, and pictures the configuration window, the module dialogs, the found-modules
// window, the CAN controller settings and the trigger module's set-up. The pictures are
// kept as build*/screens/can-<name>.png. Label "xvfb": skipped where no X server can be
// started.
#include <gtest/gtest.h>

#include <QImage>
#include <string>

#include "BusCards.h"
#include "BusTestSupport.h"
#include "CanModuleDialogs.h"
#include "ChildProcess.h"
#include "DlgCANController.h"
#include "DlgCANTriggerModul.h"
#include "DlgCSMScan.h"
#include "RecorderScene.h"
#include "TestWorld.h"
#include "TolvarIds.h"

using namespace dlgtest;

namespace {

const std::vector<const char*> kPictures = {"table", "163", "165", "172", "174",
                                            "178",   "196", "347", "348", "349"};

}  // namespace

QZ_CHILD_ROLE(scene) {
  return RunCardScene<CCardCAN>(
      args, RegisterBusCards, nullptr, "can-", [](RecorderScene& s, CCardCAN& card) {
        using bustest::Module;
        card.FreeCANTable = true;
        card.Modules = {Module(CCANModul::kThermoScanMini, 4711, 1536),
                        Module(CCANModul::kADScanMini, 12, 1540, 4),
                        Module(CCANModul::kDualScan, 815, 768, 14),
                        Module(CCANModul::kCounterScanMini, 9, 1700, 4)};
        for (CCANModul& m : card.Modules) m.ApplyDefaults = true;
        card.RebuildTable();
        card.Modules[2].Found = false;
        card.Modules[1].ChannelChanged[2] = 1;
        card.Modules[0].ClockChanged = true;
        for (int c : {0, 1, 2, 9, 10, 12, 20}) card.ToggleChannelOn(c);
        card.UpdateModuleMarks();
        s.Redraw();
        s.Picture(s.frame, "table");

        s.PictureModal<CDlgModulTyp>([&] { card.AddModule(0); }, "163");
        s.PictureModal<CDlgThermoScanMini>([&] { card.ModuleProperties(0); }, "165");
        s.PictureModal<CDlgADScanMini>([&] { card.ModuleProperties(1); }, "347");
        s.PictureModal<CDlgADScan>([&] { card.ModuleProperties(2); }, "349");
        s.PictureModal<CDlgCounterScanMini>([&] { card.ModuleProperties(3); }, "348");
        card.FoundModules = card.Modules;
        card.FoundModules.pop_back();
        card.FoundModules[1].Found = false;
        {
          CDlgCSMScan window(card);
          if (window.Open())
            s.Picture(window, "174");
          else
            s.Count(false);
          window.DestroyWindow();
        }
        s.PictureModal<CDlgCANController>([&] { s.Command(ID_CAN_CONTROLLER); }, "172");
        s.app.m_nCardType = CardType::Multichoice;
        s.PictureModal<CDlgCANUsbDelay>([&] { s.Command(ID_CAN_CONTROLLER); }, "178");
        s.app.m_nCardType = CardType::CanVector;
        // The trigger module's set-up opens with the module the card knows.
        card.CANVideoCtrlId = 85;
        card.CANVideoPort = "1";
        s.PictureModal<CDlgCANTriggerModul>([&] { card.EditTriggerModule(); }, "196");
        return 0;
      });
}

TEST(CanXvfb, TheCanWindowsPictured) {
  if (!RunPictureScene(CardType::CanVector, "can-", kPictures)) return;
  const QImage table = KeptPicture("can-", "table");
  // The table's switched-on (green) and changed (red) cells are on the screen.
  EXPECT_GT(CountPixels(table, qRgb(0, 192, 0)), 100);
  EXPECT_GT(CountPixels(table, qRgb(255, 0, 0)), 50);
}
