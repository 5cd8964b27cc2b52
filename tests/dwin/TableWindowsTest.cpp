// The min/max window and the level monitor on the whole display: statistics of a known
// signal after the dead time and in blocks of 1,000, exceedance of 0.999 of the range, the
// modes, the dead time of the first row that has its channel, the alarm and warning
// sequence (also both in one read) with the sounds as the platform plays them, the bar of
// an empty range, and their blocks read back byte for byte or damaged.
#include <gtest/gtest.h>

#include <QImage>
#include <cmath>

#include "ChildWndDataViewMinMax.h"
#include "ChildWndDataViewPegel.h"
#include "Dc.h"
#include "Paths.h"
#include "DataWindows.h"
#include "SettingsForm.h"
#include "SoundOutput.h"
#include "TestWorld.h"

using namespace dwintest;

namespace {

class Tables : public DataWindows {
protected:
  void SetUp() override {
    DataWindows::SetUp();
    fw::SetSoundOutputKind(fw::SoundOutputKind::Logged);
  }
};

double MeanOf(int from, int to) { return (from + to) / 2.0; }
double RmsOf(int from, int to) {
  double sum = 0;
  for (int k = from; k <= to; ++k) sum += double(k) * k;
  return std::sqrt(sum / (to - from + 1));
}

}  // namespace

TEST_F(Tables, MinMaxMeanAndRmsOfACounterAfterTheDeadTime) {
  auto* view = Open<CChildWndDataViewMinMax>(3);
  ASSERT_NE(view, nullptr);
  // Mode 0: every analog channel at once, the bits left out.
  ASSERT_EQ(view->GetRowCount(), 3);
  EXPECT_EQ(view->GetRow(0).m_strTitle, "Zaehler");
  EXPECT_EQ(view->GetRow(2).m_strTitle, "Ohne");
  EXPECT_EQ(view->AddKanal(2, fw::Point(), true), -1) << "a digital bit is refused";
  view->SetTotZeit(2.0f);
  view->Reset();
  Start();
  // 1,500 samples: all inside the dead time of 2,000 samples at 1 ms.
  Feed(1500);
  const CLogKanal& count = view->GetRow(0);
  EXPECT_EQ(count.m_dMax, -1e37);
  EXPECT_EQ(count.m_dCurrent, 1499.0) << "the current value also in the dead time";
  // 2,000 more: the first counted sample is the 2,001st (value 2000).
  Feed(2000);
  EXPECT_EQ(count.m_dMin, 2000.0);
  EXPECT_EQ(count.m_dMax, 3499.0);
  // The first block of 1,000 closed when the 1,001st counted sample came.
  EXPECT_DOUBLE_EQ(count.m_dMean, MeanOf(2000, 2999));
  EXPECT_DOUBLE_EQ(count.m_dRMS, RmsOf(2000, 2999));
  EXPECT_EQ(count.m_nBlockCount, 500);
  Feed(500);
  EXPECT_DOUBLE_EQ(count.m_dMean, MeanOf(2000, 2999)) << "the second block is not closed yet";
  Feed(1);
  EXPECT_DOUBLE_EQ(count.m_dMean, MeanOf(3000, 3999));
  EXPECT_DOUBLE_EQ(count.m_dRMS, RmsOf(3000, 3999));

  // 0.999 of the range: the sine of 9.995 passes 9.99, the one of 5 does not.
  EXPECT_TRUE(view->GetRow(1).m_bExceeded);
  EXPECT_FALSE(view->GetRow(2).m_bExceeded);
  EXPECT_TRUE(count.m_bExceeded);
}

