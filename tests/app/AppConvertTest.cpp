// The data conversion command (32872) of a configuration: offered while idle, the chosen
// files converted with the options of dialog 215, the files that failed or stopped early
// listed in one message at the end.
#include <fstream>
#include <algorithm>

#include "AppTest.h"
#include "Card.h"
#include "CommonDialogs.h"
#include "Dialog.h"
#include "DlgRecordingOptions.h"
#include "KdtFixture.h"
#include "MainFrame.h"
#include "TestWorld.h"
#include "TolvarApp.h"
#include "TolvarDialogIds.h"
#include "TolvarDoc.h"
#include "TolvarIds.h"

namespace apptest {
namespace {

class Convert : public Recorder {
protected:
  void SetUp() override {
    Recorder::SetUp();
    ASSERT_TRUE(qztest::ConfigureTestPlugin(true));
    ASSERT_TRUE(StartApp({MakeConfiguration("run", 600.0)}));
    ASSERT_NE(Card(), nullptr);
  }
  void TearDown() override {
    if (Card() && Card()->IsRunning()) {
      ActiveDoc()->OnStopMeasurement();
      WaitForRunning(false);
    }
    Recorder::TearDown();
  }
  // One real channel "Kraft" in N of 1 ms: sample i is i / 4.
  std::string Recorded(const std::string& name, std::int64_t frames) {
    kdt::Recording rec;
    rec.org = kdt::Org::Linear;
    rec.fileCode = 7;
    kdt::Channel c;
    c.name = "Kraft";
    c.unit = "N";
    c.code = 7;
    c.frames = frames;
    rec.channels.push_back(c);
    rec.raw = [](int, std::int64_t i) { return static_cast<double>(i) / 4; };
    const std::string path = dir + "/" + name;
    EXPECT_TRUE(kdt::WriteKdt(path, rec));
    return path;
  }
};

TEST_F(Convert, ChosenFilesConvertWithTheDialogsOptionsAndFailuresAreListed) {
  EXPECT_TRUE(Frame()->QueryCommandEnabled(ID_DATA_CONVERSION, true));
  const std::string a = Recorded("a.kdt", 3);
  const std::string big = Recorded("big.kdt", 300000);
  const std::string missing = dir + "/missing.kdt";
  dialogs.ChooseFiles({a, missing, big});
  qztest::OnNextModalDialog([](fw::Dialog& d) {
    auto& dlg = dynamic_cast<CDlgExportAscii&>(d);
    dlg.m_bNamen = dlg.m_bEinheit = dlg.m_bXSpalte = 1;
    dlg.m_nExp = 1;  // fixed
    dlg.m_nBreite = 6;
    dlg.m_nNachKomma = 2;
    dlg.m_nDezPkt = 1;
    dlg.m_strSpaltentrenner = ",";
    dlg.UpdateData(false);
    dlg.OnOK();
  });
  Frame()->SendCommand(ID_DATA_CONVERSION);
  ASSERT_EQ(dialogs.FileDialogs().size(), 1u);
  const fw::FileDialogCall call = dialogs.FileDialogs()[0];
  EXPECT_TRUE(call.open);
  EXPECT_EQ(call.defExt, "kdt");
  EXPECT_EQ(call.filter, "Tolvar Format(*.kdt)|*.kdt||");
  EXPECT_TRUE(call.flags & fw::OFN_ALLOWMULTISELECT);
  EXPECT_EQ(qztest::ReadFile(dir + "/a.xls"),
            "\"X\",\"Kraft/N\"\r\n"
            "  0,00,  0,00\r\n"
            "  0,00,  0,25\r\n"
            "  0,00,  0,50\r\n");
  const std::string bigText = qztest::ReadFile(dir + "/big.xls");
  EXPECT_EQ(std::count(bigText.begin(), bigText.end(), '\n'), 300001);
  // One message at the end names the file that could not be opened, none other.
  ASSERT_EQ(dialogs.MessageBoxCount(), 1u);
  const std::string text = dialogs.LastText();
  EXPECT_NE(text.find(missing), std::string::npos) << text;
  EXPECT_EQ(text.find(a), std::string::npos) << text;
  // The options stay in the profile for the next conversion.
  EXPECT_EQ(app->GetProfileInt(CDlgExportAscii::kSection, "Breite", -1), 6);
}

TEST_F(Convert, CancelledDialogsConvertNothingAndAMeasurementDisablesTheCommand) {
  const std::string a = Recorded("a.kdt", 3);
  dialogs.ChooseFiles({a});
  qztest::OnNextModalDialog([](fw::Dialog& d) { d.OnCancel(); });
  Frame()->SendCommand(ID_DATA_CONVERSION);
  EXPECT_FALSE(std::ifstream(dir + "/a.xls").good());
  EXPECT_EQ(dialogs.MessageBoxCount(), 0u);

  ActiveDoc()->OnStartMeasurement();
  ASSERT_TRUE(WaitForRunning(true)) << dialogs.LastText();
  EXPECT_FALSE(Frame()->QueryCommandEnabled(ID_DATA_CONVERSION, true));
}

}  // namespace
}  // namespace apptest
