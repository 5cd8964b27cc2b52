// The ZAVaVoz 4 card's channel preparation over the real stand-in: the checks of the table
// against the modules, the frame layout (amplifier words, CAN, FlexRay, GPS), the
// conversions, the sensor conversion, the output block and the publication's ranges.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "Clock.h"
#include "DataFile.h"
#include "RecorderGlobals.h"
#include "Resources.h"
#include "VozaFixture.h"

namespace {

using vozatest::Configure;

// Fills a card's modules and channel table in memory, runs PrepareChannels and compares what comes
// out: error and warning lists, the acquisition description in the global g_Acq, plug-in records,
// bus descriptors and the output block. A test names its modules first, since that fixes the row
// numbers, then switches rows on and calls Prepare. g_Acq and g_bVideoRecording outlive a card, so
// destroying the card has to put the defaults of g_Acq back. The derived fixture takes its scan
// indexes from a real scan and goes on to ProgramModules, whose calls are read from the plug-in's
// log.
class VozaPrepare : public vozatest::VozaFixture {
protected:
  void SetUp() override {
    VozaFixture::SetUp();
    fw::SetUiLanguage(fw::Language::English);
    card = MakeCard();
    card->MessPath = dir;
    card->MessDatei = "prep";
    card->Messdauer = 1.0;
  }
  void TearDown() override {
    card.reset();
    // Left set, this global would make the next test's preparation ask for a video clock channel.
    g_bVideoRecording = false;
    VozaFixture::TearDown();
  }

public:
  // The modules, every one found by the scan, with every capability.
  void Modules(const std::vector<std::string>& types) {
    Configure(*card, types);
    int i = 0;
    for (CVOZAModul& m : card->Modules()) {
      // GPS is not a scanned module, so it takes no scan index and the others stay numbered
      // without a gap.
      if (m.GetType() == VOZA_GPS) continue;
      m.m_nScanIndex = i++;
      m.m_bAC = m.OptDC = m.m_bHighPass = m.m_bLowPass = 1;
    }
  }
  // Rows count through all modules in order: behind a DIC6B with its 6 rows the next module starts
  // at row 6. The row must exist, as the pointer is dereferenced unchecked.
  CChanDef& Ch(int c) { return *card->GetChanDef(c); }
  CChanDef& On(int c) {
    Ch(c).bEin = true;
    return Ch(c);
  }
  // With start false this is a mere check, which an empty table passes. The channel count is
  // dropped here; tests that need it read g_Acq.nAcqChannels.
  bool Prepare(bool start = true) {
    int count = 0;
    message.clear();
    return card->PrepareChannels(count, message, start);
  }
  // Compares beginnings, so a test can leave out the tail of a long message. A line starts with
  // the table row and the acquisition index, as in "6,1,Error:".
  bool HasError(const std::string& head) const {
    for (const std::string& e : card->m_ErrorList)
      if (e.rfind(head, 0) == 0) return true;
    return false;
  }
  std::string Errors() const {
    std::string all;
    for (const std::string& e : card->m_ErrorList) all += e + "\n";
    return all;
  }

