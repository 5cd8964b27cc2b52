// The ZAVaVoz 4 windows on a real X server (Xvfb): the test runs itself again under
// xvfb-run as the child "scene", which starts the recorder in its own process with the
// ZAVaVoz 4 card over VOZA.so, lets the first scan take the stand-in's modules, and
// pictures the configuration window with its module tabs (the bus module's shown), the module
// finder and each of the card's dialogs. The pictures are kept as build*/screens/voza-*.png. Label
// "xvfb": skipped where no X server can be started.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <cstdlib>
#include <string>

#include "CardVOZA.h"
#include "ChildProcess.h"
#include "DialogsSupport.h"
#include "DlgVOZAScan.h"
#include "DlgVozaModule.h"
#include "DlgVozaTable.h"
#include "MainFrame.h"
#include "Paths.h"
#include "Profile.h"
#include "TestWorld.h"
#include "TolvarApp.h"
#include "TolvarDoc.h"
#include "ViewTabelle.h"

namespace {

const char* const kPictures[] = {"table", "cells", "351", "352", "192", "233", "183",
                                 "202",   "191",   "235", "230", "238", "227"};

std::string PicturePath(const std::string& folder, const char* name) {
  return folder + "/voza-" + name + ".png";
}

bool Picture(fw::Wnd& wnd, const std::string& folder, const char* name) {
  return dlgtest::Picture(wnd, folder, name, "voza-");
}

}  // namespace

QZ_CHILD_ROLE(scene) {
  if (args.empty()) return 2;
  const std::string folder = args[0];
  const int wm = dlgtest::StartWindowManager();
  RegisterZavaVoz4Card();
  std::string program = fw::ProgramPath();
  char* argv[] = {program.data(), nullptr};
  int failed = 0;
  {
    CTolvarApp app;
    if (!app.Start(1, argv)) return 3;
    // The new configuration scans; its finder takes the modules.
    dlgtest::Run(1500);
    CMainFrame* frame = app.GetMainFrame();
    CTolvarDoc* doc = frame ? frame->GetActiveDoc() : nullptr;
    auto* card = doc ? dynamic_cast<CCardVOZA*>(doc->GetCard()) : nullptr;
    if (!card || card->GetModuleCount() != 3) {
      app.Finish();
      return 4;
    }
    // The module group of the bus module, the window fitted to it.
    for (fw::ViewBase* v : doc->GetViews())
      if (auto* table = dynamic_cast<CViewTabelle*>(v)) table->SelectTab(1);
    dlgtest::Run(800);
    QScreen* screen = QGuiApplication::primaryScreen();
    failed +=
        screen && screen->grabWindow(0).save(QString::fromStdString(PicturePath(folder, "table")))
            ? 0
            : 1;
    // The amplifier module's cells: channels on, the video clock row, a selected row.
    for (int c = 0; c < 3; ++c) card->SetChannelOn(c, true);
    card->SetVideoClockChannel(1);
    card->ToggleChannelSelection(2, 0);
    for (fw::ViewBase* v : doc->GetViews())
      if (auto* table = dynamic_cast<CViewTabelle*>(v)) table->SelectTab(0);
    dlgtest::Run(800);
    failed +=
        screen && screen->grabWindow(0).save(QString::fromStdString(PicturePath(folder, "cells")))
            ? 0
            : 1;
    card->ScanModules(true);
    failed += card->GetFinder() && Picture(*card->GetFinder(), folder, "351") ? 0 : 1;
    CDlgAddVOZAModul add;
    CDlgNewIPAddress ip;
    ip.m_nIp[0] = 192;
    ip.m_nIp[1] = 168;
    ip.m_nIp[3] = 20;
    CDlgZAVaVoz4Connection connection;
    CDlgModulProps props;
    props.m_strSerial = "10234";
    props.m_strName = "Ausgang";
    props.m_bOutputModule = true;
    props.m_nOutputMode = 1;
    props.m_strOutputFile = "/home/pruefstand/daten/fahrt12.kdt";
    CDlgCANModulProps can;
    can.m_strSerial = "20411";
    can.m_bFlexRay = true;
    for (int p = 0; p < 6; ++p) can.m_strBitRate[p] = p < 4 ? "500000" : "10000000";
    can.m_bTermination[0] = true;
    CDlgCounterParams counter;
    counter.m_dLevel = 20.0;
    counter.m_strTeeth = "60";
    CDlgOut6Channels points;
    points.m_Points = {"1\tDIC6_Mod0_Ch1\tV", "2\tVideo Clk\tV", "101\tOil temperature\tdegC"};
    CDlgOptionalColumns columns;
    columns.m_bLabel = true;
    CDlgPlayCH10 recordings;
    recordings.m_Files = {"rec0001.ch10", "rec0002.ch10"};
    CDlgSMMTrigger trigger;
    card->GetChannelNameList(trigger.m_Channels);
    trigger.m_bOn = true;
    struct Shot {
      fw::Dialog* dlg;
      const char* name;
    };
    for (const Shot& s :
         {Shot{&add, "352"}, Shot{&ip, "192"}, Shot{&connection, "233"}, Shot{&props, "183"},
          Shot{&can, "202"}, Shot{&counter, "191"}, Shot{&points, "235"}, Shot{&columns, "230"},
          Shot{&recordings, "238"}, Shot{&trigger, "227"}}) {
      if (s.dlg->Create()) s.dlg->ShowWindow(fw::SW_SHOW);
      const bool shown = s.dlg->IsCreated() && Picture(*s.dlg, folder, s.name);
      failed += shown ? 0 : 1;
      s.dlg->DestroyWindow();
    }
    doc->SetModifiedFlag(false);
    app.Finish();
  }
  if (wm > 0) {
    ::kill(wm, SIGTERM);
    ::waitpid(wm, nullptr, 0);
  }
  return failed == 0 ? 0 : 10 + failed;
}