TEST_F(Tables, MinMaxWithoutMinAndModesOverflowAndChosen) {
  auto* view = Open<CChildWndDataViewMinMax>(3);
  ASSERT_NE(view, nullptr);
  view->SetTotZeit(0);
  view->m_bMin = false;
  view->Reset();
  Start();
  Feed(1000);
  EXPECT_EQ(view->GetRow(2).m_dMin, 1e37) << "not shown: never taken";
  EXPECT_FALSE(view->GetRow(2).m_bExceeded);
  EXPECT_TRUE(view->GetRow(1).m_bExceeded) << "the maximum alone can pass the range";

  // Mode 1 shows only the rows over their range, one below the other.
  view->SetMode(1);
  view->RedrawWindow(nullptr, fw::RDW_INVALIDATE | fw::RDW_UPDATENOW);
  const int h = view->GetRowHeight();
  EXPECT_EQ(view->RowAt(fw::Point(10, h + 1)), 0);
  EXPECT_EQ(view->RowAt(fw::Point(10, 2 * h + 1)), 1);
  EXPECT_EQ(view->RowAt(fw::Point(10, 3 * h + 1)), -1) << "row 2 is within its range";

  // Mode 2: the chosen rows stay through a rebuild; mode 0 lists every analog channel again.
  view->SetMode(2);
  view->DeleteRow(0);
  run->frame().OnBroadcast(NOTIFY_REFRESH, 0);
  EXPECT_EQ(view->GetRowCount(), 2);
  view->SetMode(0);
  view->AddKanal(1, fw::Point(), true);
  run->frame().OnBroadcast(NOTIFY_REFRESH, 0);
  EXPECT_EQ(view->GetRowCount(), 3);
}

TEST_F(Tables, TheDeadTimeCountsTheFirstRowThatHasItsChannel) {
  auto* view = Open<CChildWndDataViewMinMax>(3);
  ASSERT_NE(view, nullptr);
  view->SetMode(2);
  while (view->GetRowCount() > 0) view->DeleteRow(0);
  view->AddKanal(0, fw::Point(), true);
  view->AddKanal(0, fw::Point(), true);
  view->AddKanal(0, fw::Point(), true);  // one channel in two rows: both get its values
  view->GetRow(0).SetMnr("99");          // its channel is gone
  view->GetRow(0).SetPChan(99);
  view->GetRow(0).m_nKanalnr = -1;
  view->SetTotZeit(1.0f);
  view->Reset();
  Start();
  Feed(999);
  EXPECT_FALSE(view->IsDeadTimeOver());
  Feed(2);
  EXPECT_TRUE(view->IsDeadTimeOver()) << "counted on the counter, the first row that reads";
  EXPECT_EQ(view->GetRow(1).m_dMax, 1000.0) << "row 1 (the counter) counted from its 1,001st";
  EXPECT_EQ(view->GetRow(2).m_dMax, 1000.0);
  EXPECT_EQ(view->GetRow(2).m_dCurrent, 1000.0);

  // A channel without sample interval has no dead time (and no division by zero).
  g_KanalListe[0].SetClkRate(0);
  view->Reset();
  EXPECT_TRUE(view->IsDeadTimeOver());
}

TEST_F(Tables, MinMaxBlockReadsBackByteForByteAndSkipsWhatIsDamaged) {
  auto* view = Open<CChildWndDataViewMinMax>(3);
  ASSERT_NE(view, nullptr);
  view->SetName("Extreme");
  view->SetMode(2);
  view->m_bMean = false;
  view->SetTotZeit(3.5f);
  view->GetRow(1).SetPrecision(5);
  view->RedrawWindow(nullptr, fw::RDW_INVALIDATE | fw::RDW_UPDATENOW);
  StringArchive out;
  view->StoreLoad(out, true);
  const std::string& text = out.Text();
  EXPECT_NE(text.find("\nMean:0\nRMS:1\nMode:2\nTotZeit:3.5\nXPositions:0,100,200,300,400,500\n"),
            std::string::npos)
      << text;
  auto* again = Open<CChildWndDataViewMinMax>(3);
  ASSERT_NE(again, nullptr);
  StringArchive in(text);
  again->StoreLoad(in, false);
  StringArchive twice;
  again->StoreLoad(twice, true);
  EXPECT_EQ(twice.Text(), text);

  // Damaged: too many boundaries, a mode that does not exist, a font block without its
  // end line's partner, a dead time out of range; what is valid is taken up to End:.
  auto* third = Open<CChildWndDataViewMinMax>(3);
  StringArchive bad(
      "Mode:9\nTotZeit:55\nXPositions:5,10,15,20,25,30,35,40,45,50,55,60,65,70\n"
      "LogKanal:\nMnr:2\nPrecision:99\nEnd:\nFont:\nHeight:-30000\nFaceName:Arial\nEnd:\n"
      "Unsinn\nTitle:Gut\nEnd:\nTitle:Danach\n");
  third->StoreLoad(bad, false);
  EXPECT_EQ(third->GetMode(), 0);
  EXPECT_EQ(third->GetTotZeit(), 10.0f);
  EXPECT_EQ(third->GetColumnX(9), 50);
  ASSERT_EQ(third->GetRowCount(), 1);
  EXPECT_EQ(third->GetRow(0).m_nKanalnr, 1) << "found again by its Mnr";
  EXPECT_EQ(third->GetRow(0).GetPrecision(), 15);
  EXPECT_EQ(third->GetRowHeight(), 2000);
  EXPECT_EQ(third->GetName(), "Gut");
}

