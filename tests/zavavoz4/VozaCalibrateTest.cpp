// Calibration and auto zero of the ZAVaVoz 4 card against the real stand-in VOZA.so: the
// ranges it keeps per channel, its present values and its auto zero.
#include <gtest/gtest.h>

#include <cmath>

#include "CardStrings.h"
#include "Dialog.h"
#include "RecorderDialogs.h"
#include "TolvarDialogIds.h"
#include "Resources.h"
#include "TestWorld.h"
#include "TextUtil.h"
#include "UiDefs.h"
#include "VozaFixture.h"

namespace {

using vozatest::Configure;
using vozatest::DialogAnswers;

// Each test builds its card with Make, then runs the calibration or auto zero and reads what
// reached the recorder from the log. The log grows over a whole test, so the tests that count
// calls empty it after Make; the ones that don't are counting the calls of the setup as well.
class VozaCalibrate : public vozatest::VozaFixture {
protected:
  void SetUp() override {
    VozaFixture::SetUp();
    fw::SetUiLanguage(fw::Language::English);
    RegisterCardWindows();  // the calibration dialog of the recorder
  }
  void TearDown() override {
    // The card goes while the base fixture still stands. Left to the member's destructor, it would
    // outlive the base's TearDown.
    card.reset();
    VozaFixture::TearDown();
  }
  // A card on the scenario with the modules ("DIC6B" and "SGU9"), every one found by the
  // scan under its serial number.
  void Make(const std::string& scenario, const std::vector<std::string>& types) {
    // Tests call Make in a loop, so the previous card is gone before the scenario it worked on is
    // replaced.
    card.reset();
    std::string text = scenario + "\n";
    // One line per module, its serial counted from 0: {"DIC6B", "SGU9"} gives "module 0 S0 ..."
    // and "module 6 S1 ...". Any type other than "SGU9" is written with 0, so a new type in these
    // tests needs its own number here.
    for (std::size_t i = 0; i < types.size(); ++i)
      text += "module " + std::string(types[i] == "SGU9" ? "6" : "0") + " S" + std::to_string(i) +
              " 2 60 1 1 1 1\n";
    Scenario(text);
    card = MakeCard();
    Configure(*card, types);
    // No scan is run; serial and scan index are set by hand in the order of the scenario's module
    // lines. The second module thus gets "S1" and index 1, which has to match the text written
    // above.
    int i = 0;
    for (CVOZAModul& m : card->Modules()) {
      m.m_strSerial = "S" + std::to_string(i);
      m.m_nScanIndex = i++;
      m.m_bAC = m.OptDC = m.m_bHighPass = m.m_bLowPass = 1;
    }
  }
  std::unique_ptr<CCardVOZA> card;
};

// The dialog's loaded point taken with the voltage and the physical value given.
DialogAnswers::Drive TakeLoaded(const std::string& volts, const std::string& value) {
  // Captured by value, because the drive runs when the dialog opens, after this function has
  // returned. The texts are set after the take command, so they are what the fields hold when OK
  // is sent.
  return [=](fw::Dialog& d) {
    d.SendCommand(IDC_CAL_TAKE_LOADED, fw::BN_CLICKED);
    d.SetDlgItemText(IDC_CAL_LOADED_VOLTS, volts);
    d.SetDlgItemText(IDC_CAL_LOADED_VALUE, value);
    d.SendCommand(fw::IDOK, fw::BN_CLICKED);
  };
}

TEST_F(VozaCalibrate, AChannelIsCalibratedAloneAndTheOthersComeBack) {
  // "DIC6B" (channels 0-5) and "SGU9" (6-14, the second module): its channel 2 is row 8.
  Make("range 0.5", {"DIC6B", "SGU9"});
  EXPECT_TRUE(card->CanCalibrate(8));
  EXPECT_FALSE(card->CanCalibrate(0)) << "a DIC6B channel only in sensor mode";
  // Two other channels are on and channel 8 stays off. That tells the two programmings apart, 1
  // channel and then 2, and shows that the calibrated channel is switched off again afterwards.
  card->GetChanDef(0)->bEin = true;
  card->GetChanDef(3)->bEin = true;
  CChanDef& d = *card->GetChanDef(8);
  // The supply enters the expected sensitivity: 0.01 V at the loaded point is 10 mV, and 10 mV
  // over 5 V gives 2 mV/V.
  d.strVOZASupply = "5";
  ASSERT_TRUE(qztest::WriteFile(log, ""));
  {
    DialogAnswers answers(IDD_KALIBRIERUNG, {TakeLoaded("0.01", "250")});
    card->CalibrateChannel(8);
    EXPECT_EQ(answers.Answered(), 1);
  }
  // The recorder was programmed with the channel alone, asked for its range by the
  // module's place in the configuration, calibrated, run and stopped; then programmed
  // again with the table's channels.
  const auto inits = Entries("init");
  ASSERT_EQ(inits.size(), 2u);
  EXPECT_EQ(inits[0].Int("channels"), 1);
  EXPECT_EQ(inits[1].Int("channels"), 2);
  const auto range = Entries("getRange");
  ASSERT_EQ(range.size(), 1u);
  // Row 8 less the 6 channels of the first module is place 2 on module 1.
  EXPECT_EQ(range[0].Int("module"), 1);
  EXPECT_EQ(range[0].Int("channel"), 2);
  const auto cal = Entries("fullCal");
  ASSERT_EQ(cal.size(), 1u);
  EXPECT_EQ(cal[0].Int("module"), 1);
  EXPECT_EQ(cal[0].Int("channel"), 2);
  EXPECT_EQ(Entries("run").size(), 1u);
  EXPECT_EQ(Entries("stop").size(), 1u);
  EXPECT_TRUE(card->GetChanDef(0)->bEin && card->GetChanDef(3)->bEin);
  EXPECT_FALSE(d.bEin);
  // A strain gauge takes sensitivity (mV/V over the 5 V supply) and nominal value.
  EXPECT_EQ(d.strVOZASens, "2");
  EXPECT_EQ(d.strVOZANennwert, "250");

  // Cancel changes nothing.
  {
    DialogAnswers answers(IDD_KALIBRIERUNG, {vozatest::EndWith(fw::IDCANCEL)});
    card->CalibrateChannel(8);
  }
  EXPECT_EQ(d.strVOZASens, "2");
  // The log was not emptied in between, so this is one stop of the accepted calibration and one of
  // the cancelled one.
  EXPECT_EQ(Entries("stop").size(), 2u) << "stopped in every case";
}

TEST_F(VozaCalibrate, OtherChannelsTakeTheDialogsPointsInSensorMode) {
  Make("", {"DIC6B"});
  card->m_bSensorMode = true;
  ASSERT_TRUE(card->CanCalibrate(1));
  CChanDef& d = *card->GetChanDef(1);
  // The unloaded point is preset so that a change to it would show. Without a strain gauge the
  // loaded point goes straight into the upper end of the scaling, 2.5 V to 100, and no sensitivity
  // is worked out.
  d.strVonUe = "0";
  d.strVon = "0";
  {
    DialogAnswers answers(IDD_KALIBRIERUNG, {TakeLoaded("2.5", "100")});
    card->CalibrateChannel(1);
  }
  EXPECT_EQ(d.strBisUe, "2.5");
  EXPECT_EQ(d.strBis, "100");
  EXPECT_EQ(d.strVonUe, "0") << "the unloaded point was not taken";
}

// The present statistics while the dialog is open, in the dialog's own loop.
struct Reading {
  double mean = 0.0, deviation = 0.0, range = 0.0;
};

TEST_F(VozaCalibrate, PresentValuesOfTheRecorderAndTheRangeTheyChoose) {
  // "DIC6B" channels 0-5 (AC or DC in sensor mode), "SGU9" 6-14; one second at 1 kHz.
  struct Case {
    // The expected ranges follow from the peak times 1.1: 0.3 V needs 0.33 and stays in 0.5, the
    // sine of peak 1 needs 1.1 and stays in 2, but 0.95 V needs 1.045 and moves from 1 to 2. The
    // sine's rms is the square root of 0.5, about 0.707.
    const char* what;
    const char* scenario;
    int channel;
    const char* coupling;
    double mean, deviation, range;
  } cases[] = {
      {"a DC level", "present dc 0.3\nrange 0.5", 8, "DC", 0.3, 0.0, 0.5},
      {"a sine in AC gives its rms", "present sine 1 100\nrange 2", 1, "AC", std::sqrt(0.5),
       std::sqrt(0.5), 2.0},
      {"no upward crossing: the whole second", "present dc 0.5\nrange 1", 1, "AC", 0.5, 0.0, 1.0},
      {"the range grows past 1.1 times the peak", "present dc 0.95\nrange 1", 1, "DC", 0.95, 0.0,
       2.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Make(std::string(c.scenario) + "\nunpaced", {"DIC6B", "SGU9"});
    card->m_bSensorMode = true;
    card->SetClock("0.001", "sec", "", false, false);
    card->GetChanDef(c.channel)->strVOZACoupling = c.coupling;
    ASSERT_TRUE(qztest::WriteFile(log, ""));
    Reading r;
    // The readings are taken inside the drive because they belong to an open calibration;
    // CalibrateChannel returns only once the dialog has ended. Capturing by reference is fine for
    // the same reason.
    DialogAnswers answers(IDD_KALIBRIERUNG, {[&](fw::Dialog& d) {
                            // The range may change once; then the second after it counts.
                            for (int i = 0; i < 3; ++i)
                              r.mean = card->GetPresentStatistics(c.channel, &r.deviation, false);
                            r.range = card->GetCalibrationRange();
                            d.EndDialog(fw::IDCANCEL);
                          }});
    card->CalibrateChannel(c.channel);
    ASSERT_EQ(answers.Answered(), 1);
    // The tolerance grows with the range: 0.001 for 0.5 V, 0.004 for 2 V.
    EXPECT_NEAR(r.mean, c.mean, 0.002 * c.range);
    EXPECT_NEAR(r.deviation, c.deviation, 0.002 * c.range);
    EXPECT_DOUBLE_EQ(r.range, c.range);
    const auto set = Entries("setRange");
    // The starting range is read back from the scenario text, 6 being the length of "range ". With
    // "range 1" and 2.0 expected, exactly one setRange must be logged; where both agree, none.
    if (c.range !=
        ParseNumberWithPrefix(
            std::string(c.scenario).substr(std::string(c.scenario).find("range ") + 6))) {
      ASSERT_EQ(set.size(), 1u);
      // The one case that changes its range lies on the first module, where row and place are the
      // same. A growing case on row 8 would need module 1 and channel 2 here.
      EXPECT_EQ(set[0].Int("module"), 0);
      EXPECT_EQ(set[0].Int("channel"), c.channel);
    } else {
      EXPECT_TRUE(set.empty());
    }
  }
}

TEST_F(VozaCalibrate, WithoutFollowingTheRangeNeverShrinks) {
  Make("present dc 0.3\nrange 5\nunpaced", {"DIC6B", "SGU9"});
  card->SetClock("0.001", "sec", "", false, false);
  Reading kept, followed;
  DialogAnswers answers(IDD_KALIBRIERUNG, {[&](fw::Dialog& d) {
                          // The first readings pass false and must keep 5 V, although 0.3 V would
                          // fit far below it. The later ones pass true, which lets the range come
                          // down to 0.5; the extra reading leaves a full second after the change.
                          for (int i = 0; i < 2; ++i)
                            kept.mean = card->GetPresentStatistics(8, &kept.deviation, false);
                          kept.range = card->GetCalibrationRange();
                          for (int i = 0; i < 3; ++i)
                            followed.mean =
                                card->GetPresentStatistics(8, &followed.deviation, true);
                          followed.range = card->GetCalibrationRange();
                          d.EndDialog(fw::IDCANCEL);
                        }});
  card->CalibrateChannel(8);
  EXPECT_DOUBLE_EQ(kept.range, 5.0);
  EXPECT_NEAR(kept.mean, 0.3, 0.002 * 5);
  EXPECT_DOUBLE_EQ(followed.range, 0.5);
  EXPECT_NEAR(followed.mean, 0.3, 0.002 * 0.5);
  const auto set = Entries("setRange");
  // One entry for all five readings: the ones that did not follow the signal set no range.
  ASSERT_EQ(set.size(), 1u);
  EXPECT_EQ(set[0].Int("module"), 1) << "the SGU9's position in the configuration";
  EXPECT_EQ(set[0].Int("channel"), 2);
}

TEST_F(VozaCalibrate, AFailingReadEndsTheReadingWithOneMessage) {
  Make("present dc 0.3\nrange 0.5\nunpaced\nfail-getdata 1500 -7", {"DIC6B", "SGU9"});
  card->SetClock("0.001", "sec", "", false, false);
  // Four readings, so that several come after the failure and a message repeated on each of them
  // would be counted.
  std::vector<double> means;
  DialogAnswers answers(IDD_KALIBRIERUNG, {[&](fw::Dialog& d) {
                          for (int i = 0; i < 4; ++i) {
                            double deviation = 0.0;
                            means.push_back(card->GetPresentStatistics(8, &deviation, false));
                          }
                          d.EndDialog(fw::IDCANCEL);
                        }});
  told.Clear();
  card->CalibrateChannel(8);
  // Stops the test here if the drive did not run to its end, since the lines below index the
  // vector.
  ASSERT_EQ(means.size(), 4u);
  EXPECT_NEAR(means[0], 0.3, 0.001);
  // The second second fails: the last statistics stay, told once.
  EXPECT_DOUBLE_EQ(means[3], means[0]);
  // The whole text is compared, with the scenario's -7 in it, so other messages are not counted.
  int failures = 0;
  for (const auto& m : told.All())
    failures += m.text == "The recorder delivers no more values (-7)." ? 1 : 0;
  EXPECT_EQ(failures, 1);
}

TEST_F(VozaCalibrate, AutoZeroOfTheMarkedStrainGaugeChannels) {
  // "DIC6B" channels 0-5, "SGU9" channels 6-14 (scan index 1).
  struct Case {
    const char* knob;
    bool fails;
  } cases[] = {
      {"auto-zero done 2", false}, {"auto-zero failed 2", true}, {"auto-zero stuck", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.knob);
    Make(c.knob, {"DIC6B", "SGU9"});
    // No waiting between the steps, and a short limit so that the "stuck" case ends after 300 ms.
    card->m_nAutoZeroWaitMs = 0;
    card->m_nAutoZeroTimeoutMs = 300;
    card->ToggleChannelSelection(0, fw::MK_CONTROL);  // not a strain-gauge channel
    // Rows 7 and 10 are places 1 and 4 of the second module, whose first row is 6. Row 0 is marked
    // too but must not appear among the started channels.
    card->ToggleChannelSelection(7, fw::MK_CONTROL);
    card->ToggleChannelSelection(10, fw::MK_CONTROL);
    card->m_ErrorList.clear();
    ASSERT_TRUE(qztest::WriteFile(log, ""));
    card->AutoZero(0);
    const auto started = Entries("autoZero");
    ASSERT_EQ(started.size(), 2u);
    EXPECT_EQ(started[0].Int("module"), 1);
    EXPECT_EQ(started[0].Int("channel"), 1);
    EXPECT_EQ(started[1].Int("channel"), 4);
    const auto states = Entries("autoZeroState");
    if (!c.fails) {
      // Busy twice, then done, for each channel.
      ASSERT_EQ(states.size(), 6u);
      // The first channel's answers are entries 0 to 2: 0 while it is busy, 1 when it is done.
      EXPECT_EQ(states[1].Int("result"), 0);
      EXPECT_EQ(states[2].Int("result"), 1);
      EXPECT_TRUE(card->m_ErrorList.empty());
    } else {
      // Two entries show that a failure on the first channel does not keep the second from being
      // tried. Each entry starts with the channel's row in the table, not its place on the module.
      ASSERT_EQ(card->m_ErrorList.size(), 2u);
      EXPECT_EQ(card->m_ErrorList[0],
                "7,0,Error:Can't execute auto zero.\nCheck your Sensor, sensor cables");
      EXPECT_EQ(card->m_ErrorList[1].rfind("10,0,Error:", 0), 0u);
    }
    const auto kinds = Kinds();
    ASSERT_FALSE(kinds.empty());
    // The closing setOption is expected in all three cases, so a failed or stuck auto zero must
    // not leave early without it.
    EXPECT_EQ(kinds.back(), "setOption");
    EXPECT_EQ(Entries("setOption").back().Get("text"), "");
  }
}

TEST_F(VozaCalibrate, InSensorModeOnlyChannelsWithAMeasuringRangeAreZeroed) {
  Make("", {"SGU9"});
  card->m_nAutoZeroWaitMs = 0;
  card->ToggleSensorMode();
  card->GetChanDef(2)->strRangeLow = "-10";
  card->GetChanDef(2)->strRangeHigh = "10";
  card->GetChanDef(3)->strRangeLow = "-10";  // only one end
  // Cleared explicitly, so that no value from the configuration can complete the range. Both
  // channels are marked, and only the one with two ends may start.
  card->GetChanDef(3)->strRangeHigh.clear();
  card->ToggleChannelSelection(2, fw::MK_CONTROL);
  card->ToggleChannelSelection(3, fw::MK_CONTROL);
  card->AutoZero(0);
  const auto started = Entries("autoZero");
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0].Int("channel"), 2);
}

TEST_F(VozaCalibrate, TheCanViewerNeitherStartsNorUnbindsThePlugin) {
  Make("", {"DIC6B"});
  // Counted after Make, because building the card already calls the plug-in; only calls beyond
  // this number would be a fault of the viewer's start or stop.
  const std::size_t calls = Log().size();
  EXPECT_FALSE(card->StartLog());
  card->StopLog();
  EXPECT_EQ(Log().size(), calls) << "no entry point is called";
  EXPECT_TRUE(card->IsPluginBound());
  EXPECT_NE(card->m_pDrvGetData, nullptr) << "the base's entry points stay bound";
}

}  // namespace
