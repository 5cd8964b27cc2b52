// The "OUT6" outputs of the ZAVaVoz 4 card during a measurement through the real VOZA.so:
// a data file of ours played in output mode 1 (scaled, saturated, then zeros), inputs
// looped in mode 2, and a playback file that no longer opens.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <thread>

#include "DataFile.h"
#include "KdtFixture.h"
#include "Resources.h"
#include "SimSignal.h"
#include "TestWorld.h"
#include "TextUtil.h"
#include "VozaFixture.h"
#include "VozaOutputs.h"

namespace {

using Clock = std::chrono::steady_clock;
using vozatest::Configure;

// A buffer's worth of values and 500 more: the start fills every buffer (more than one read
// of the file), a later feed ends the file within a buffer.
constexpr std::int64_t kFileSamples =
    static_cast<std::int64_t>(vozasim::kOutputUnits) * vozasim::kOutputValuesPerUnit + 500;

class VozaOutput : public vozatest::VozaFixture {
protected:
  void SetUp() override {
    VozaFixture::SetUp();
    fw::SetUiLanguage(fw::Language::English);
  }
  void TearDown() override {
    card.reset();
    VozaFixture::TearDown();
  }

  // A card of the given modules at 10 kHz for 1 s; the recorder finds them in the order
  // scan gives (positions in types), else in that order.
  void Recorder(const std::vector<std::string>& types, std::vector<int> scan = {}) {
    if (scan.empty())
      for (std::size_t i = 0; i < types.size(); ++i) scan.push_back(static_cast<int>(i));
    std::string text = "recorder R1 2 61\n";
    for (const int i : scan)
      text += FormatC("module %d M%d 1 0 1 1 1 1\n",
                      types[static_cast<std::size_t>(i)] == "OUT6" ? 18 : 0, i);
    Scenario(text);
    card = MakeCard();
    card->MessPath = dir + "/";
    card->MessDatei = "run";
    card->Messdauer = 1.0;
    Configure(*card, types);
    for (std::size_t i = 0; i < types.size(); ++i)
      card->Modules()[i].m_strSerial = FormatC("M%d", int(i));
    card->ScanModules(false);
    card->SetClock("10", "kHz", "", false, false);
  }
  CVOZAModul& Out6() {
    for (CVOZAModul& m : card->Modules())
      if (m.GetType() == VOZA_OUT6) return m;
    throw std::logic_error("no OUT6");
  }
  CChanDef& Ch(int c) { return *card->GetChanDef(c); }
  // An output's scaling: volts u1..u2 over the physical p1..p2.
  void Scale(int c, double u1, double u2, double p1, double p2) {
    CChanDef& d = Ch(c);
    d.strVonUe = FormatC("%g", u1);
    d.strBisUe = FormatC("%g", u2);
    d.strVon = FormatC("%g", p1);
    d.strBis = FormatC("%g", p2);
  }
  bool PrepareAndProgram() { return vozatest::PrepareAndProgram(*card, message); }
  void Measure() {
    ASSERT_TRUE(card->Start()) << told.LastText();
    const auto until = Clock::now() + std::chrono::seconds(60);
    while (card->IsRunning() && Clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_FALSE(card->IsRunning());
    ASSERT_TRUE(card->Stop()) << card->GetAcqFailure();
  }
  // What the stand-in recorded for an output.
  static std::vector<std::int16_t> Played(int output) {
    const std::string bytes = qztest::ReadFile(vozasim::OutputRecordPath(output));
    std::vector<std::int16_t> values(bytes.size() / 2);
    if (!values.empty()) std::memcpy(values.data(), bytes.data(), values.size() * 2);
    return values;
  }

  std::unique_ptr<CCardVOZA> card;
  std::string message;
};

TEST_F(VozaOutput, AFilePlaysScaledAndSaturatedThenZeros) {
  // Channel 0 a ramp over -8..8 V, channel 1 steps over -10..10 V.
  kdt::Recording rec;
  for (int c = 0; c < 2; ++c) {
    kdt::Channel ch;
    ch.name = FormatC("file%d", c);
    ch.mnr = FormatC("F%d", c);
    ch.ampli = 0.001;
    ch.frames = kFileSamples;
    ch.interval = 0.0001;
    rec.channels.push_back(ch);
  }
  rec.raw = [](int c, std::int64_t i) {
    return c == 0 ? static_cast<double>(i % 16001 - 8000)
                  : static_cast<double>((i * 7919) % 20001 - 10000);
  };
  const std::string file = dir + "/play.kdt";
  ASSERT_TRUE(kdt::WriteKdt(file, rec));

  Recorder({"DIC6B", "OUT6"});
  Ch(0).bEin = true;
  CVOZAModul& out = Out6();
  out.OUT6 = 1;
  out.OUT6File = file;
  const int first = out.m_nFirstChannel;
  // Output 0: -5..5 V over -5..5 (6553.6 counts a unit, no offset); output 1: -10..10 V
  // over 0..10 (13107.2 counts a unit, offset -65536).
  Scale(first, -5, 5, -5, 5);
  Scale(first + 1, -10, 10, 0, 10);
  const double gain[2] = {6553.6, 13107.2}, offset[2] = {0.0, -65536.0};
  ASSERT_TRUE(PrepareAndProgram()) << message << told.LastText();
  ASSERT_EQ(card->GetOutputBlock().nChannels, 2);
  Measure();

  CDataFile reader;
  ASSERT_TRUE(reader.Open(file, CDataFile::kReadFlags));
  std::vector<float> values(static_cast<std::size_t>(kFileSamples));
  for (int k = 0; k < 2; ++k) {
    SCOPED_TRACE(k);
    reader.SeekSample(0, k);
    ASSERT_EQ(reader.ReadSamplesFloat(values.data(), k, static_cast<int>(kFileSamples)),
              kFileSamples);
    const std::vector<std::int16_t> played = Played(k);
    // The file, then at least one buffer unit of zeros after its end.
    ASSERT_GT(played.size(), static_cast<std::size_t>(kFileSamples));
    int top = 0, bottom = 0;
    for (std::size_t i = 0; i < played.size(); ++i) {
      double want = 0.0;
      if (i < values.size()) {
        want = std::trunc(static_cast<double>(values[i]) * gain[k] + offset[k]);
        want = std::fmin(32767.0, std::fmax(-32768.0, want));
      }
      ASSERT_EQ(played[i], want) << i;
      top += played[i] == 32767;
      bottom += played[i] == -32768;
    }
    EXPECT_GT(top, 1000);
    EXPECT_GT(bottom, 1000);
  }
  // The start filled the whole buffers at once; outputs the file has no channel for got
  // nothing.
  const auto writes = Entries("writeOutBuffer");
  ASSERT_GE(writes.size(), 4u);
  EXPECT_EQ(writes[0].Int("units"), vozasim::kOutputUnits);
  EXPECT_EQ(writes[1].Int("output"), 1);
  for (const auto& w : writes) EXPECT_EQ(w.Int("result"), 0) << w.line;
  EXPECT_TRUE(Played(2).empty());
}

TEST_F(VozaOutput, OutputsLoopTheInputsTheirMeasuringPointsName) {
  // The outputs stand before their sources: an output must not find itself. The input
  // module is the recorder's first (scan index 0, place 0 is what an unrouted output's
  // entry must not say).
  Recorder({"OUT6", "DIC6B"}, {1, 0});
  CVOZAModul& out = Out6();
  out.OUT6 = 2;
  const int inputs = card->Modules()[1].m_nFirstChannel;
  Ch(inputs).bEin = Ch(inputs + 2).bEin = true;
  Ch(inputs).strMnr = "A0";
  Ch(inputs + 2).strMnr = "A2";
  // Output 0 plays input 2, output 1 names no channel, output 2 input 0; output 4 stands
  // after the empty output 3 and is not routed.
  const char* mnr[6] = {"A2", "nowhere", " A0", "", "A0", ""};
  for (int k = 0; k < 6; ++k) Ch(k).strMnr = mnr[k];
  ASSERT_TRUE(PrepareAndProgram()) << message << told.LastText();
  const auto init = Entries("init");
  ASSERT_FALSE(init.empty());
  EXPECT_EQ(init.back().Int("outputMode"), 2);
  EXPECT_EQ(init.back().Int("outputChannels"), 2);
  Measure();

  // The source rows as the stand-in received them.
  auto rowOf = [&](int place) {
    for (const auto& a : Entries("initAmplifier"))
      if (a.Int("module") == 0 && a.Int("channel") == place) return static_cast<int>(a.Int("row"));
    return -1;
  };
  const int sources[3] = {rowOf(2), -1, rowOf(0)};
  ASSERT_GE(sources[0], 0);
  ASSERT_GE(sources[2], 0);
  for (int k = 0; k < vozasim::kOutputs; ++k) {
    SCOPED_TRACE(k);
    const std::vector<std::int16_t> played = Played(k);
    if (k != 0 && k != 2) {
      EXPECT_TRUE(played.empty());
      continue;
    }
    ASSERT_GE(played.size(), 10000u);
    const qzsim::Signal s = qzsim::DefaultAnalogSignal(sources[k]);
    for (std::size_t f = 0; f < played.size(); ++f)
      ASSERT_EQ(played[f], qzsim::SignalRaw16(s, static_cast<std::int64_t>(f))) << f;
  }
}

TEST_F(VozaOutput, ThePlayFileIsCheckedByThePreparationAndOpenedAgainByTheStart) {
  const std::string file = dir + "/play.kdt";
  auto write = [&](int channels, std::int64_t frames, double interval) {
    kdt::Recording rec;
    for (int c = 0; c < channels; ++c) {
      kdt::Channel ch;
      ch.name = FormatC("file%d", c);
      ch.frames = frames;
      ch.interval = interval;
      rec.channels.push_back(ch);
    }
    rec.raw = [](int, std::int64_t i) { return static_cast<double>(i); };
    ASSERT_TRUE(kdt::WriteKdt(file, rec));
  };
  // The outputs stand before an input module whose first row a seventh file channel must
  // not rename.
  Recorder({"OUT6", "DIC6B"});
  const int inputs = card->Modules()[1].m_nFirstChannel;
  Ch(inputs).bEin = true;
  Ch(inputs).strName = "input";
  Out6().OUT6 = 1;
  Out6().OUT6File = file;
  for (int k = 0; k < 6; ++k) Scale(k, -5, 5, -5, 5);
  struct Case {
    int channels;
    std::int64_t frames;
    double interval;
    const char* refusal;  // nullptr: prepared
  };
  const Case cases[] = {
      {1, 100, 0.001, "sample rate that does not fit"},
      {1, 0, 0.0001, "holds no samples"},
      {7, 100, 0.0001, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.channels);
    write(c.channels, c.frames, c.interval);
    const bool prepared = PrepareAndProgram();
    if (c.refusal) {
      EXPECT_FALSE(prepared);
      EXPECT_NE(message.find(c.refusal), std::string::npos) << message;
      continue;
    }
    ASSERT_TRUE(prepared) << message << told.LastText();
    EXPECT_EQ(card->GetOutputBlock().nChannels, 6);
    EXPECT_EQ(Ch(5).strName, "file5");
    EXPECT_EQ(Ch(inputs).strName, "input");
  }

  // Gone by the start: nothing runs.
  ASSERT_EQ(std::remove(file.c_str()), 0);
  EXPECT_FALSE(card->Start());
  EXPECT_NE(told.LastText().find("OUT6 module cannot be opened"), std::string::npos)
      << told.LastText();
  EXPECT_FALSE(card->IsRunning());
  EXPECT_TRUE(card->IsPluginBound());
  EXPECT_TRUE(Entries("run").empty());
  EXPECT_TRUE(Entries("outBufferFree").empty());
}

}  // namespace
