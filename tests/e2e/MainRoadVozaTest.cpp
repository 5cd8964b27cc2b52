// The main road on a ZAVaVoz 4 configuration: Skorva and Tolvar as real programs on an X
// server with a window manager. The recorder opens a copy of the family's sample
// configuration (a "DIC6B" with two analog channels and an RPM channel, a "CAN4F" with two
// CAN signals and a FlexRay signal), programs the simulated recorder (VOZA.so with the
// sample's scenario and CAN bus) and measures 6 s; the display opens the layout beside it
// and shows the channels in its line recorder. Then what the display received, sample by
// sample, is compared with what the data file holds.
#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "CodePage.h"
#include "DataFile.h"
#include "MainRoad.h"
#include "Paths.h"
#include "TestWorld.h"

TEST(MainRoadVoza, TheDisplayReceivesWhatTheRecorderStores) {
  if (!qztest::HaveXvfbRun()) GTEST_SKIP() << "xvfb-run is not installed";
  mainroad::Family voza;
  voza.card = 14;
  voza.config = "ZAVAVOZ4.tvr";
  voza.dataFile = "zavavoz4.kdt";
  voza.seconds = "6";
  voza.environment = {{"QZSIM_VOZA_SCENARIO", "@zavavoz4-demo.voza"},
                      {"QZSIM_CANBUS_SCENARIO", "@zavavoz4-demo.canbus"}};
  const mainroad::Road road = mainroad::RunRoad(
      "vozaroad", qztest::ReadFile(fw::ProgramFolder() + "/ZAVAVOZ4.skv"), "main-road-zavavoz4.png",
      {.windowManager = true, .whenTracesShow = true}, voza);
  if (road.rc == 77) GTEST_SKIP() << "no window manager (openbox) could be started";
  if (!road.ran)
    GTEST_SKIP() << "no X server could be started (exit " << road.rc << "): " << road.log;
  ASSERT_EQ(road.rc, 0) << road.log;

  // Voltage, Speed (RPM), Pressure; Torque and Counter (CAN), Slot 5 (FlexRay): 6 s at
  // 1 ms.
  mainroad::ExpectReceivedAsStored(road, "zavavoz4.kdt", "ZAVaVoz4", 6, 6000);
  // A channel of zeros only would not show that the right values arrived.
  CDataFile file;
  ASSERT_TRUE(file.Open(fw::Utf8ToCp1252(road.dir + "/zavavoz4.kdt"), 0)) << file.GetLastError();
  for (int c = 0; c < file.GetChannelCount(); ++c) {
    const std::vector<double> stored = mainroad::FileSamples(file, c);
    EXPECT_TRUE(std::any_of(stored.begin(), stored.end(), [](double v) { return v != 0.0; }))
        << file.GetChannelMnr(c);
  }

  // The picture (screens/main-road-zavavoz4.png): traces in the line recorder's diagrams.
  const QImage img(QString::fromStdString(road.png));
  ASSERT_FALSE(img.isNull());
  EXPECT_GE(mainroad::NonGreyPixels(img, 800, 100, 1500, 600), 300) << "no traces\n" << road.log;
}
