/*
 * Checks the text form of a channel record and the rules for its fields. One record with its
 * stored fields filled is written through an archive and compared byte for byte with a golden
 * file, then read back and written again, also under a German locale. Further tests feed hand-made
 * text to the loader, compare a reset record with a fresh one, and pin the CAN format codes and
 * the header lines. Serialize works in both directions: an archive built empty collects text, one
 * built from text supplies it.
 */
#include <gtest/gtest.h>

#include "ChanDef.h"
#include "GermanLocale.h"
#include "TextArchive.h"
#include "TestWorld.h"

namespace {

std::string Golden() { return qztest::ReadFile(QZ_CORE_DATA "/chandef_full.txt"); }

// Every stored field set to the values of the golden file.
CChanDef FullRecord() {
  CChanDef c;
  c.bEin = true;
  c.strMnr = "12.01";
  c.strName = "Vorlauf K\xE4lte";
  // A hex escape takes in every hex digit that follows, and C is one, so "\xB0C" would be a single
  // oversized character. Splitting the literal ends the escape after B0; the sensor name needs the
  // same before its A.
  c.strUnit =
      "\xB0"
      "C";
  c.strPol = "+";
  c.strVon = "-40";
  c.strBis = "150";
  c.strVonUe = "-10";
  c.strBisUe = "10";
  c.strStartBit = "2";
  c.strStopBit = "5";
  c.strZMode = "Frequenz";
  c.strZaehne = "60";
  c.strVTBSAdr = "1A2";
  c.strVTBSTyp = "signed short";
  c.strVTBSFaktor = "0.5";
  c.strVTBSOffset = "-3";
  c.bSubClk = true;
  c.strAmplifier = "+-20V";
  c.strCANId = "0x1F3";
  c.strCANStartBit = "8";
  c.strCANWortLaenge = "12";
  c.strCANDatenBytes = "6";
  c.strCANFormat = "Unsigned Motorola";
  c.strCANByteOrder = "Big Endian";
  c.strCAN11Bit = "29";
  c.strCANFaktor = "0.25";
  c.strCANOffset = "-100";
  c.strCANVon = "-100";
  c.strCANBis = "900";
  c.strSensor =
      "PT100 \xAB"
      "A\xBB";
  c.strSensorSn = "SN-0042";
  c.strCalDate = "2024-03-01";
  c.strVOZASens = "2.5";
  c.strVOZANennwert = "1000";
  c.strVOZABridge = "Full";
  c.strVOZASupply = "5V";
  c.strVOZAActiv = "1";
  c.strVOZABereich = "10V";
  c.strVOZAInputMode = "DIFF";
  c.strVOZACoupling = "DC";
  c.strVOZATerm = "120";
  c.strVOZAInputType = "Bridge";
  c.strVOZAFilter = "1kHz";
  c.strLabel = "Kan\xE4l 1";
  c.dVOZAZLevel = 0.125;
  c.nVOZAZHoldoff = 25;
  c.nVOZAZAccuray = 3;
  c.strVOZAMIC6Power = "On";
  c.strVOZAMIC6Pol = "Neg";
  c.strClkDiv = "1:4";
  c.strICInterpol = "4";
  c.strICNull = "Index";
  c.strICIncrement = "0.01";
  c.strBaseCycle = "2";
  c.strCycleRep = "16";
  return c;
}

// The record is taken by non-const reference because Serialize also loads, and so may change it.
std::string Store(CChanDef& c) {
  StringArchive ar;
  c.Serialize(ar);
  return ar.Text();
}

}  // namespace

TEST(ChanDef, GoldenRoundTripBytesExact) {
  // Stops here when the golden file reads as empty, before a comparison of the whole record fails
  // with a less helpful message.
  ASSERT_FALSE(Golden().empty());
  CChanDef full = FullRecord();
  EXPECT_EQ(Store(full), Golden());

  CChanDef loaded;
  StringArchive in(Golden());
  loaded.Serialize(in);
  // Storing the loaded record again covers every field at once: one lost or changed on loading
  // would alter the text.
  EXPECT_EQ(Store(loaded), Golden());
  EXPECT_EQ(loaded.strUnit,
            "\xB0"
            "C");
  EXPECT_DOUBLE_EQ(loaded.dVOZAZLevel, 0.125);
}

TEST(ChanDef, GoldenUnderGermanLocale) {
  qztest::GermanLocale german;
  if (!german.Active()) GTEST_SKIP() << "no German locale can be made here";
  CChanDef full = FullRecord();
  EXPECT_EQ(Store(full), Golden());
  CChanDef loaded;
  StringArchive in(Golden());
  loaded.Serialize(in);
  // With a decimal comma in force, a locale-dependent parser would stop at the point of "0.125"
  // and return 0.
  EXPECT_DOUBLE_EQ(loaded.dVOZAZLevel, 0.125);
}

TEST(ChanDef, LoadSkipsUnknownLinesKeepsMissingKeysStopsAtEnd) {
  CChanDef c;
  c.strCalDate = "2020-01-01";
  c.strName = "old";
  // The text mixes both kinds of line end and puts an unknown key between known ones. Presetting
  // the name and the calibration date tells a replaced field from one that was left alone.
  StringArchive in(
      "Name:neu\r\n"
      "Unknown:1\n"
      "VonUe:0\n"
      "Ein:7\n"
      "Mnr:5\x0d\x0aInjected:1\n"
      "End:\n"
      "Name:after end\n");
  c.Serialize(in);
  EXPECT_EQ(c.strName, "neu");
  EXPECT_EQ(c.strCalDate, "2020-01-01");  // not in the text: kept
  EXPECT_EQ(c.strVonUe, "0");
  EXPECT_EQ(c.strVon, "");  // VonUe does not touch Von
  EXPECT_TRUE(c.bEin);
  EXPECT_EQ(c.strMnr, "5");
  std::string rest;
  // Loading consumes the End line and nothing beyond it, so whatever follows in the same archive
  // remains for the next reader.
  ASSERT_TRUE(in.ReadString(rest));
  EXPECT_EQ(rest, "Name:after end");
}

