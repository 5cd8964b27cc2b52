// The CAN card's ".dbc" exports: the messages of a Mini-Module, the free table through the
// base's export, and the refusals.
#include <gtest/gtest.h>

#include "BusTestSupport.h"
#include "CardMessages.h"
#include "QtTestSupport.h"
#include "Resources.h"
#include "TestWorld.h"
#include "TextUtil.h"
#include "TolvarCanIds.h"

namespace {

using bustest::CardWith;
using bustest::Module;

const std::string kHead = "NS_ :\r\n\r\nBS_:\r\n\r\nBU_:\r\n\r\n";

TEST(CanExport, MiniModulesAsDbcFiles) {
  qztest::DialogRecorder boxes;
  qztest::CardMessages told;
  const std::string dir = qztest::MakeTempDir("dbc");

  // A Thermo-Scan MiniModul at 1536, Motorola and signed: two messages of four words.
  auto card = CardWith({Module(CCANModul::kThermoScanMini, 7, 1536)});
  CCANModul& thermo = card->Modules[0];
  thermo.Format = 3;
  for (int k = 0; k < 8; ++k) {
    CChanDef& d = *card->GetChanDef(thermo.FirstChannel + k);
    d.strName = FormatC("Temp %d", k);
    d.strMnr = k == 0 ? "12" : "";
    d.strUnit =
        "\xB0"
        "C";
    d.strCANFaktor = "0,1";
    d.strCANOffset = "0";
    d.strCANVon = "-50";
    d.strCANBis = "1k";
  }
  card->GetChanDef(thermo.FirstChannel + 4)->strMnr = "40";
  std::string expected = kHead + "BO_ 1536 QZ0_QZ1_QZ2_QZ3: 8 QZ__XXX\r\n";
  for (int k = 0; k < 4; ++k)
    expected += FormatC(
        " SG_ %s : %d|16@0- (0.1,0) [-50|1000] \"\xB0"
        "C\" QZ__XXX\r\n",
        k == 0 ? "_12_Temp_0" : FormatC("Temp_%d", k).c_str(), 16 * k + 7);
  expected += "BO_ 1537 QZ4_QZ5_QZ6_QZ7: 8 QZ__XXX\r\n";
  for (int k = 4; k < 8; ++k)  // the second message's names leave the number out
    expected += FormatC(
        " SG_ Temp_%d : %d|16@0- (0.1,0) [-50|1000] \"\xB0"
        "C\" QZ__XXX\r\n",
        k, 16 * (k - 4) + 7);
  EXPECT_EQ(card->DbcText(0), expected);
  const std::string file = dir + "/thermo.dbc";
  boxes.ChooseFiles({file});
  card->ExportDbc(0);
  ASSERT_EQ(boxes.FileDialogs().size(), 1u);
  EXPECT_EQ(boxes.FileDialogs()[0].filter, "CAN dbc (*.dbc)|*.dbc||");
  EXPECT_EQ(qztest::ReadFile(file), expected);

  // Intel, unsigned (a hand-edited Format 0): byte order and sign by the format's bits.
  thermo.Format = 0;
  EXPECT_NE(card->DbcText(0).find(" SG_ Temp_1 : 16|16@1+ "), std::string::npos);

  // An AD-Scan MiniModul of four channels: one message.
  auto ad = CardWith({Module(CCANModul::kADScanMini, 9, 0x600, 4)});
  const std::string text = ad->DbcText(0);
  EXPECT_EQ(text.rfind(kHead + "BO_ 1536 QZ0_QZ1_QZ2_QZ3: 8 QZ__XXX\r\n", 0), 0u) << text;
  EXPECT_EQ(text.find("BO_", kHead.size() + 3), std::string::npos);
  EXPECT_NE(text.find(" : 48|16@1- "), std::string::npos) << text;

  // A DUAL-Scan: message 4072 and no dialog.
  boxes.Clear();
  auto dual = CardWith({Module(CCANModul::kDualScan, 3, 768)});
  dual->ExportDbc(0);
  EXPECT_TRUE(boxes.FileDialogs().empty());
  ASSERT_EQ(told.Count(), 1u);
  EXPECT_EQ(told.LastText(), fw::LoadString(IDS_CAN_EXPORT_MINI_ONLY));

  // A path that cannot be written: the system's reason.
  told.Clear();
  boxes.ChooseFiles({dir + "/missing/thermo.dbc"});
  card->ExportDbc(0);
  ASSERT_EQ(told.Count(), 1u);
  EXPECT_NE(told.LastText().find("No such file or directory"), std::string::npos)
      << told.LastText();
}

TEST(CanExport, TheFreeTableThroughTheBaseFromItsFirstChannel) {
  qztest::DialogRecorder boxes;
  qztest::CardMessages told;
  auto card = CardWith({Module(CCANModul::kADScanMini, 9, 0x600, 4)}, true);
  const int first = card->Modules[1].FirstChannel;
  ASSERT_EQ(first, 4);
  CChanDef& d = *card->GetChanDef(first + 2);
  d.strCANId = "0x1A0";
  d.strName = "speed";
  d.strCANFormat = "Signed Intel";
  d.strCANStartBit = "0";
  d.strCANWortLaenge = "16";
  const std::string file = qztest::MakeTempDir("dbc") + "/free.dbc";
  boxes.ChooseFiles({file});
  card->ExportCanDatabase(0);
  const std::string text = qztest::ReadFile(file);
  EXPECT_NE(text.find(FormatC("BO_ 416 QZ%d: ", first + 2)), std::string::npos) << text;
  EXPECT_EQ(text.find("BO_ 1536"), std::string::npos) << "the module's rows are not the table's";
  EXPECT_EQ(told.Count(), 0u) << told.LastText();
}

}  // namespace