TEST_F(Tables, LevelMonitorSoundsAlarmsAndWarningsOnceEachTenSeconds) {
  auto* view = Open<CChildWndDataViewPegel>(4);
  ASSERT_NE(view, nullptr);
  ASSERT_EQ(view->AddKanal(1, fw::Point(), true), 0);
  EXPECT_EQ(view->AddKanal(3, fw::Point(), true), -1) << "a digital bit is refused";
  CLogKanal& r = view->GetRow(0);
  // A new row: limits and warning limits at the ends of the range.
  EXPECT_EQ(r.m_dLowerLimit, -10.0);
  EXPECT_EQ(r.m_dUpperWarnLimit, 10.0);
  r.m_dLowerLimit = -9;
  r.m_dUpperLimit = 9;
  r.m_dLowerWarnLimit = -8;
  r.m_dUpperWarnLimit = 8;
  r.m_strSoundFile = "alarm.wav";
  r.m_strSoundFileWarning = "warning.wav";
  const std::string dir = qztest::MakeTempDir("sounds");
  // Two small wave files of the row's own.
  const auto wave = [&](const std::string& name) {
    std::string riff = "RIFF" + std::string(4, '\0') + "WAVEfmt ";
    const unsigned char fmt[] = {16, 0, 0,    0,    1, 0, 1, 0, 0x40, 0x1F,
                                 0,  0, 0x80, 0x3E, 0, 0, 2, 0, 16,   0};
    riff.append(reinterpret_cast<const char*>(fmt), sizeof fmt);
    riff += "data";
    const unsigned char len[] = {8, 0, 0, 0};
    riff.append(reinterpret_cast<const char*>(len), 4);
    riff += std::string(8, '\0');
    EXPECT_TRUE(qztest::WriteFile(dir + "/" + name, riff));
    return dir + "/" + name;
  };
  r.m_strSoundFile = wave("alarm.wav");
  r.m_strSoundFileWarning = wave("warning.wav");
  using E = CChildWndDataViewPegel::Excursion;
  struct Read {
    std::vector<float> values;
    bool rearm;  // timer 2 fired before this read
    E heard;
  } reads[] = {
      {{0, 1, -7.9f}, false, E::None},    // inside the warning limits
      {{8.5f}, false, E::Warning},        // a warning, then 10 s of silence for it
      {{8.6f, -8.5f}, false, E::None},    // still silenced
      {{9.5f}, false, E::Alarm},          // the alarm is still armed
      {{9.7f, 8.8f}, false, E::None},     // both silenced
      {{0, 8.5f, 9.5f}, true, E::Alarm},  // both in one read: the alarm wins
      {{7}, true, E::None},
      {{9.5f, 8.5f}, false, E::Alarm},  // the warning after the alarm is no warning
      {{-8.5f}, false, E::Warning},     // so the warning was still armed
      {{-9.5f}, true, E::Alarm},
  };
  testing::internal::CaptureStderr();
  std::vector<std::string> expected;
  for (const Read& read : reads) {
    if (read.rearm) view->SendMessage(fw::WM_TIMER, CChildWndDataViewPegel::kRearmTimer, 0);
    const E e = view->Evaluate(0, read.values.data(), static_cast<int>(read.values.size()), 0);
    EXPECT_EQ(e, read.heard) << read.values.front();
    if (e == E::Alarm) expected.push_back(r.m_strSoundFile);
    if (e == E::Warning) expected.push_back(r.m_strSoundFileWarning);
    EXPECT_EQ(r.m_dCurrent, read.values.back());
  }
  const std::string log = testing::internal::GetCapturedStderr();
  std::vector<std::string> played;
  for (std::size_t at = 0; (at = log.find("sound: playing \"", at)) != std::string::npos;) {
    at += 16;
    played.push_back(log.substr(at, log.find('"', at) - at));
  }
  EXPECT_EQ(played, expected) << log;

  // A reset arms both again; the dead time keeps the first values silent.
  view->SetTotZeit(0.5f);
  view->Reset();
  EXPECT_TRUE(view->IsAlarmArmed());
  EXPECT_TRUE(view->IsWarningArmed());
  const float loud[] = {9.9f, 9.9f};
  EXPECT_EQ(view->Evaluate(0, loud, 2, 2), E::None) << "all inside the dead time";
}

