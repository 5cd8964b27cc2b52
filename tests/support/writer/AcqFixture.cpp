/*
 * Controls the test plug-in through its exported functions and records measurements with a card
 * and the real acquisition thread. Plugin looks up each control by name when it is called and does
 * nothing if the lookup fails. Record prepares, starts, polls and stops the card. WriterSource
 * builds on both: it resets the plug-in, sets its word counts before the start, records one block
 * file and returns its path with formulas for the expected values, taken from the same ramp
 * functions the plug-in uses.
 */
#include "AcqFixture.h"

#include <chrono>
#include <memory>
#include <thread>

#include "AcqThread.h"
#include "TextUtil.h"

namespace qzacq {

Plugin::Plugin() { lib_.Load(CTestCard::kPluginName); }

void Plugin::Reset() {
  if (auto f = lib_.Function<QZ_TESTPLUGIN_RESET>("qz_testplugin_reset")) f();
}

void Plugin::Configure(const QzTestPluginConfig& config) {
  if (auto f = lib_.Function<QZ_TESTPLUGIN_CONFIGURE>("qz_testplugin_configure")) f(&config);
}

// Filled in here without asking the plug-in, so these values must be kept equal to those in
// TestPlugin.cpp. Configure replaces everything, so callers start from this and change single
// fields.
QzTestPluginConfig Plugin::Defaults() const {
  QzTestPluginConfig c{};
  c.framesPerCall = 1000;
  c.totalFrames = -1;
  c.failAfterFrames = -1;
  c.failCode = -1;
  c.paced = 0;
  c.oneValue = 1234;
  return c;
}

void Plugin::SetWords(int channel, int words) {
  if (auto f = lib_.Function<QZ_TESTPLUGIN_SETWORDS>("qz_testplugin_setwords")) f(channel, words);
}

// An empty vector passes count 0, which returns the channel to its ramp.
void Plugin::SetPattern(int channel, const std::vector<std::uint32_t>& values) {
  if (auto f = lib_.Function<QZ_TESTPLUGIN_SETPATTERN>("qz_testplugin_setpattern"))
    f(channel, values.data(), static_cast<int>(values.size()));
}

QzTestPluginState Plugin::State() const {
  QzTestPluginState s{};
  if (auto f = lib_.Function<QZ_TESTPLUGIN_GETSTATE>("qz_testplugin_getstate")) f(&s);
  return s;
}

void UseAcquisitionThread(CTestCard& card) {
  card.m_StartThread = [](CCard* c) { StartAcquisitionThread(c); };
}

bool Record(CTestCard& card, std::string& why, int timeoutMs, bool* stopResult) {
  int count = 0;
  if (!card.PrepareChannels(count, why, true)) return false;
  // Has to come before Start, because the card starts no thread without this hook. It replaces a
  // hook the caller has set.
  UseAcquisitionThread(card);
  if (!card.Start()) {
    why = "the start failed";
    return false;
  }
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (card.IsRunning() && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  // Read before Stop is called, so that a timeout can still be told from a measurement that ended
  // by itself.
  const bool ended = !card.IsRunning();
  const bool stopped = card.Stop();
  // Set after a timeout as well, but left untouched when the preparation or the start fails.
  if (stopResult) *stopResult = stopped;
  if (!ended) {
    why = "the measurement did not end by itself";
    return false;
  }
  return true;
}

namespace {

// The raw value the plug-in delivers for acquisition channel e (words 1 or 2) at frame f.
double Raw(int e, int words, std::int64_t f) {
  return words == 2 ? static_cast<double>(QzTestRamp32(e, f))
                    : static_cast<double>(QzTestRamp16(e, f));
}

}  // namespace

kdt::WrittenFile WriterSource(kdt::Org org, const std::string& folder) {
  kdt::WrittenFile file;
  if (org != kdt::Org::Block) {
    file.error = "the recorder writes block files only";
    return file;
  }
  Plugin plugin;
  if (!plugin.Loaded()) {
    file.error = "the test plug-in cannot be loaded";
    return file;
  }
  plugin.Reset();
  // The index is the position among the enabled rows, not the row number. Row 1 is at position 1,
  // while row 7 is at position 4.
  plugin.SetWords(1, 2);

  auto card = std::make_unique<CTestCard>();
  card->MessPath = folder + "/";
  card->MessDatei = "writer";
  card->SetClock("1", "msec", "", false, false);
  card->Messdauer = 40.0205;     // 40,020 frames
  card->SecVorTrigger = 1.4995;  // 1,500 frames before the trigger
  card->m_nFirstDigitalChannel = 7;
  struct Row {
    int row;
    const char* name;
    const char* unit;
    int divider;
    bool wide;
  };
  const Row rows[] = {{0, "Pressure", "bar", 1, false},
                      {1, "Wide", "N", 3, true},
                      {2, "Slow", "V", 5, false},
                      {3, "Fast", "mm", 1, false},
                      {7, "Switch", "", 1, false}};
  for (const Row& r : rows) {
    CChanDef& d = card->m_Records[r.row];
    d.bEin = true;
    d.strMnr = FormatC("%d", r.row + 1);
    d.strName = r.name;
    d.strUnit = r.unit;
    d.strVon = "-10";
    d.strBis = "10";
    if (r.wide) d.nWorkA = 3;
  }
  card->m_AfterLayout = [] {
    // These must match the divider column in rows, from which the expected frame counts and
    // intervals are computed.
    g_Acq.Chan[1].Divider = 3;
    g_Acq.Chan[2].Divider = 5;
  };
  // Rising through 20,023 on channel 0 (its ramp is the frame number): the trigger frame
  // is 20,024, after the ring of one block (16,380 frames) has wrapped.
  card->TriggerKanalStart = 0;
  card->FlankStartTrigger = true;
  const double gain = 20.0 / 65536.0;
  // Halfway between raw 20,023 and 20,024, so no sample equals the level exactly.
  card->LevelStartTrigger = 20023.5 * gain;

  std::string why;
  if (!Record(*card, why)) {
    file.error = why;
    return file;
  }
  file.path = card->GetDataFileName();
  const std::int64_t planned = 40020, first = 18525;  // file frame 0 is thread frame 18,525
  int e = 0;
  for (const Row& r : rows) {
    kdt::ExpectedChannel c;
    c.name = r.name;
    c.unit = r.unit;
    c.mnr = FormatC("%d", r.row + 1);
    // 40,020 divides evenly by 3 and 5, giving 13,340 and 8,004 frames.
    c.frames = planned / r.divider;
    c.interval = 0.001 * r.divider;
    const int words = r.wide ? 2 : 1;
    const int d = r.divider;
    const bool bit = r.row >= 7;
    // Captures by value, since the function outlives this loop. Value 10 of "Slow" comes from
    // frame 18,525 + 50, so its raw value is 2,000 + 18,575 = 20,575.
    c.value = [e, words, d, bit, gain, first](std::int64_t i) {
      const double raw = Raw(e, words, first + i * d);
      // The digital channel is bit 0 of a ramp word: 4,000 + 18,525 is odd, so the file starts
      // with 1 and then alternates.
      if (bit) return static_cast<double>(static_cast<std::int64_t>(raw) & 1);
      return raw * gain;
    };
    file.channels.push_back(c);
    ++e;
  }
  return file;
}

}  // namespace qzacq