TEST(ChanDef, StoredValuesNeverInjectLines) {
  CChanDef c;
  // Line breaks are dropped on storing, which leaves the rest as harmless text in one value. Were
  // they kept, loading would take "Ein:1" for a field of its own and switch the channel on.
  c.strName = "evil\nEin:1\rEnd:";
  std::string text = Store(c);
  CChanDef back;
  StringArchive in(text);
  back.Serialize(in);
  EXPECT_FALSE(back.bEin);
  EXPECT_EQ(back.strName, "evilEin:1End:");
  EXPECT_EQ(back.strCANFormat, "Signed Intel");  // the whole record was read
}

TEST(ChanDef, DefaultsResetAndCopy) {
  CChanDef c;
  EXPECT_EQ(c.strCANFormat, "Signed Intel");
  EXPECT_EQ(c.nIndex, -1);
  EXPECT_EQ(c.strClkDiv, "1:1");
  EXPECT_EQ(c.nVOZAZHoldoff, 10);
  EXPECT_TRUE(c.bWorkFlag);

  CChanDef full = FullRecord();
  full.nIndex = 17;
  full.nKind = 2;
  full.nWorkB = 9;
  full.strWork1 = "w";
  // A reset record is not the same as a new one. The channel number, kind and levels are cleared
  // and the CAN format returns to its default, while the calibration date, byte order, amplifier,
  // strWork1 and nIndex survive.
  full.Reset();
  EXPECT_FALSE(full.bEin);
  EXPECT_EQ(full.strMnr, "");
  EXPECT_EQ(full.strCANFormat, "Signed Intel");
  EXPECT_EQ(full.strCalDate, "2024-03-01");  // kept
  EXPECT_EQ(full.strCANByteOrder, "Big Endian");
  EXPECT_EQ(full.strVOZABereich, "10V");
  EXPECT_EQ(full.strAmplifier, "+-20V");
  EXPECT_EQ(full.strWork1, "w");
  EXPECT_EQ(full.nIndex, 17);
  EXPECT_EQ(full.nKind, 0);
  EXPECT_EQ(full.nWorkB, 0);
  EXPECT_DOUBLE_EQ(full.dVOZAZLevel, 0.0);

  CChanDef a = FullRecord();
  a.nWorkD = 4;
  CChanDef b;
  b = a;
  EXPECT_EQ(Store(b), Golden());
  // Assignment carries the working field along, although the stored text still equals the golden
  // file and so does not contain it.
  EXPECT_EQ(b.nWorkD, 4);
}

TEST(ChanDef, CanFormatCodesAndNames) {
  // The plain names carry their byte order: Motorola adds 2 to the integer codes and signed adds
  // 1, so "Signed Motorola" is 3. The A_ integer names take it from the second field, where "Big
  // Endian" selects Motorola; A_INT16 with the word "Motorola" yields 0.
  struct Case {
    const char* format;
    const char* order;
    int code;
  } cases[] = {
      {"Unsigned Intel", "", 0},        {"Signed Intel", "", 1},
      {"Unsigned Motorola", "", 2},     {"Signed Motorola", "", 3},
      {"Real32 Intel", "", 10},         {"Real64 Motorola", "", 13},
      {"A_INT16", "Big Endian", 3},     {"A_UINT8", "Big Endian", 2},
      {"A_INT16", "Motorola", 0},       {"A_INT32", "Little Endian", 1},
      {"A_UINT32", "Little Endian", 0}, {"A_FLOAT32", "Big Endian", 0},
  };
  for (const Case& c : cases) {
    CChanDef d;
    d.strCANFormat = c.format;
    d.strCANByteOrder = c.order;
    EXPECT_EQ(d.GetCANFormatCode(), c.code) << c.format << " " << c.order;
  }
  for (int code : {0, 1, 2, 3, 10, 11, 12, 13}) {
    CChanDef d;
    d.strCANFormat = CChanDef::GetCANFormatName(code);
    EXPECT_EQ(d.GetCANFormatCode(), code);
  }
  std::string error;
  // A number without a format gives an empty name; the error text is optional, as the loop above
  // calls without it.
  EXPECT_EQ(CChanDef::GetCANFormatName(5, &error), "");
  EXPECT_EQ(error, "CAN-Formatangabe ung\xFCltig");
}

TEST(ChanDef, HeaderLines) {
  CChanDef c = FullRecord();
  EXPECT_EQ(c.GetHeaderLines(),
            "$W38SensorName:PT100 \xAB"
            "A\xBB\r\n$W38SensorSerialno:SN-0042\r\n");
  // The CAN fields were filled before as well, but only kind 2 brings their lines out, ahead of
  // the sensor lines.
  c.nKind = 2;
  EXPECT_EQ(c.GetHeaderLines(),
            "$W38CANIdent:0x1F3\r\n"
            "$W38CANWortl\xE4nge:12\r\n"
            "$W38CANStartBit:8\r\n"
            "$W38CANFaktor:0.25\r\n"
            "$W38CANOffset:-100\r\n"
            "$W38CANDlc:6\r\n"
            "$W38CANFormat:Unsigned Motorola\r\n"
            "$W38SensorName:PT100 \xAB"
            "A\xBB\r\n"
            "$W38SensorSerialno:SN-0042\r\n");
}