TEST_F(Tables, AMissingSoundFilePlaysNothingAndSaysSoOnce) {
  auto* view = Open<CChildWndDataViewPegel>(4);
  ASSERT_NE(view, nullptr);
  view->AddKanal(1, fw::Point(), true);
  CLogKanal& r = view->GetRow(0);
  r.m_dUpperLimit = 1;
  r.m_strSoundFile = "/nowhere/hupe.wav";
  const float high[] = {5};
  testing::internal::CaptureStderr();
  for (int i = 0; i < 3; ++i) {
    view->Evaluate(0, high, 1, 0);
    view->Rearm();
  }
  const std::string log = testing::internal::GetCapturedStderr();
  std::size_t said = 0;
  for (std::size_t at = 0; (at = log.find("/nowhere/hupe.wav", at)) != std::string::npos; ++at)
    ++said;
  EXPECT_EQ(said, 1u) << log;
  EXPECT_EQ(log.find("sound: playing"), std::string::npos);
  // A bare name is looked for in the program folder.
  EXPECT_EQ(CChildWndDataViewPegel::SoundPath("alarm.wav"),
            fw::JoinPath(fw::ProgramFolder(), "alarm.wav"));
}

TEST_F(Tables, LevelBarsShowTheirZonesAndAnEmptyRangeNone) {
  auto* view = Open<CChildWndDataViewPegel>(4);
  ASSERT_NE(view, nullptr);
  view->AddKanal(4, fw::Point(), true);  // range -10 .. 10
  view->AddKanal(1, fw::Point(), true);
  CLogKanal& a = view->GetRow(0);
  a.m_dLowerLimit = -5;
  a.m_dUpperLimit = 5;
  a.m_dLowerWarnLimit = -2.5;
  a.m_dUpperWarnLimit = 2.5;
  a.m_dCurrent = 20;  // beyond the range: the mark at the edge
  CLogKanal& b = view->GetRow(1);
  b.m_dRangeMin = b.m_dRangeMax = 3;  // an empty range
  view->GetParentFrame()->MoveWindow(0, 0, 1100, 300);
  view->RedrawWindow(nullptr, fw::RDW_INVALIDATE | fw::RDW_ERASE | fw::RDW_UPDATENOW);
  fw::ClientDc dc(view);
  ASSERT_NE(dc.SurfaceImage(), nullptr);
  const QImage img = *dc.SurfaceImage();
  const int h = view->GetRowHeight();
  const int y = h + h / 2;  // the middle of row 0
  const int x3 = view->GetColumnX(3), x4 = view->GetColumnX(4);
  const auto at = [&](double fraction) {
    return img.pixel(x3 + static_cast<int>((x4 - x3) * fraction), y) & 0xFFFFFF;
  };
  EXPECT_EQ(at(0.1), 0xC00000u) << "below the lower limit: dark red";
  EXPECT_EQ(at(0.3), 0xFF7000u) << "between limit and warning limit: orange";
  EXPECT_EQ(at(0.5), 0x00C000u) << "inside the warning limits: green";
  EXPECT_EQ(at(0.7), 0xFF7000u);
  EXPECT_EQ(img.pixel(x4 - 1, y) & 0xFFFFFF, 0xFFFF00u) << "the mark at the right edge";
  const int y1 = 2 * h + h / 2;
  EXPECT_EQ(img.pixel(x3 + (x4 - x3) / 2, y1) & 0xFFFFFF, 0xFFFFFFu) << "an empty range: no bar";
}