  std::unique_ptr<CCardVOZA> card;
  std::string message;
};

TEST_F(VozaPrepare, TableChecksCollectEveryProblemWithChannelAndAcquisitionIndex) {
  struct Case {
    const char* what;
    std::function<void(VozaPrepare&)> set;
    std::vector<std::string> errors;  // beginnings of the error lines, none: it passes
  };
  const std::vector<Case> cases = {
      {"rate above the module's",
       [](VozaPrepare& t) {
         t.Modules({"SGU9"});
         t.On(0);
         t.card->SetClock("50", "kHz", "", false, false);  // 20 us < SGU9's 40 us
       },
       {"0,0,Error:Samplerate ist zu hoch."}},
      {"a missing module still takes its index",
       [](VozaPrepare& t) {
         // Rows 0 to 5 belong to the first module, 6 to 11 to the second. Row 0 fails but still
         // uses up index 0, which is why the error of row 6 carries index 1.
         t.Modules({"DIC6B", "DIC6B"});
         t.card->Modules()[0].m_nScanIndex = -1;
         t.On(0);
         t.card->Modules()[1].OptDC = 0;
         t.On(6).strVOZACoupling = "DC";
       },
       {"0,0,Error:Modul doesn't exist.", "6,1,Error:DC Coupling is not supported"}},
      {"coupling and filters",
       [](VozaPrepare& t) {
         t.Modules({"DIC6B"});
         CVOZAModul& m = t.card->Modules()[0];
         // Four channels give five lines, because row 3 breaks two rules at once: the module has
         // no high-pass, and DC does not go with one.
         m.m_bAC = m.m_bHighPass = m.m_bLowPass = 0;
         t.On(0).strVOZACoupling = "AC";
         t.On(1).strVOZACoupling = "ICP";
         t.Ch(1).strVOZAFilter = "HP 22Hz";
         t.On(2).strVOZACoupling = "ICP";
         t.Ch(2).strVOZAFilter = "LP1 500Hz";
         t.On(3).strVOZACoupling = "DC";
         t.Ch(3).strVOZAFilter = "HP 22Hz";
       },
       {"0,0,Error:AC coupling is not supported", "1,1,Error:HP Filter is not supported",
        "2,2,Error:LP Filter is not supported", "3,3,Error:HP Filter is not supported",
        "3,3,Error:DC and HP filter together"}},
      {"RPM pair behind an odd module",
       [](VozaPrepare& t) {
         // The ANH101 takes one row, so rows 1 and 2 are places 0 and 1 of the DIC6B. Whether a
         // pair starts evenly is judged inside the module, not by the table row.
         t.Modules({"ANH101", "DIC6B"});
         t.On(1).strVOZAInputMode = "RPM";
         t.On(2).strVOZAInputMode = "RPM";
       },
       {}},
      {"RPM pair not starting at an even place",
       [](VozaPrepare& t) {
         t.Modules({"DIC6B"});
         t.On(1).strVOZAInputMode = "RPM";
         t.On(2).strVOZAInputMode = "RPM";
       },
       {"1,0,Error:Counter channel 1/2"}},
      {"three RPM channels",
       [](VozaPrepare& t) {
         t.Modules({"DIC6L"});
         // Rows 0 and 1 form a valid pair; row 4 is the third counter and has acquisition index 2.
         for (int c : {0, 1, 4}) t.On(c).strVOZAInputMode = "RPM";
       },
       {"4,2,Error:Not more than 2 counter channels."}},
      {"bus signal lengths and bytes",
       [](VozaPrepare& t) {
         t.Modules({"CAN"});
         for (int c = 0; c < 3; ++c) {
           CChanDef& d = t.On(c);
           d.strCANId = "0x100";
           d.strCANStartBit = "0";
           d.strCANWortLaenge = "16";
           d.strCANDatenBytes = "8";
         }
         // The rows were filled before this rebuild, and the errors expected below show that they
         // keep their settings through it.
         t.card->Modules()[0].nrofchan = 3;
         t.card->RebuildChannelTable();
         // A bus signal refused for its length takes no acquisition index: the error of row 1
         // carries index 0 as well. That differs from an amplifier channel on a missing module.
         t.Ch(0).strCANWortLaenge = "33";
         t.Ch(1).strCANStartBit = "56+1";  // 57 + 16 bits beyond 8 bytes
       },
       {"0,0,Error:The length \"33\"", "1,0,Error:Start bit and length"}},
      {"an amplifier channel past the table's 1024 records",
       [](VozaPrepare& t) {
         // 43 modules of 24 rows give 1032 rows. Row 1023 is the last with a record and takes
         // index 0, so row 1024 fails with index 1.
         t.Modules(std::vector<std::string>(43, "DIC24"));
         t.On(1023);
         t.On(1024);
       },
       {"1024,1,Error:The channel has no amplifier record"}},
      {"2048 words fill the frame, one word more does not fit",
       [](VozaPrepare& t) {
         // A 32-bit sample takes two words, so 1024 channels fill exactly 2048. The 8-bit CAN
         // signal needs one more and is refused at index 1024.
         t.card->b32Bit = true;
         std::vector<std::string> types(43, "DIC24");
         types.push_back("CAN");
         t.Modules(types);
         for (int c = 0; c < 1024; ++c) t.On(c);
         const int can = t.card->Modules()[43].m_nFirstChannel;
         ASSERT_EQ(can, 1032);
         CChanDef& d = t.On(can);
         d.strCANId = "0x100";
         d.strCANStartBit = "0";
         d.strCANWortLaenge = "8";
       },
       {"1032,1024,Error:Mehr als 2048 Worte"}},
      {"more than 256 CAN words",
       [](VozaPrepare& t) {
         t.Modules({"CAN4F"});
         CVOZAModul& m = t.card->Modules()[0];
         // Port 1 is filled with 128 signals of two words, which is exactly 256. The 129th signal
         // has to come from port 2, hence the single row there.
         m.nrofchan = 128;
         m.nrofchan13[0] = 1;
         m.nrofchan13[1] = m.nrofchan13[2] = m.nrofchan56[0] = m.nrofchan56[1] = 0;
         t.card->RebuildChannelTable();
         ASSERT_EQ(m.GetGroupCount(0), 128);  // row 128 is port 2's
         for (int c = 0; c < 129; ++c) {
           CChanDef& d = t.On(c);
           d.strCANId = "0x100";
           d.strCANStartBit = "0";
           d.strCANWortLaenge = "17";  // two words each
         }
       },
       {"128,128,Error:Mehr als 256 CAN-Worte"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh card for each case, so that no error line or module setting carries over. Cases that
    // set no clock run on the interval the new card has.
    card = MakeCard();
    card->MessPath = dir;
    card->Messdauer = 1.0;
    c.set(*this);
    const bool ok = Prepare();
    EXPECT_EQ(ok, c.errors.empty()) << message << Errors();
    // The number of lines is compared too, so an additional, unexpected error fails the case.
    EXPECT_EQ(card->m_ErrorList.size(), c.errors.size()) << Errors();
    for (const std::string& e : c.errors) EXPECT_TRUE(HasError(e)) << e << "\n" << Errors();
  }
}

TEST_F(VozaPrepare, TheIntervalIsAtMostTwoMillisecondsAndRoundedToTensOfHertz) {
  Modules({"DIC6B"});
  On(0);
  // The limit itself is allowed: 0.002 s is 500 Hz. The 0.0021 s further down is just past it.
  card->SetClock("0.002", "sec", "", false, false);
  EXPECT_TRUE(Prepare()) << message;
  EXPECT_DOUBLE_EQ(card->GetSampleInterval(), 0.002);
  card->SetClock("0.0021", "sec", "", false, false);
  EXPECT_FALSE(Prepare());
  EXPECT_EQ(message, "Clkrate must be greater as 500 Hz");
  // 1234 Hz is rounded to 1230 Hz, and the interval is worked out from the rounded rate.
  card->SetClock("1234", "Hz", "", false, false);
  EXPECT_TRUE(Prepare()) << message;
  EXPECT_DOUBLE_EQ(card->GetSampleInterval(), 1.0 / 1230.0);
  // An interval not above 0 is refused before the rounding divides by it.
  for (const char* rate : {"0", "-0.001"}) {
    card->SetClock(rate, "sec", "", false, false);
    EXPECT_FALSE(Prepare()) << rate;
    EXPECT_EQ(message, "Please define a clockrate.") << rate;
  }
  // The counter gains take the interval the recorder runs at.
  On(1).strVOZAInputMode = "RPM";
  // Row 0 joins row 1 so that the counters form a pair starting at an even place.
  Ch(0).strVOZAInputMode = "RPM";
  card->SetClock("1234", "Hz", "", false, false);
  ASSERT_TRUE(Prepare()) << message << Errors();
  // 960 * 1230 = 1180800. Taking the rate as typed would give 960 * 1234 = 1184640 and a speed
  // that is slightly off.
  EXPECT_DOUBLE_EQ(g_Acq.Chan[0].Gain, 960.0 / (1.0 / 1230.0));

  // Nothing on: "No channels defined." for a start, a check passes.
  Ch(0).bEin = Ch(1).bEin = false;
  EXPECT_FALSE(Prepare(true));
  EXPECT_EQ(message, "No channels defined.");
  EXPECT_TRUE(Prepare(false)) << message;

  // Started without a programming, the recorder delivers no frame: the measurement ends
  // on the plug-in's failure and the stop says so.
  On(0);
  ASSERT_TRUE(Prepare()) << message;
  ASSERT_TRUE(card->Start());
  // Waits for at most 3000 * 10 ms = 30 s, so a measurement that does not end fails the test
  // instead of hanging it.
  for (int i = 0; i < 3000 && card->IsRunning(); ++i) fw::Sleep(10);
  EXPECT_FALSE(card->IsRunning());
  EXPECT_FALSE(card->Stop());
  EXPECT_FALSE(Entries("run").empty());
  CDataFile file;
  ASSERT_TRUE(file.Open(card->GetDataFileName(), CDataFile::kReadFlags)) << file.GetLastError();
  EXPECT_FALSE(file.IsUnfinished()) << "the failure finished the file";
}

TEST_F(VozaPrepare, TheFrameHoldsAmplifierWordsFirstThenCanFlexRayAndGps) {
  // Set before the modules are configured, so that the table gets its GPS rows. Changing it later
  // needs a RebuildChannelTable, as the programming test does.
  card->bIncludeGPS = true;
  card->b32Bit = false;
  Modules({"CAN4F", "DIC6B", "ANH100", "GIM282"});
  CVOZAModul& bus = card->Modules()[0];
  bus.nrofchan = 2;  // CAN port 1
  bus.nrofchan13[0] = bus.nrofchan13[1] = bus.nrofchan13[2] = 0;
  bus.nrofchan56[0] = 1;  // FlexRay A
  bus.nrofchan56[1] = 0;
  card->RebuildChannelTable();
  const int can0 = 0, can1 = 1, fr = 2, dic = 3, anh = 9, gim = 11, gps = 21;
  ASSERT_EQ(card->Modules()[1].m_nFirstChannel, dic);
  ASSERT_EQ(card->GetFirstGpsChannel(), gps);
  for (int c : {can0, can1, fr}) {
    CChanDef& d = On(c);
    d.strCANId = "0x123";
    d.strCANStartBit = "8";
    d.strCANWortLaenge = "16";
    d.strCANDatenBytes = "8";
    d.strCANFormat = "Signed Intel";
    d.strCANFaktor = "0.5";
    d.strCANOffset = "1";
  }
  Ch(can1).strCANWortLaenge = "17";
  // The start bit is a sum: 4+4 is bit 8, which the descriptor below splits into byte 1 and bit
  // offset 0.
  Ch(can1).strCANStartBit = "4+4";
  Ch(fr).strCycleRep = "0";  // counts as 1
  Ch(fr).strBaseCycle = "1";
  On(dic).strVOZABereich = "3dBV,1.41Vrms,2Vpeak";
  On(anh).strVOZABereich = "2V";
  // One row with two values: the analog sample and the counter each get an acquisition entry, but
  // the plug-in gets a single record for both.
  On(gim).strVOZAInputMode = "Analog+RPM";
  Ch(gim).strVOZABereich = "17dBV,7.07Vrms,10Vpeak";
  Ch(gim).strZaehne = "60";
  Ch(gim).nVOZAZAccuray = 2;
  // All eight GPS rows are cleared first, so the two switched on next are the only GPS values in
  // the frame.
  for (int c = gps; c < gps + 8; ++c) card->ClearChannel(c);
  On(gps);      // latitude: two words
  On(gps + 2);  // altitude
  card->SetClock("1", "kHz", "", false, false);
  ASSERT_TRUE(Prepare()) << message << Errors();

  // Acquisition order: DIC, ANH, GIM analog, GIM counter, CAN, CAN wide, FlexRay, GPS.
  ASSERT_EQ(g_Acq.nAcqChannels, 9);
  // The order is by kind of source, not by table row: the bus module comes first in the table, yet
  // its signals follow the amplifiers.
  const int rows[9] = {dic, anh, gim, gim, can0, can1, fr, gps, gps + 2};
  for (int e = 0; e < 9; ++e) EXPECT_EQ(card->m_HeaderChannels[e], rows[e]) << e;
  // 11 words: the GIM row has two, the 17-bit CAN signal two and the latitude two; the other five
  // values have one each.
  EXPECT_EQ(g_Acq.nWordsPerFrame, 1 + 1 + 2 + 1 + 2 + 1 + 2 + 1);
  // CAN with 3 words and FlexRay with 1 make 4; the GPS values add 3.
  EXPECT_EQ(g_Acq.nBusWords, 4 + 3);
  EXPECT_EQ(card->GetGpsWordCount(), 3);
  EXPECT_TRUE(g_Acq.bBusFlag);
  ASSERT_EQ(g_Acq.nIdleSleepMs, 10);
  // drv_init's records: one per record of the plug-in, GPS last.
  ASSERT_EQ(card->GetPluginRecordCount(), 8);
  // Eight records for nine acquisition entries, since the two GIM entries share one. Record 5 is
  // the FlexRay signal, which has the same kind as the CAN signals; the last two are latitude and
  // altitude.
  const int kinds[8] = {1, 1, 1, 4, 4, 4, 8, 10};
  for (int r = 0; r < 8; ++r) EXPECT_EQ(card->m_ChanInfo[r].nKind, kinds[r]) << r;
  const ChanInfo& wide = card->m_ChanInfo[4];
  EXPECT_EQ(wide.nSourceRow, can1);
  EXPECT_EQ(wide.nCANId, 0x123);
  EXPECT_EQ(wide.nCANStartBit, 8);
  EXPECT_EQ(wide.nCANWordLength, 17);
  // Repetition and base cycle of the FlexRay signal; the first was entered as "0" and arrives as
  // 1.
  EXPECT_EQ(card->m_ChanInfo[5].nExtra[0], 1);
  EXPECT_EQ(card->m_ChanInfo[5].nExtra[1], 1);

  // Conversions.
  EXPECT_EQ(g_Acq.Chan[0].Kind, 0);
  // Full scale over the largest sample: 2 V peak over 32767 for a 16-bit value. The ANH channel
  // after it divides by 127.5.
  EXPECT_DOUBLE_EQ(g_Acq.Chan[0].Gain, 2.0 / 32767.0);
  EXPECT_DOUBLE_EQ(g_Acq.Chan[1].Gain, 2.0 / 127.5);
  EXPECT_DOUBLE_EQ(g_Acq.Chan[2].Gain, 10.0 / 32767.0);
  EXPECT_EQ(g_Acq.Chan[3].SubKind, 1);
  EXPECT_EQ(g_Acq.Chan[3].PeriodAverage, 2);
  // 960 * 2 / (0.001 * 60) = 32000: the average of 2 multiplies, while the interval and the 60 of
  // strZaehne divide.
  EXPECT_DOUBLE_EQ(g_Acq.Chan[3].Gain, 960.0 * 2 / (0.001 * 60));
  EXPECT_EQ(g_Acq.Chan[4].Kind, 0);
  EXPECT_EQ(g_Acq.Chan[4].Unsigned, 0);
  EXPECT_DOUBLE_EQ(g_Acq.Chan[4].Gain, 0.5);
  EXPECT_DOUBLE_EQ(g_Acq.Chan[4].Offset, 1.0);
  // More than 16 bits need two words and with them kind 3; the latitude is stored the same way.
  EXPECT_EQ(g_Acq.Chan[5].Kind, 3);
  EXPECT_EQ(g_Acq.Chan[7].Kind, 3);
  EXPECT_DOUBLE_EQ(g_Acq.Chan[8].Gain, 0.1);

  // Descriptors and the bus words' places in the frame.
  ASSERT_EQ(card->GetCanSignals().size(), 2u);
  const CCardVOZA::VozaBusSignal& s = card->GetCanSignals()[1];
  EXPECT_EQ(s.firstByte, 1);
  EXPECT_EQ(s.bitOffset, 0);
  // 17 bits set. The sign mask is the complement, the bits to fill when a negative value is
  // widened to 32 bits.
  EXPECT_EQ(s.mask, 0x1FFFFu);
  EXPECT_EQ(s.signMask, ~0x1FFFFu);
  EXPECT_TRUE(s.wide);
  EXPECT_EQ(card->GetCanWordCount(), 3);
  const int* pos = card->GetCanWordPositions();
  // Word positions in the frame: the amplifiers hold 0 to 3, the first CAN signal 4, the wide one
  // 5 and 6, FlexRay 7. GPS follows from 8.
  EXPECT_EQ(pos[0], 4);
  EXPECT_EQ(pos[1], 5);
  EXPECT_EQ(pos[2], 6);
  ASSERT_EQ(card->GetFlexRaySignals().size(), 1u);
  EXPECT_EQ(card->GetFlexRaySignals()[0].cycleRep, 1);
  EXPECT_EQ(card->GetFlexRayWordPositions()[0], 7);
  // This is the acquisition entry, not the word position; for the first CAN signal both happen to
  // be 4.
  EXPECT_EQ(card->AcqPositionOfRow(can0), 4);
  EXPECT_EQ(card->AcqPositionOfRow(dic), 0);

  // The link's ranges: amplifier full scale, the counter up to the sample rate.
  double low = 0, high = 0;
  card->GetPublishedRange(0, low, high);
  EXPECT_NEAR(low, -2.0, 1e-12);
  EXPECT_NEAR(high, 2.0, 1e-12);
  card->GetPublishedRange(1, low, high);
  EXPECT_NEAR(high, 2.0, 1e-12);
  card->GetPublishedRange(3, low, high);
  EXPECT_EQ(low, 0.0);
  EXPECT_EQ(high, 1000.0);
  card->GetPublishedRange(7, low, high);
  // Entry 7 is the latitude: 90 degrees at 6000000 steps per degree are 540000000, which needs the
  // two words.
  EXPECT_EQ(high, 90.0 * 6000000.0);

  // The next card inherits the core's defaults.
  card.reset();
  EXPECT_FALSE(g_Acq.bBusFlag);
  EXPECT_EQ(g_Acq.nIdleSleepMs, 30);
}

TEST_F(VozaPrepare, ThirtyTwoBitSamplesTakeTwoWordsAndTheirGains) {
  card->b32Bit = true;
  Modules({"DIC6B", "ANH101"});
  On(0).strVOZABereich = "11dBV,3.54Vrms,5Vpeak";
  On(1).strVOZAInputMode = "RPM";
  On(6).strVOZABereich = "1V";
  ASSERT_TRUE(Prepare()) << message << Errors();
  EXPECT_EQ(g_Acq.Chan[0].Kind, 3);
  EXPECT_DOUBLE_EQ(g_Acq.Chan[0].Gain, 5.0 / 2147483647.0);
  EXPECT_EQ(g_Acq.Chan[1].Kind, 1);
  // No clock is set here, so 0.001 s is the interval the card starts with. The counter factor is
  // 1920, against 960 in the 16-bit frame above.
  EXPECT_DOUBLE_EQ(g_Acq.Chan[1].Gain, 1920.0 / 0.001);
  EXPECT_EQ(g_Acq.Chan[2].Kind, 0);  // ANH: always one word
  EXPECT_DOUBLE_EQ(g_Acq.Chan[2].Gain, 1.0 / 127.5);
  // Two words each for the analog and the counter channel of the DIC6B and one for the ANH101.
  EXPECT_EQ(g_Acq.nWordsPerFrame, 5);
}

TEST_F(VozaPrepare, SensorRangesGainsAndCalibrationDates) {
  Modules({"DIC6B", "SGU9"});
  card->m_bSensorMode = true;
  CChanDef& d = On(0);
  // 0 to 10 V stand for 0 to 100 units, so one volt is 10 units. The wanted -20 to 10 units are -2
  // to 1 V, which the 2 V peak range just covers.
  d.strVonUe = "0";
  d.strBisUe = "10";
  d.strVon = "0";
  d.strBis = "100";
  d.strCANVon = "-20";
  d.strCANBis = "10";
  card->ComputeSensorRange(0);
  EXPECT_EQ(d.strVOZABereich, "3dBV,1.41Vrms,2Vpeak");
  EXPECT_DOUBLE_EQ(card->GetSensorGain(0), 10.0 * 2.0 / 32768.0);
  EXPECT_TRUE(card->IsWantedRangeInside(0));
  // 1100 units would be 110 V. The 10 V range is taken all the same, and IsWantedRangeInside tells
  // that it does not cover the wish.
  d.strCANBis = "1100";
  card->ComputeSensorRange(0);  // as the painting calls it: no warning
  EXPECT_EQ(d.strVOZABereich, "17dBV,7.07Vrms,10Vpeak");
  EXPECT_TRUE(card->m_WarningList.empty());
  EXPECT_FALSE(card->IsWantedRangeInside(0));
  // Equal scaling points fall back to 0..1.
  d.strBisUe = "0";
  d.strCANVon = "0";
  d.strCANBis = "0.5";
  card->ComputeSensorRange(0);
  EXPECT_DOUBLE_EQ(card->GetSensorGain(0), 0.5 / 32768.0);
  // Back to the 110 V wish, so that the preparation below has an oversized range to warn about.
  d.strBisUe = "10";
  d.strCANVon = "-20";
  d.strCANBis = "1100";

  // SGU9: 2 mV/V at 1000 units, supply 0 on an active sensor counts as 1 V.
  CChanDef& s = On(6);
  s.strVOZASens = "2";
  s.strVOZANennwert = "1000";
  s.strVOZASupply = "0";
  s.strVOZAActiv = "Activ";
  s.strCANVon = "0";
  s.strCANBis = "3";  // 3 units: 6 uV -> the 1 mV range
  d.strCalDate = "1.1.2000";
  s.strCalDate = "1.1";  // short: read within the text
  ASSERT_TRUE(Prepare()) << message << Errors();
  // The link shows the wanted ranges.
  double low = 0, high = 0;
  // The wanted limits are shown although the 10 V range ends at 100 units.
  card->GetPublishedRange(0, low, high);
  EXPECT_EQ(low, -20.0);
  EXPECT_EQ(high, 1100.0);
  card->GetPublishedRange(1, low, high);
  EXPECT_EQ(low, 0.0);
  EXPECT_EQ(high, 3.0);
  EXPECT_EQ(s.strVOZABereich, "1mV");
  // 2 mV at 1000 units and 1 V supply make 500000 units per volt. The 1 mV range is then 500
  // units, spread over 32768 steps.
  EXPECT_DOUBLE_EQ(g_Acq.Chan[1].Gain, 500.0 * 0.001 * 1000.0 / 32768.0);
  // Both date warnings come before the range warning, although row 0 causes one of each. The range
  // warning belongs to the preparation; the direct calls of ComputeSensorRange above left the list
  // empty.
  ASSERT_EQ(card->m_WarningList.size(), 3u);
  EXPECT_EQ(card->m_WarningList[0], "0,0,Warning:Out of sensor cal. date.");
  EXPECT_EQ(card->m_WarningList[1], "6,1,Warning:Out of sensor cal. date.");
  EXPECT_EQ(card->m_WarningList[2], "0,0,Warning:Range to big.");
  EXPECT_TRUE(card->IsCalExpired(0));

  // In amplifier mode a strain gauge still shows its wanted range; a voltage channel, and
  // a strain gauge without a wanted range, what their range covers.
  card->m_bSensorMode = false;
  s.strVOZABereich = "2mV";
  ASSERT_TRUE(Prepare()) << message << Errors();
  card->GetPublishedRange(0, low, high);
  // The range computed in sensor mode was written into the row's text, so row 0 is still at 10 V
  // here.
  EXPECT_EQ(high, 10.0);
  card->GetPublishedRange(1, low, high);
  EXPECT_EQ(high, 3.0);
  s.strCANBis = "";
  ASSERT_TRUE(Prepare()) << message << Errors();
  card->GetPublishedRange(1, low, high);
  EXPECT_NEAR(high, 0.002, 1e-12);
  card->m_bSensorMode = true;

  // A passive bridge without supply is refused.
  s.strVOZAActiv = "Passiv";
  EXPECT_FALSE(Prepare());
  EXPECT_TRUE(HasError("6,1,Error:Passive sensor needs Bridge power")) << Errors();
}

TEST_F(VozaPrepare, TheOutputModulePlaysAFileRoutesInputsOrFails) {
  Modules({"DIC6B", "OUT6"});
  On(0).strMnr = "12";
  CVOZAModul& out = card->Modules()[1];
  const int first = out.m_nFirstChannel;
  out.OUT6 = 1;
  // A play-back without a file name fails even in a mere check, before any start.
  ASSERT_TRUE(Prepare(false) == false);
  EXPECT_NE(message.find("No file name is defined"), std::string::npos) << message;

  out.OUT6File = dir + "/missing.kdt";
  EXPECT_FALSE(Prepare());
  EXPECT_NE(message.find("cannot be opened"), std::string::npos) << message;

  // Routing: outputs 0 and 1 name measuring points, output 2 none.
  out.OUT6 = 2;
  // The leading blank does not matter: " 12" finds the measuring point "12" of row 0.
  Ch(first).strMnr = " 12";
  Ch(first + 1).strMnr = "nowhere";
  ASSERT_TRUE(Prepare()) << message << Errors();
  const VozaOutputBlock& b = card->GetOutputBlock();
  EXPECT_EQ(b.nMode, 2);
  EXPECT_EQ(b.nScanIndex, 1);
  // An output naming an unknown measuring point is left out without an error, so of the two named
  // here one remains.
  EXPECT_EQ(b.nChannels, 1);
  // The source is given as the input module's scan index and the place within that module, not as
  // a table row.
  EXPECT_EQ(b.channel[0].nScanIndex, 0);
  EXPECT_EQ(b.channel[0].nPosition, 0);
}

TEST_F(VozaPrepare, TheVideoClockChannelSetsItsKindAndThresholds) {
  Modules({"SGU9", "DIC6B"});
  On(0);
  On(9);
  g_bVideoRecording = true;
  card->m_nVideoClockChannel = -1;
  EXPECT_FALSE(Prepare());
  EXPECT_NE(message.find("No video clock channel defined."), std::string::npos);
  card->m_nVideoClockChannel = 9;
  ASSERT_TRUE(Prepare()) << message << Errors();
  // The clock channel gets kind 7 in place of its usual one. The threshold depends on the channel
  // chosen: -1638 for row 9, 10000 for row 0, and a new preparation replaces the old value.
  EXPECT_EQ(g_Acq.Chan[1].Kind, 7);
  EXPECT_EQ(g_Acq.nVideoThreshold7, -1638);
  card->m_nVideoClockChannel = 0;
  ASSERT_TRUE(Prepare()) << message << Errors();
  EXPECT_EQ(g_Acq.nVideoThreshold7, 10000);
  EXPECT_EQ(g_Acq.nVideoThreshold3, 715827882);
  g_bVideoRecording = false;
  card.reset();
  EXPECT_EQ(g_Acq.nVideoThreshold3, -107374182);
  EXPECT_EQ(g_Acq.nIdleSleepMs, 30);
  EXPECT_FALSE(g_Acq.bBusFlag);
}

// ---- Programming -----------------------------------------------------------------------

class VozaProgram : public VozaPrepare {
public:
  // The modules with the serials of the scenario's, so that the card's scan finds them.
  void Scanned(const std::vector<std::string>& types, const std::string& scenario,
               const std::vector<std::string>& serials) {
    // The scenario has to be on disk before the scan reads it. Configure is used directly, because
    // Modules would assign scan indexes by itself. The serials go in before ScanModules, which
    // matches the modules by them.
    Scenario(scenario);
    card = MakeCard();
    card->MessPath = dir;
    card->Messdauer = 1.0;
    Configure(*card, types);
    for (std::size_t i = 0; i < serials.size(); ++i) card->Modules()[i].m_strSerial = serials[i];
    card->ScanModules(false);
  }
};

TEST_F(VozaProgram, TheRecorderGetsTheRecordsWithoutGpsTheTableAndTheRestartMode) {
  Scanned({"DIC6B", "CAN"}, "recorder R1 2 61\nmodule 0 D1 1 0 1 1 1 1\nmodule 4 C1 1 0\n",
          {"D1", "C1"});
  // The index counts modules found, so the CAN module is 1 although its scenario line starts with
  // 4.
  ASSERT_EQ(card->Modules()[1].m_nScanIndex, 1);
  card->bIncludeGPS = true;
  card->RebuildChannelTable();
  card->Modules()[1].BitRate[0] = "500000";
  card->Modules()[1].Termination[1] = true;
  On(0).strVOZABereich = "3dBV,1.41Vrms,2Vpeak";
  Ch(0).strClkDiv = "1:4";
  CChanDef& can = On(6);
  can.strCANId = "0x123";
  can.strCANStartBit = "0";
  can.strCANWortLaenge = "17";
  can.strCANDatenBytes = "8";
  const int gps = card->GetFirstGpsChannel();
  ASSERT_GT(gps, 6);
  On(gps);
  struct Case {
    int storage;
    bool powerRestart;
    int restart;
  };
  // Restart mode 2 needs both the power restart flag and storage mode 2 or 3. Storage mode 1
  // ignores the flag, and without the flag mode 3 gives 0.
  for (const Case c : {Case{1, true, 0}, Case{2, true, 2}, Case{3, true, 2}, Case{3, false, 0}}) {
    SCOPED_TRACE(c.storage);
    card->StorageMode = c.storage;
    card->SMMPwrRstrt = c.powerRestart;
    ASSERT_TRUE(Prepare()) << message << Errors();
    ASSERT_TRUE(card->ProgramModules(false));
    const auto inits = Entries("init");
    ASSERT_FALSE(inits.empty());
    EXPECT_EQ(inits.back().Int("channels"), 2);  // the GPS value is the card's
    EXPECT_EQ(inits.back().Int("restart"), c.restart);
  }
  const auto records = Entries("initRecord");
  // The log grows over the four rounds, so the first two records are those of the first
  // programming.
  ASSERT_GE(records.size(), 2u);
  EXPECT_EQ(records[0].Int("kind"), 1);
  EXPECT_EQ(records[0].Int("row"), 0);
  EXPECT_EQ(records[1].Int("kind"), 4);
  EXPECT_EQ(records[1].Int("id"), 0x123);
  EXPECT_EQ(records[1].Int("length"), 17);
  const auto amps = Entries("initAmplifier");
  ASSERT_FALSE(amps.empty());
  EXPECT_EQ(amps[0].Int("module"), 0);
  EXPECT_EQ(amps[0].Int("range"), 7);
  EXPECT_EQ(amps[0].Int("divider"), 4);
  const auto buses = Entries("initCAN");
  ASSERT_FALSE(buses.empty());
  EXPECT_EQ(buses.back().Int("module"), 1);
  // The card's arrays count from 0 and the log from 1: BitRate[0] is rate1 and Termination[1] is
  // term2. The rate is entered as text and arrives as a number.
  EXPECT_EQ(buses.back().Int("rate1"), 500000);
  EXPECT_EQ(buses.back().Get("term2"), "true");
}

TEST_F(VozaProgram, AFailedInitIsToldAndTheTriggerChecksComeInOrder) {
  Scanned({"DIC6B", "CAN"},
          "recorder R1 2 50\nmodule 0 D1 1 0 1 1 1 1\nmodule 4 C1 1 0\ninit-result -3\n",
          {"D1", "C1"});
  On(0).strMnr = "12.00";
  Ch(0).strName = "speed";
  On(1).strName = "rpm";
  Ch(1).strVOZAInputMode = "RPM";
  On(2);
  // The preparation still passes; the failing drv_init shows up when the modules are programmed.
  ASSERT_TRUE(Prepare()) << message << Errors();
  told.Clear();
  EXPECT_FALSE(card->ProgramModules(false));
  EXPECT_NE(told.LastText().find("drv_init: -3"), std::string::npos) << told.LastText();

  Scenario("recorder R1 2 50\nmodule 0 D1 1 0 1 1 1 1\nmodule 4 C1 1 0\n");
  // The library handle is global and outlives a card, so it is freed here to give the next card a
  // fresh load.
  g_hVozaDll.Free();
  card = MakeCard();
  card->MessPath = dir;
  card->Messdauer = 1.0;
  Configure(*card, {"DIC6B", "CAN"});
  card->Modules()[0].m_strSerial = "D1";
  card->Modules()[1].m_strSerial = "C1";
  card->ScanModules(false);
  On(0).strMnr = "12.00";
  Ch(0).strName = "speed";
  On(1).strName = "rpm";
  Ch(1).strVOZAInputMode = "RPM";
  On(2);
  ASSERT_TRUE(Prepare()) << message << Errors();

  card->SMMTrgCH = "12";
  // "12" finds the channel whose strMnr is "12.00", and a name works as well. An empty text falls
  // back to 0, an unknown one gives -1.
  EXPECT_EQ(card->FindSMMTriggerChannel(), 0);
  card->SMMTrgCH = "rpm";
  EXPECT_EQ(card->FindSMMTriggerChannel(), 1);
  card->SMMTrgCH = "";
  EXPECT_EQ(card->FindSMMTriggerChannel(), 0);
  card->SMMTrgCH = "nothing";
  EXPECT_EQ(card->FindSMMTriggerChannel(), -1);

  // Storage mode 1: the trigger plays no part.
  card->SMMTrgOn = true;
  card->StorageMode = 1;
  told.Clear();
  EXPECT_TRUE(card->ProgramModules(false));
  EXPECT_EQ(told.Count(), 0u);
  // Firmware 2.50 first, then the restart, then the channel kinds.
  card->StorageMode = 3;
  EXPECT_FALSE(card->ProgramModules(false));
  EXPECT_NE(told.LastText().find("Firmware < 2.60"), std::string::npos) << told.LastText();

  // Firmware 2.61: the restart, then the trigger channel's kind; each refusal still
  // programmed the recorder.
  Scanned({"DIC6B", "CAN"}, "recorder R1 2 61\nmodule 0 D1 1 0 1 1 1 1\nmodule 4 C1 1 0\n",
          {"D1", "C1"});
  On(0).strMnr = "12.00";
  On(1).strName = "rpm";
  Ch(1).strVOZAInputMode = "RPM";
  CChanDef& can = On(6);
  can.strName = "can";
  can.strCANId = "0x100";
  can.strCANStartBit = "0";
  can.strCANWortLaenge = "8";
  ASSERT_TRUE(Prepare()) << message << Errors();
  card->SMMTrgOn = true;
  struct Case {
    int storage;
    bool autoRestart;
    const char* trigger;
    const char* refusal;  // the message's beginning, nullptr: programmed
  };
  // The first case breaks two rules, and the restart is reported before the RPM channel. Storage
  // mode 2 needs no automatic restart, so the second case gets as far as the channel kind. A
  // trigger that is not found passes without a message.
  const Case cases[] = {
      {3, false, "rpm", "SMM Trigger and PC recording functions only with Aut.restart"},
      {2, false, "rpm", "Trigger channel for SMM recording is a RPM channel."},
      {3, true, "can", "Trigger channel for SMM recording is a CAN signal."},
      {3, true, "12", nullptr},
      {2, false, "nothing", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.trigger);
    card->StorageMode = c.storage;
    card->SMMRstrt = c.autoRestart;
    card->SMMTrgCH = c.trigger;
    told.Clear();
    const std::size_t inits = Entries("init").size();
    EXPECT_EQ(card->ProgramModules(false), c.refusal == nullptr);
    // One more init even for a refused trigger: the refusal comes after the recorder was
    // programmed.
    EXPECT_EQ(Entries("init").size(), inits + 1);
    if (c.refusal)
      EXPECT_EQ(told.LastText().find(c.refusal), 0u) << told.LastText();
    else
      EXPECT_EQ(told.Count(), 0u) << told.LastText();
  }
}

TEST_F(VozaProgram, TheMediumReportsFreeSpaceIn64BitsAndNothingIsProgrammedWhileItRecords) {
  Scanned({"DIC6B"}, "module 0 D1 1 0 1 1 1 1\nfree-space 5000000000\n", {"D1"});
  // 5000000000 is above the 32-bit limit of 4294967295; cut to 32 bits it would read 705032704.
  EXPECT_EQ(card->GetRecState(), 5000000000LL);
  On(0);
  ASSERT_TRUE(Prepare()) << message << Errors();
  EXPECT_TRUE(card->StartLMFMeasurement());
  // While this flag is set, ProgramModules refuses before it reaches the plug-in, which the
  // unchanged log length proves.
  card->SetDeviceRecordingRunning(true);
  const std::size_t calls = Log().size();
  EXPECT_FALSE(card->ProgramModules(false));
  EXPECT_EQ(Log().size(), calls);  // no plug-in call at all
  card->StopLMFMeasurement();
  card->SetDeviceRecordingRunning(false);
  EXPECT_EQ(Entries("startLMF").size(), 1u);
  EXPECT_EQ(Entries("stopLMF").size(), 1u);
  // Preparing the channels writes no init either; that call belongs to ProgramModules.
  EXPECT_TRUE(Entries("init").empty());
}

}  // namespace