TEST(VozaXvfb, TheConfigurationWindowTheFinderAndTheDialogsPictured) {
  if (!qztest::HaveXvfbRun()) GTEST_SKIP() << "xvfb-run is not installed";
  const std::string world = qztest::MakeTempDir("vozaxvfb");
  ASSERT_TRUE(qztest::WriteFile(world + "/voza.scn",
                                "recorder LMF-3 1 7 ZAVaVoz4 bench\nmodule 0 10234 1 0\n"
                                "module 7 20411 2 1\nmodule 6 30111 1 3\n"));
  setenv("QZSIM_VOZA_SCENARIO", (world + "/voza.scn").c_str(), 1);
  {
    fw::Profile p("Tolvar");
    p.WriteInt("HardWare", "Card", CardType::ZavaVoz4);
    ASSERT_TRUE(p.Save());
    fw::Profile lang("Lang");
    lang.WriteInt("", "Lang", 1);
    ASSERT_TRUE(lang.Save());
  }
  ::mkdir(QZ_SCREENS_DIR, 0755);
  for (const char* name : kPictures) ::unlink(PicturePath(QZ_SCREENS_DIR, name).c_str());
  const std::string log = world + "/scene.log";
  const int rc = qztest::RunChildUnderXvfb("scene", {QZ_SCREENS_DIR}, "1280x1024x24", log);
  QImage first(QString::fromStdString(PicturePath(QZ_SCREENS_DIR, "table")));
  if (first.isNull() && rc != 4)
    GTEST_SKIP() << "no X server could be started (exit " << rc << "): " << qztest::ReadFile(log);
  EXPECT_EQ(rc, 0) << qztest::ReadFile(log);
  for (const char* name : kPictures) {
    SCOPED_TRACE(name);
    QImage img(QString::fromStdString(PicturePath(QZ_SCREENS_DIR, name)));
    ASSERT_FALSE(img.isNull());
    EXPECT_GT(img.width(), 100);
    EXPECT_GT(img.height(), 40);
  }
}