TEST_F(Tables, LevelBlockReadsBackByteForByte) {
  auto* view = Open<CChildWndDataViewPegel>(4);
  ASSERT_NE(view, nullptr);
  view->SetName("Pegel");
  view->AddKanal(0, fw::Point(), true);
  view->AddKanal(4, fw::Point(), true);
  view->GetRow(1).m_dUpperWarnLimit = 4.25;
  view->GetRow(1).m_strSoundFile = "sirene.wav";
  view->SetTotZeit(0.5f);
  StringArchive out;
  view->StoreLoad(out, true);
  const std::string& text = out.Text();
  EXPECT_NE(text.find("\nTitle:Pegel\nTotZeit:0.5\nXPositions:0,100,200,300,400,500\nLogKanal:\n"),
            std::string::npos)
      << text;
  auto* again = Open<CChildWndDataViewPegel>(4);
  StringArchive in(text);
  again->StoreLoad(in, false);
  StringArchive twice;
  again->StoreLoad(twice, true);
  EXPECT_EQ(twice.Text(), text);
  EXPECT_EQ(again->GetRow(1).m_nKanalnr, 4) << "found again by its PChan";
}

TEST_F(Tables, RowsDrawnCellByCellEachCycleLookAsDrawnWhole) {
  // Each cycle draws only the cells whose text, colour or mark changed; after many cycles
  // (the name turning red, the mark moving, blocks closing) the window must look as one
  // drawn whole from the same values.
  auto* minmax = Open<CChildWndDataViewMinMax>(3);
  auto* level = Open<CChildWndDataViewPegel>(4);
  ASSERT_NE(minmax, nullptr);
  ASSERT_NE(level, nullptr);
  for (int k : {0, 1, 4}) level->AddKanal(k, fw::Point(), true);
  CLogKanal& s = level->GetRow(1);
  s.m_dLowerLimit = -8;
  s.m_dUpperLimit = 8;
  s.m_dLowerWarnLimit = -4;
  s.m_dUpperWarnLimit = 4;
  minmax->SetTotZeit(0);
  level->SetTotZeit(0);
  minmax->Reset();
  level->Reset();
  minmax->GetParentFrame()->MoveWindow(0, 0, 800, 200);
  level->GetParentFrame()->MoveWindow(0, 200, 800, 200);
  Start();
  disptest::Settle();
  for (int cycle = 0; cycle < 300; ++cycle) Feed(7);
  for (CChildWndDataViewTable* view :
       std::initializer_list<CChildWndDataViewTable*>{minmax, level}) {
    fw::ClientDc dc(view);
    ASSERT_NE(dc.SurfaceImage(), nullptr);
    const QImage cycled = dc.SurfaceImage()->copy();
    view->RedrawWindow(nullptr, fw::RDW_INVALIDATE | fw::RDW_ERASE | fw::RDW_UPDATENOW);
    const QImage whole = dc.SurfaceImage()->copy();
    ASSERT_EQ(cycled.size(), whole.size());
    int differ = 0;
    for (int y = 0; y < whole.height(); ++y)
      for (int x = 0; x < whole.width(); ++x) differ += cycled.pixel(x, y) != whole.pixel(x, y);
    EXPECT_EQ(differ, 0) << (view == minmax ? "min/max" : "level monitor");
  }
}
