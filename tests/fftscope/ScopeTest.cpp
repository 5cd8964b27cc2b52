// The scope on live channels at 10 kHz: the split before and after the trigger, rising and
// falling edges at 0, 50 and 100 % before the trigger, the history the first screen needs,
// the automatic level, a picture that stands still over many ticks, the automatic Y range,
// and the four boxes with their dialogs and the wheel.
#include <QImage>
#include <cmath>

#include "ChildWndDataViewScope.h"
#include "DataWindowFrames.h"
#include "DataWindowIds.h"
#include "DiagramIds.h"
#include "DlgTrigger.h"
#include "DlgYParameter.h"
#include "FftScope.h"
#include "Resources.h"

namespace {

using fftscopetest::At;
using fftscopetest::Sine;

qztest::FeedChannel Wave(const std::string& mnr, qztest::FeedWave wave, double frequency,
                         double amplitude, double offset) {
  qztest::FeedChannel c = Sine(mnr, "Welle" + mnr, frequency, amplitude, offset);
  c.wave = wave;
  return c;
}

class Scope : public fftscopetest::Windows {
protected:
  // 0: sine 50 Hz ±1; 1: square 50 Hz between 1 and 3; 2: sine from 2 to 6; 3: sine from
  // 0.3 to 0.7; 4: sine from -3 to 2; 5: ramp of 2 s from -1 to 1; 6: written by the test.
  void SetUp() override {
    Windows::SetUp();
    ASSERT_FALSE(HasFatalFailure());
    using qztest::FeedWave;
    Republish(10000, {Sine("1", "Sinus", 50, 1), Wave("2", FeedWave::Square, 50, 1, 2),
                      Sine("3", "Hoch", 50, 2, 4), Sine("4", "Klein", 50, 0.2, 0.5),
                      Sine("5", "Schief", 50, 2.5, -0.5), Wave("6", FeedWave::Ramp, 0.5, 1, 0),
                      Sine("7", "Frei", 1, 0, 0)});
    ASSERT_EQ(g_KanalListe.GetSize(), 7);
    Start();
  }
  CChildWndDataViewScope* OpenScope(int kanal, int timeIndex, const std::string& position) {
    auto* s = Open<CChildWndDataViewScope>(5);
    if (!s) return nullptr;
    EXPECT_EQ(s->GetKanal(), 0) << "a new scope starts on channel 0";
    s->AddKanal(kanal, {}, true);
    s->SetTimeIndex(timeIndex);
    s->SetTriggerPos(position);
    return s;
  }
  // Ticks of n samples until the scope captured one screen more (at most 50 ticks).
  bool FeedUntilCaptured(CChildWndDataViewScope* s, int n) {
    const std::int64_t before = s->GetCaptureCount();
    for (int i = 0; i < 50 && s->GetCaptureCount() == before; ++i) Feed(n);
    return s->GetCaptureCount() > before;
  }
  // Values into channel 6 only, then a cycle.
  void Write6(std::vector<float> values) {
    KX_WriteChanFloat(6, values.data(), static_cast<int>(values.size()));
    run->frame().UpdateCycle();
  }
};

TEST_F(Scope, TheScreenIsSplitAtTheTriggerPosition) {
  CChildWndDataViewScope* s = OpenScope(0, 6, "20%");
  ASSERT_NE(s, nullptr);
  Feed(10);
  int n = 0, pre = 0, post = 0, perScreen = 0;
  s->ComputeSplit(&n, &pre, &post, &perScreen);
  EXPECT_EQ(n, 100) << "0.01 s at 10 kHz";
  EXPECT_EQ(pre, 20);
  EXPECT_EQ(post, 80);
  EXPECT_EQ(perScreen, 101);
  EXPECT_EQ(s->GetRingCapacity(), 4 * 10001) << "four seconds and four values";
  EXPECT_STREQ(CChildWndDataViewScope::TimeText(0), "1.0");
  EXPECT_STREQ(CChildWndDataViewScope::TimeText(9), "0.001");
}

TEST_F(Scope, RisingAndFallingEdgesAtZeroHalfAndFullPreTrigger) {
  for (const char slope : {'+', '-'}) {
    for (const int percent : {0, 50, 100}) {
      SCOPED_TRACE(std::string("slope ") + slope + ", " + std::to_string(percent) + " %");
      CChildWndDataViewScope* s = OpenScope(0, 6, std::to_string(percent) + "%");
      ASSERT_NE(s, nullptr);
      s->SetTriggerMode(1);
      s->SetTriggerLevel("0");
      s->SetTriggerSlope(slope);
      ASSERT_TRUE(FeedUntilCaptured(s, 150));
      ASSERT_FALSE(s->IsPairTrace());
      ASSERT_EQ(s->GetTraceCount(), 100);
      const float* t = s->GetTrace();
      const int pre = percent;  // 100 samples on the screen
      // The sample at "pre" is the one after the crossing; the one before it lies at or
      // on the other side of the level.
      const float after = pre < 100 ? t[pre] : s->RingValue(s->GetTriggerIndex());
      const float before = pre > 0 ? t[pre - 1] : s->RingValue(s->GetTriggerIndex() - 1);
      if (slope == '+') {
        EXPECT_GT(after, 0.0f);
        EXPECT_LE(before, 0.0f);
      } else {
        EXPECT_LT(after, 0.0f);
        EXPECT_GE(before, 0.0f);
      }
      EXPECT_LT(std::fabs(after), 0.05f) << "a sample next to the crossing";
      run->frame().RemoveRecorder(run->frame().GetFrameCount() - 1);
    }
  }
}

TEST_F(Scope, TheLevelIsCrossedOnlyFromAtOrBelowToAbove) {
  struct Case {
    std::vector<float> values;
    bool triggers;
  };
  const Case cases[] = {{{-1, 1}, true}, {{0, 1}, true}, {{0, 0}, false}, {{0, -1}, false}};
  for (const Case& c : cases) {
    CChildWndDataViewScope* s = OpenScope(6, 9, "0%");
    ASSERT_NE(s, nullptr);
    s->SetTriggerMode(1);
    Write6(c.values);
    EXPECT_EQ(s->GetTriggerIndex() >= 0, c.triggers) << c.values[0] << " -> " << c.values[1];
    if (c.triggers) {
      EXPECT_EQ(s->RingValue(s->GetTriggerIndex()), 1.0f);
    }
    run->frame().RemoveRecorder(run->frame().GetFrameCount() - 1);
  }
  // 20 % of 10 samples: two samples of history before a trigger counts.
  CChildWndDataViewScope* s = OpenScope(6, 9, "20%");
  ASSERT_NE(s, nullptr);
  s->SetTriggerMode(1);
  Write6({-1, 1});
  EXPECT_EQ(s->GetTriggerIndex(), -1) << "no history yet";
  Write6({-1, -1, 1});
  EXPECT_GE(s->GetTriggerIndex(), 0);
  EXPECT_EQ(s->GetRemaining(), 7) << "8 after the trigger, the trigger's own among them";
  Write6(std::vector<float>(7, 2.0f));
  EXPECT_EQ(s->GetCaptureCount(), 1) << "exactly the awaited count completes the screen";
  EXPECT_EQ(s->GetTraceCount(), 10);
}

TEST_F(Scope, TheAutomaticLevelFollowsTheSignal) {
  // 0.02 s: one period of the 50 Hz signals on the screen.
  CChildWndDataViewScope* high = OpenScope(2, 5, "20%");
  ASSERT_NE(high, nullptr);
  Feed(500);
  EXPECT_NEAR(high->GetTriggerLevel(), 4.0f, 1e-3) << "2 to 6: the middle";
  CChildWndDataViewScope* across = OpenScope(4, 5, "20%");
  ASSERT_NE(across, nullptr);
  across->SetTriggerLevel("1.5");
  Feed(500);
  EXPECT_EQ(across->GetTriggerLevel(), 1.5f) << "a level inside the signal stays";
  across->SetTriggerLevel("7");
  Feed(500);
  EXPECT_EQ(across->GetTriggerLevel(), 0.0f) << "-3 to 2 crosses zero";
}

TEST_F(Scope, ThePictureStandsStillOverManyTicks) {
  CChildWndDataViewScope* s = OpenScope(0, 6, "20%");
  ASSERT_NE(s, nullptr);
  // A level between two samples: every period triggers at the same one.
  s->SetTriggerMode(1);
  s->SetTriggerLevel("0.5");
  ASSERT_TRUE(FeedUntilCaptured(s, 100));
  const auto draw = [&] {
    return fftscopetest::Picture(*s, [&](fw::Dc* dc) { s->DrawScope(dc); });
  };
  const QImage first = draw();
  int compared = 0;
  for (int i = 0; i < 20; ++i) {
    ASSERT_TRUE(FeedUntilCaptured(s, 100));
    EXPECT_TRUE(draw() == first) << "capture " << i << " moved";
    ++compared;
  }
  EXPECT_EQ(compared, 20);
  // And it shows the trace: navy pixels inside the plot.
  int navy = 0;
  const fw::Rect& p = s->GetPlotRect();
  for (int y = p.top; y < p.bottom; ++y)
    for (int x = p.left; x < p.right; ++x) navy += first.pixel(x, y) == qRgb(0, 0, 128);
  EXPECT_GT(navy, 50);
}

TEST_F(Scope, TheAutomaticYRangeTakesNiceBoundsAndGrowsOnly) {
  CChildWndDataViewScope* small = OpenScope(3, 5, "20%");
  ASSERT_NE(small, nullptr);
  small->SetAutoY(true);
  ASSERT_TRUE(FeedUntilCaptured(small, 300));
  EXPECT_EQ(small->GetYTopText(), "0.8");
  EXPECT_EQ(small->GetYBottomText(), "0.3");

  CChildWndDataViewScope* s = OpenScope(6, 5, "20%");
  ASSERT_NE(s, nullptr);
  s->SetAutoY(true);
  std::vector<float> wide(600), narrow(600);
  for (int i = 0; i < 600; ++i) {
    wide[static_cast<std::size_t>(i)] = static_cast<float>(2.5 * std::sin(i * 0.0314159) - 0.5);
    narrow[static_cast<std::size_t>(i)] = static_cast<float>(std::sin(i * 0.0314159));
  }
  Write6(wide);  // the history a trigger needs before it
  Write6(wide);
  ASSERT_EQ(s->GetCaptureCount(), 1);
  EXPECT_EQ(s->GetYTopText(), "5");
  EXPECT_EQ(s->GetYBottomText(), "-5");
  Write6(narrow);
  ASSERT_EQ(s->GetCaptureCount(), 2);
  EXPECT_EQ(s->GetYTopText(), "5") << "a narrower trace keeps the range";
  EXPECT_EQ(s->GetYBottomText(), "-5");
}

TEST_F(Scope, AutomaticYCoversAllPairsAndAConstantScreen) {
  // One second of a ramp from 0 to 1: more samples than twice the plot's width.
  CChildWndDataViewScope* s = OpenScope(5, 0, "0%");
  ASSERT_NE(s, nullptr);
  s->SetTriggerMode(1);
  s->SetTriggerLevel("0");
  s->SetAutoY(true);
  ASSERT_TRUE(FeedUntilCaptured(s, 20000));
  ASSERT_TRUE(s->IsPairTrace());
  EXPECT_NEAR(s->GetTraceCount(), s->GetPlotRect().Width() + 1, 2) << "a pair per column";
  float most = -1;
  for (int i = 0; i < 2 * s->GetTraceCount(); ++i) most = std::max(most, s->GetTrace()[i]);
  EXPECT_GT(most, 0.99f);
  EXPECT_GE(std::atof(s->GetYTopText().c_str()), most) << "the last pairs count too";

  // The screen before the rising edge of the square wave: all values 1.
  CChildWndDataViewScope* flat = OpenScope(1, 9, "100%");
  ASSERT_NE(flat, nullptr);
  flat->SetTriggerMode(1);
  flat->SetTriggerLevel("2");
  flat->SetAutoY(true);
  ASSERT_TRUE(FeedUntilCaptured(flat, 300));
  for (int i = 0; i < flat->GetTraceCount(); ++i) ASSERT_EQ(flat->GetTrace()[i], 1.0f);
  EXPECT_LT(std::atof(flat->GetYBottomText().c_str()), 1.0);
  EXPECT_GT(std::atof(flat->GetYTopText().c_str()), 1.0) << "a span around the value";
}

TEST_F(Scope, TheBoxesOpenTheDialogsAndTheWheelTurnsTimeAndChannel) {
  CChildWndDataViewScope* s = OpenScope(0, 4, "20%");
  ASSERT_NE(s, nullptr);
  s->RedrawWindow(nullptr, fw::RDW_INVALIDATE | fw::RDW_ERASE | fw::RDW_UPDATENOW);
  const auto centre = [&](int zone) { return s->GetZone(zone).CenterPoint(); };
  EXPECT_EQ(s->HitZone(centre(1)), 1);
  EXPECT_EQ(s->HitZone(s->GetPlotRect().CenterPoint()), 0);

  s->SendMessage(fw::WM_LBUTTONDOWN, fw::MK_LBUTTON, At(centre(1)));
  EXPECT_EQ(s->GetTimeIndex(), 5) << "left: a shorter time";
  s->SendMessage(fw::WM_RBUTTONDOWN, fw::MK_RBUTTON, At(centre(1)));
  s->SendMessage(fw::WM_RBUTTONDOWN, fw::MK_RBUTTON, At(centre(1)));
  EXPECT_EQ(s->GetTimeIndex(), 3);
  s->SetTimeIndex(9);
  s->SendMessage(fw::WM_LBUTTONDOWN, fw::MK_LBUTTON, At(centre(1)));
  EXPECT_EQ(s->GetTimeIndex(), 9) << "0.001 s is the shortest";

  qztest::OnNextModalDialog([](fw::Dialog& dlg) {
    ASSERT_NE(dynamic_cast<CDlgTrigger*>(&dlg), nullptr);
    dlg.SetDlgItemText(IDC_TRG_LEVEL, "0.25");
    dlg.SetDlgItemText(IDC_TRG_PRETRIGGER, "50%");
    dlg.CheckRadioButton(IDC_RADIO_FIRST, IDC_RADIO_SECOND, IDC_RADIO_SECOND);
    dlg.CheckDlgButton(IDC_TRG_AUTO, 0);
    dlg.CheckDlgButton(IDC_TRG_MANUAL, 1);
    dlg.OnOK();
  });
  s->SendMessage(fw::WM_LBUTTONUP, 0, At(centre(3)));
  EXPECT_EQ(s->GetTriggerLevelText(), "0.25");
  EXPECT_EQ(s->GetTriggerLevel(), 0.25f);
  EXPECT_EQ(s->GetTriggerSlope(), '-');
  EXPECT_EQ(s->GetTriggerMode(), 1);
  EXPECT_EQ(s->GetTriggerPosText(), "50%");

  int step = 0;
  qztest::OnNextModalDialog([&](fw::Dialog& dlg) {
    dlg.SetDlgItemText(IDC_YHIGH, "2");
    dlg.SetDlgItemText(IDC_YLOW, "2.0");
    dlg.CheckDlgButton(IDC_BIPOLAR, 0);
    dlg.OnOK();  // equal: refused, the dialog stays
    step = 1;
    dlg.SetDlgItemText(IDC_YLOW, "-3");
    dlg.OnOK();
  });
  s->SendMessage(fw::WM_LBUTTONUP, 0, At(centre(2)));
  EXPECT_EQ(step, 1);
  EXPECT_EQ(boxes.LastText(), fw::LoadString(IDS_EQUAL_LIMITS));
  EXPECT_EQ(s->GetYTopText(), "2");
  EXPECT_EQ(s->GetYBottomText(), "-3");
  EXPECT_FALSE(s->IsAutoY()) << "a range typed ends the automatic one";
  s->SendMessage(fw::WM_LBUTTONUP, 0, At(centre(4)));
  EXPECT_TRUE(s->IsAutoY());
  EXPECT_EQ(s->GetYTopText(), "-1e37");

  // The wheel: away from the user a shorter time or the next channel.
  fw::Point screen = centre(1);
  s->ClientToScreen(&screen);
  s->SetTimeIndex(4);
  EXPECT_TRUE(s->Wheel(0, 120, screen));
  EXPECT_EQ(s->GetTimeIndex(), 5);
  EXPECT_TRUE(s->Wheel(0, -120, screen));
  EXPECT_EQ(s->GetTimeIndex(), 4);
  screen = centre(2);
  s->ClientToScreen(&screen);
  s->AddKanal(5, {}, true);
  EXPECT_TRUE(s->Wheel(0, 120, screen));
  EXPECT_EQ(s->GetKanal(), 6);
  EXPECT_TRUE(s->Wheel(0, 120, screen));
  EXPECT_EQ(s->GetKanal(), 6) << "the last channel stays the last";
  EXPECT_TRUE(s->Wheel(0, -120, screen));
  EXPECT_EQ(s->GetKanal(), 5);

  // The dialog's delete button leaves the scope without a channel.
  qztest::OnNextModalDialog([](fw::Dialog& dlg) { dlg.EndDialog(CDlgYParameter::kDeleteKanal); });
  s->SendMessage(fw::WM_LBUTTONUP, 0, At(centre(2)));
  EXPECT_EQ(s->GetKanal(), -1);
  EXPECT_FALSE(s->HasValidKanal());
  Feed(500);
  EXPECT_EQ(s->GetTraceCount(), 0);
}

TEST_F(Scope, AChannelWithoutIntervalIsNone) {
  using qztest::FeedWave;
  qztest::FeedChannel broken = Sine("1", "Kaputt", 50, 1);
  broken.clkrate = -0.001;
  Republish(10000, {broken});
  CChildWndDataViewScope* s = OpenScope(0, 6, "20%");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->GetKanal(), 0);
  EXPECT_FALSE(s->HasValidKanal());
  Feed(1000);
  EXPECT_EQ(s->GetRingCapacity(), 0) << "no ring for an interval of -0.001";
  s->RedrawWindow(nullptr, fw::RDW_INVALIDATE | fw::RDW_ERASE | fw::RDW_UPDATENOW);
}

}  // namespace
