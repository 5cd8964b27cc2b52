// Channel texts dropped on the ZAVaVoz 4 table: measuring points, a sensor table and a
// channel's sensor, CAN and FlexRay signals; what they write, where they stop and what
// they refuse.
#include <gtest/gtest.h>

#include "CardStrings.h"
#include "GridTable.h"
#include "RecorderGlobals.h"
#include "VozaFixture.h"
#include "ZavaVoz4Ids.h"

namespace {

using vozatest::Configure;

class VozaImport : public vozatest::VozaFixture {
protected:
  void SetUp() override {
    VozaFixture::SetUp();
    card = MakeCard();
    g_bImportCANName = false;
  }
  void Build(const std::vector<std::string>& types, bool sensor = false) {
    card->ClearChannels();
    card->m_bSensorMode = sensor;
    Configure(*card, types);
  }
  CChanDef& Record(int c) { return *card->GetChanDef(c); }
  int Rows(int section) { return card->GetBlock(section)->GetRowCount(); }
  int Told(int id) {
    int n = 0;
    for (const CCardMessage& m : told.All()) n += m.text == CardString(id);
    return n;
  }

  std::unique_ptr<CCardVOZA> card;
};

TEST_F(VozaImport, MeasuringPointsFromTheFirstMnrToTheTablesEnd) {
  Build({"DIC6B"}, true);
  Record(1).strName = "kept";
  // What comes before the first "Mnr:" belongs to no channel; CR, LF and zero bytes go.
  const std::string text = std::string("MSL:\tName:lost\tMnr:12\tName:Te\rmp\tEinheit:degC\t") +
                           "Pol:+\tBereichSollVon:\tBereichSollBis: 50\tMnr:13\tName:Pr" +
                           std::string(1, '\0') + "ess\r\n";
  card->InsertChannelText(text, 2);
  EXPECT_EQ(Record(1).strName, "kept");
  EXPECT_EQ(Record(2).strMnr, "12");
  EXPECT_EQ(Record(2).strName, "Temp");
  EXPECT_EQ(Record(2).strUnit, "degC");
  EXPECT_EQ(Record(2).strCANVon, "-50");
  EXPECT_EQ(Record(2).strCANBis, "50");
  EXPECT_EQ(Record(2).strLabel, "12");
  EXPECT_EQ(Record(3).strMnr, "13");
  EXPECT_EQ(Record(3).strName, "Press");

  // Eight points onto the last three channels: three are taken, the rest is not.
  std::string eight = "MSL:";
  for (int k = 0; k < 8; ++k) eight += FormatC("\tMnr:%d\tName:P%d", 40 + k, k);
  card->InsertChannelText(eight, 3);
  EXPECT_EQ(Record(5).strName, "P2");
  EXPECT_EQ(Record(6).strName, "");  // past the table
}

TEST_F(VozaImport, SensorTableAndSensorItems) {
  Build({"DIC6B", "CHG6"}, true);
  // Line 0 fits its module; line 1 is a charge sensor on a voltage channel (told, taken) and
  // short: its missing fields are empty.
  const std::string table =
      "SEN:zavavoz2\tSpannung\tS1\t-\tSN1\t1.1.2090\t2\t100\tbar\t0.5\t\t\t\t\tDC\tSingle\tNo "
      "Filter\n"
      "\tLadung\tS2\t-\tSN2\r\n";
  Record(1).strVOZACoupling = "AC";
  card->InsertChannelText(table, 0);
  EXPECT_EQ(Record(0).strSensor, "S1");
  EXPECT_EQ(Record(0).strSensorSn, "SN1");
  EXPECT_EQ(Record(0).strVonUe, "0.5");
  EXPECT_EQ(Record(0).strBisUe, "2.5");
  EXPECT_EQ(Record(0).strVon, "0");
  EXPECT_EQ(Record(0).strBis, "100");
  EXPECT_EQ(Record(0).strUnit, "bar");
  EXPECT_EQ(Record(0).strVOZACoupling, "DC");
  EXPECT_EQ(Record(1).strSensor, "S2");
  EXPECT_EQ(Record(1).strSensorSn, "SN2");
  EXPECT_EQ(Record(1).strVOZACoupling, "");
  EXPECT_EQ(Told(IDS_VOZA_SENSOR_MISMATCH), 1);

  // A channel's sensor: signal and offset in millivolts.
  card->InsertChannelText(
      "SEN:\tTyp:PT\tSeriennr:7\tSensorSignal:2\tSensorOffset:0.5\t"
      "SensorNennwert:100\tEinheit:bar",
      6);
  EXPECT_EQ(Record(6).strSensor, "PT");
  EXPECT_EQ(Record(6).strVonUe, "0.0005");
  EXPECT_EQ(Record(6).strBisUe, "0.0025");
  EXPECT_EQ(Record(6).strVon, "0");
  EXPECT_EQ(Record(6).strBis, "100");
  EXPECT_EQ(Record(6).strUnit, "bar");
  EXPECT_TRUE(card->IsChannelChanged(6));
}

TEST_F(VozaImport, CanSignalsFillOverwriteOrInsert) {
  Build({"CAN"});
  const std::string speed =
      "CAN:\tTyp:7_Speed\tEinheit:km/h\tCanID:256\tCANStartBit:0\tCANWortLaenge:8\t"
      "CANDatenBytes:8\tCANFormat:Unsigned Intel\tCANFaktor:0.5\tCANOffset:10";
  struct Case {
    const char* what;
    const char* mnr;
    const char* id;
    int answer;  // -1 not asked, 0 no (insert), 1 yes (overwrite)
    const char* name;
    const char* unit;
    int rows;  // of the port afterwards
  };
  const Case cases[] = {
      {"fill: a measuring point without identifier", "5", "", -1, "kept", "V", 1},
      {"overwrite", "5", "100", 1, "Speed", "km/h", 2},
      {"insert before an identifier", "5", "100", 0, "Speed", "km/h", 3},
      {"insert on an empty row", "", "", -1, "Speed", "km/h", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Build({"CAN"});
    Record(0).strMnr = c.mnr;
    Record(0).strCANId = c.id;
    Record(0).strName = "kept";
    Record(0).strUnit = "V";
    if (!std::string(c.id).empty()) {
      card->AddEmptySignalRows(0);
      card->RebuildChannelTable();
    }
    if (c.answer >= 0) told.AnswerNext(c.answer == 1);
    told.Clear();
    card->InsertChannelText(speed, 0);
    EXPECT_EQ(told.Count(), c.answer >= 0 ? 1u : 0u);
    EXPECT_EQ(Record(0).strName, c.name);
    EXPECT_EQ(Record(0).strUnit, c.unit);
    EXPECT_EQ(Record(0).strCANId, "256");
    EXPECT_EQ(Record(0).strMnr, "256");  // from the identifier
    EXPECT_EQ(Record(0).strCANVon, "10");
    EXPECT_EQ(Record(0).strCANBis, "138");
    EXPECT_EQ(Rows(0), c.rows);
    if (c.answer == 0) {
      EXPECT_EQ(Record(1).strCANId, "100");  // moved down
    }
  }
}

TEST_F(VozaImport, BusTextsOnTheWrongPortAndThe128thRow) {
  Build({"DIC6B", "CAN4F"});
  const int can = 6, flexRay = 6 + 4;  // first rows of CAN port 1 and FlexRay port 1
  // FlexRay signals onto a CAN port, CAN signals onto an amplifier: told once, nothing written.
  card->InsertChannelText("FIBEX:\tTyp:A\tCanID:3\tFIBEX:\tTyp:B", can);
  EXPECT_EQ(Told(IDS_VOZA_FIBEX_MISMATCH), 1);
  EXPECT_EQ(Record(can).strName, "");
  card->InsertChannelText("CAN:\tTyp:A\tCanID:3", 0);
  EXPECT_EQ(Told(IDS_VOZA_CAN_MISMATCH), 1);
  EXPECT_EQ(Record(0).strCANId, "");
  // FlexRay signals onto a FlexRay port get rows of their own.
  card->InsertChannelText("FIBEX:\tTyp:A\tCanID:3\tFBXBaseCycle:1\tFIBEX:\tTyp:B\tCanID:4",
                          flexRay);
  EXPECT_EQ(Rows(5), 3);
  EXPECT_EQ(Record(flexRay).strName, "A");
  EXPECT_EQ(Record(flexRay).strBaseCycle, "1");
  EXPECT_EQ(Record(flexRay + 1).strName, "B");
  EXPECT_EQ(Record(flexRay + 1).strMnr, "4");

  // 130 CAN signals onto an empty port: it ends with the port's 128th row.
  Build({"CAN"});
  std::string many;
  for (int k = 0; k < 130; ++k) many += FormatC("CAN:\tTyp:S%d\tCanID:%d\t", k, 1000 + k);
  card->InsertChannelText(many, 0);
  EXPECT_EQ(Rows(0), CCardVOZA::kMaxPortSignals);
  EXPECT_EQ(Record(126).strName, "S126");
  EXPECT_EQ(Record(127).strCANId, "");
  EXPECT_EQ(Rows(1), 1);
  EXPECT_EQ(Record(128).strCANId, "");  // port 2 untouched
}

}  // namespace
