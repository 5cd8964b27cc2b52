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
#include "DialogsSupport.h"
#include "DlgCANController.h"
#include "DlgCANTriggerModul.h"
#include "DlgCSMScan.h"
#include "MainFrame.h"
#include "Paths.h"
#include "TestWorld.h"
#include "TolvarApp.h"
#include "TolvarDoc.h"
#include "TolvarIds.h"

using namespace dlgtest;

namespace {

const std::vector<const char*> kPictures = {"table", "163", "165", "172", "174",
                                            "178",   "196", "347", "348", "349"};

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
    CMainFrame* frame = app.GetMainFrame();
    CTolvarDoc* doc = frame ? frame->GetActiveDoc() : nullptr;
    auto* card = doc ? dynamic_cast<CCardCAN*>(doc->GetCard()) : nullptr;
    if (!card) {
      app.Finish();
      return 4;
    }
    using bustest::Module;
    card->FreeCANTable = true;
    card->Modules = {Module(CCANModul::kThermoScanMini, 4711, 1536),
                     Module(CCANModul::kADScanMini, 12, 1540, 4),
                     Module(CCANModul::kDualScan, 815, 768, 14),
                     Module(CCANModul::kCounterScanMini, 9, 1700, 4)};
    for (CCANModul& m : card->Modules) m.ApplyDefaults = true;
    card->RebuildTable();
    card->Modules[2].Found = false;
    card->Modules[1].ChannelChanged[2] = 1;
    card->Modules[0].ClockChanged = true;
    for (int c : {0, 1, 2, 9, 10, 12, 20}) card->ToggleChannelOn(c);
    card->UpdateModuleMarks();
    doc->UpdateAllViews(nullptr, HINT_NEW_CARD);
    doc->UpdateAllViews(nullptr, HINT_REFRESH);
    auto count = [&](bool saved) { failed += saved ? 0 : 1; };
    count(Picture(*frame, folder, "table", "can-"));

    count(PictureModal<CDlgModulTyp>([&] { card->AddModule(0); }, folder, "163", {}, "can-"));
    count(PictureModal<CDlgThermoScanMini>([&] { card->ModuleProperties(0); }, folder, "165", {},
                                           "can-"));
    count(PictureModal<CDlgADScanMini>([&] { card->ModuleProperties(1); }, folder, "347", {},
                                       "can-"));
    count(PictureModal<CDlgADScan>([&] { card->ModuleProperties(2); }, folder, "349", {}, "can-"));
    count(PictureModal<CDlgCounterScanMini>([&] { card->ModuleProperties(3); }, folder, "348", {},
                                            "can-"));
    card->FoundModules = card->Modules;
    card->FoundModules.pop_back();
    card->FoundModules[1].Found = false;
    {
      CDlgCSMScan window(*card);
      count(window.Open() && Picture(window, folder, "174", "can-"));
      window.DestroyWindow();
    }
    auto command = [frame](int id) {
      frame->SendMessage(fw::WM_COMMAND, static_cast<fw::WParam>(id), 0);
    };
    count(PictureModal<CDlgCANController>([&] { command(ID_CAN_CONTROLLER); }, folder, "172", {},
                                          "can-"));
    app.m_nCardType = CardType::Multichoice;
    count(PictureModal<CDlgCANUsbDelay>([&] { command(ID_CAN_CONTROLLER); }, folder, "178", {},
                                        "can-"));
    app.m_nCardType = CardType::CanVector;
    // The trigger module's set-up opens with the module the card knows.
    card->CANVideoCtrlId = 85;
    card->CANVideoPort = "1";
    count(PictureModal<CDlgCANTriggerModul>([&] { card->EditTriggerModule(); }, folder, "196", {},
                                            "can-"));
    doc->SetModifiedFlag(false);
    app.Finish();
  }
  return EndScene(wm, failed);
}

TEST(CanXvfb, TheCanWindowsPictured) {
  if (!RunPictureScene(CardType::CanVector, "can-", kPictures)) return;
  const QImage table(QString::fromStdString(std::string(QZ_SCREENS_DIR) + "/can-table.png"));
  // The table's switched-on (green) and changed (red) cells are on the screen.
  const QImage rgb = table.convertToFormat(QImage::Format_RGB32);
  int green = 0, red = 0;
  for (int y = 0; y < rgb.height(); ++y)
    for (int x = 0; x < rgb.width(); ++x) {
      const QRgb p = rgb.pixel(x, y);
      green += p == qRgb(0, 192, 0);
      red += p == qRgb(255, 0, 0);
    }
  EXPECT_GT(green, 100);
  EXPECT_GT(red, 50);
}
