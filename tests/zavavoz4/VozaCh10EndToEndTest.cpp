// A ZAVaVoz 4 recording on the recorder's own medium, end to end: the card programs the
// real stand-in VOZA.so to record on its medium alone, the medium records for a while, and
// the recording it left is opened through the stand-in of the API library (ch10.so) as a
// user opens it. The channels carry what the configuration gave them and the values the
// simulated recorder measured, whether the names come from the header the recorder kept,
// from the ".khd" copy the card wrote, or (neither) from the library.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "CardType.h"
#include "DataFile.h"
#include "MainFrame.h"
#include "Profile.h"
#include "Resources.h"
#include "SimRecording.h"
#include "TestWorld.h"
#include "TolvarApp.h"
#include "TolvarDoc.h"
#include "TolvarIds.h"
#include "TextUtil.h"
#include "ViewsFixture.h"
#include "VozaFixture.h"
#include "VozaFrames.h"

namespace {

using Clock = std::chrono::steady_clock;
using vozatest::Configure;

// A channel of the configuration in sensor mode: its row in the table, where it sits on the
// recorder, its name and unit, its scaling (volts to physical), the range it wants and the
// input range the card chooses for it.
struct Configured {
  int row;
  int module, place;
  const char* name;
  const char* unit;
  double vonUe, bisUe, von, bis;
  const char* wantedFrom;
  const char* wantedTo;
  const char* gain;
  double peak;
};

const Configured kChannels[] = {
    {0, 0, 0, "pressure", "bar", 0, 10, 1, 101, "-19", "11", "2Vpeak", 2.0},
    {2, 0, 2, "force", "kN", -5, 5, -50, 50, "-50", "50", "5Vpeak", 5.0},
    {7, 1, 1, "speed", "m/s", 0, 1, 0, 200, "0", "80", "500mVpeak", 0.5},
};

const char* const kRecorder =
    "panel-locked 1\nrecorder R1 2 61\nmodule 0 D1 1 0 1 1 1 1\nmodule 1 D2 1 0 1 1 1 1\n"
    "free-space 1000000000\n";

// The channels of kChannels on, the rest as they are, in sensor mode at 1 kHz, for the
// medium alone.
void SetChannels(CCard& card, bool bits32) {
  for (const Configured& c : kChannels) {
    CChanDef& d = *card.GetChanDef(c.row);
    d.bEin = true;
    d.strName = c.name;
    d.strUnit = c.unit;
    d.strVonUe = FormatC("%g", c.vonUe);
    d.strBisUe = FormatC("%g", c.bisUe);
    d.strVon = FormatC("%g", c.von);
    d.strBis = FormatC("%g", c.bis);
    d.strCANVon = c.wantedFrom;
    d.strCANBis = c.wantedTo;
  }
  card.m_bSensorMode = true;
  card.b32Bit = bits32;
  card.StorageMode = 2;
  card.SetClock("1", "kHz", "", false, false);
}

// Starts the medium, lets it record for at least the time given after the start returned,
// stops it; the seconds from before the start to after the stop.
double RecordFor(const std::function<void()>& start, const std::function<void()>& stop,
                 double seconds) {
  const Clock::time_point before = Clock::now();
  start();
  const Clock::time_point started = Clock::now();
  while (std::chrono::duration<double>(Clock::now() - started).count() < seconds)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  stop();
  return std::chrono::duration<double>(Clock::now() - before).count();
}

// The one recording of the medium folder, the one ".khd" of a folder.
std::string OnlyFile(const std::string& folder, const std::string& extension) {
  std::vector<std::string> files;
  if (std::filesystem::is_directory(folder))
    for (const auto& e : std::filesystem::directory_iterator(folder))
      if (e.path().extension() == extension) files.push_back(e.path());
  EXPECT_EQ(files.size(), 1u) << folder;
  return files.empty() ? std::string() : files[0];
}

// What every test of a recording's reading needs: the medium, the cache the values go to,
// the library's log and the LMF folder of the profile (after the profile was made afresh).
struct Ch10World {
  void BeginCh10(const std::string& dir) {
    medium = dir + "/medium";
    lmf = dir + "/lmf";
    setenv("QZSIM_VOZA_MEDIUM", medium.c_str(), 1);
    setenv("XDG_CACHE_HOME", (dir + "/cache").c_str(), 1);
    setenv("QZSIM_CH10_LOG", (dir + "/CH10.log").c_str(), 1);
    unsetenv("QZSIM_CH10_OPTIONS");
    CDataFile::SetCh10HeaderChooser({});
    fw::Profile p("Tolvar");
    p.WriteString("Einstellungen", "LMFFolder", lmf);
    ASSERT_TRUE(p.Save());
  }
  void EndCh10() {
    CDataFile::SetCh10HeaderChooser({});
    unsetenv("QZSIM_CH10_OPTIONS");
    unsetenv("QZSIM_CH10_LOG");
    unsetenv("QZSIM_VOZA_MEDIUM");
  }
  std::string medium, lmf;
};

class VozaCh10 : public vozatest::VozaFixture,
                 public Ch10World,
                 public ::testing::WithParamInterface<bool> {
protected:
  void SetUp() override {
    VozaFixture::SetUp();
    fw::SetUiLanguage(fw::Language::English);
    BeginCh10(dir);
  }
  void TearDown() override {
    card.reset();
    EndCh10();
    VozaFixture::TearDown();
  }

  // A card of the modules (type, serial) the recorder of the scenario holds, scanned.
  void ScanTheRecorder(const char* recorder,
                       const std::vector<std::pair<std::string, std::string>>& modules) {
    Scenario(recorder);
    card = MakeCard();
    card->MessPath = dir + "/";
    std::vector<std::string> types;
    for (const auto& m : modules) types.push_back(m.first);
    Configure(*card, types);
    for (std::size_t i = 0; i < modules.size(); ++i)
      card->Modules()[i].m_strSerial = modules[i].second;
    card->ScanModules(false);
  }

  // A "DIC6B" and a "DIC6L" on a recorder with a medium, the channels on, programmed for
  // the medium alone, which records for a while. The recording's path.
  std::string RecordOnTheMedium(bool bits32) {
    ScanTheRecorder(kRecorder, {{"DIC6B", "D1"}, {"DIC6L", "D2"}});
    SetChannels(*card, bits32);
    int count = 0;
    std::string message;
    EXPECT_TRUE(card->PrepareChannels(count, message, true)) << message;
    EXPECT_TRUE(card->ProgramModules(false)) << told.LastText();
    EXPECT_GT(card->GetRecState(), 0) << "the medium has room";
    elapsed = RecordFor([&] { EXPECT_TRUE(card->StartLMFMeasurement()); },
                        [&] { card->StopLMFMeasurement(); }, 0.3);
    return OnlyFile(medium, qzsim::kRecordingExtension);
  }

  std::unique_ptr<CCardVOZA> card;
  double elapsed = 0.0;
};

// The volts the simulated recorder measured on a channel: its signal's counts over the
// range's peak.
double Volts(const Configured& c, std::int64_t frame, bool bits32) {
  const qzsim::Signal s = qzsim::DefaultAnalogSignal(c.row);
  return bits32 ? qzsim::VozaAnalog32(s, frame) * c.peak / 2147483647.0
                : qzsim::SignalRaw16(s, frame) * c.peak / 32767.0;
}

// The values of every channel within one digit: physical through the header's scaling, or
// volts.
void ExpectValues(CDataFile& f, bool bits32, bool physical, double elapsed) {
  for (int k = 0; k < 3; ++k) {
    const Configured& c = kChannels[k];
    SCOPED_TRACE(c.name);
    const std::int64_t frames = f.GetFrameCount(k);
    EXPECT_GE(frames, 290) << "at least the 0.3 s recorded";
    EXPECT_LE(frames, static_cast<std::int64_t>(elapsed * 1000.0) + 1) << "no more than it ran";
    EXPECT_DOUBLE_EQ(f.GetSampleInterval(k), 0.001);
    std::vector<double> v(static_cast<std::size_t>(frames));
    ASSERT_EQ(f.ReadSamplesDouble(v.data(), k, static_cast<int>(frames)), frames);
    const double perVolt = physical ? (c.bis - c.von) / (c.bisUe - c.vonUe) : 1.0;
    const double digit = perVolt * c.peak / (bits32 ? 2147483647.0 : 32767.0);
    for (std::int64_t i = 0; i < frames; ++i) {
      const double volts = Volts(c, i, bits32);
      const double expected = physical ? c.von + (volts - c.vonUe) * perVolt : volts;
      ASSERT_NEAR(expected, v[static_cast<std::size_t>(i)], digit) << i;
    }
  }
}

TEST_P(VozaCh10, TheMediumsRecordingOpensWithTheConfiguredChannelsAndTheMeasuredValues) {
  const bool bits32 = GetParam();
  const std::string recording = RecordOnTheMedium(bits32);
  ASSERT_FALSE(recording.empty());
  const std::string khd = OnlyFile(lmf, ".khd");

  // The header the recorder kept, the ".khd" the user picks when the library reports none,
  // and neither.
  struct Way {
    const char* what;
    const char* options;
    bool chooseHeaderFile;
    bool configuredNames;
  } ways[] = {
      {"annotation", "", false, true},
      {"header file", "--annotation none", true, true},
      {"library", "--annotation none", false, false},
  };
  for (const Way& w : ways) {
    SCOPED_TRACE(w.what);
    setenv("QZSIM_CH10_OPTIONS", w.options, 1);
    int asked = 0;
    CDataFile::SetCh10HeaderChooser([&] {
      ++asked;
      return w.chooseHeaderFile ? khd : std::string();
    });
    CDataFile f;
    ASSERT_TRUE(f.Open(recording, CDataFile::kReadFlags)) << f.GetLastError();
    EXPECT_EQ(f.GetFileType(), CDataFile::ftCh10);
    EXPECT_EQ(asked, *w.options ? 1 : 0);
    ASSERT_EQ(f.GetChannelCount(), 3);
    for (int k = 0; k < 3; ++k) {
      const Configured& c = kChannels[k];
      if (w.configuredNames) {
        EXPECT_EQ(f.GetChannelName(k), c.name);
        EXPECT_EQ(f.GetChannelUnit(k), c.unit);
        EXPECT_EQ(f.GetHeaderValue("$W38Gain:", k), c.gain) << "the input range chosen";
        EXPECT_EQ(f.GetHeaderValue("$von Phys.:", k), FormatC("%g", c.von));
        EXPECT_EQ(f.GetHeaderValue("$bis Phys.:", k), FormatC("%g", c.bis));
      } else {
        // The library's channels: the recorder's module and place, its range in volts.
        EXPECT_EQ(f.GetChannelName(k),
                  "Mod" + std::to_string(c.module) + ":" + std::to_string(c.place));
        EXPECT_EQ(f.GetChannelUnit(k), "V");
        EXPECT_DOUBLE_EQ(f.GetChannel(k)->dAmplification,
                         c.peak / (bits32 ? 2147483648.0 : 32768.0));
      }
    }
    ExpectValues(f, bits32, w.configuredNames, elapsed);
  }
}

// An "ANH101" resolves 8 bits (+-127.5 counts over its range's peak) in values of 2 bytes,
// also in 32-bit mode: the library's channels, without the header, must scale it so, not as
// a 16-bit count.
TEST_P(VozaCh10, AnAnhModuleGivesTheSameVoltsWithAndWithoutItsHeader) {
  const bool bits32 = GetParam();
  ScanTheRecorder(
      "panel-locked 1\nrecorder R1 2 61\nmodule 0 D1 1 0 1 1 1 1\nmodule 9 A1 1 0 1 1 1 1\n"
      "free-space 1000000000\n",
      {{"DIC6B", "D1"}, {"ANH101", "A1"}});
  // Both ranges peak at 2 V.
  struct Row {
    int row;
    const char* range;
    double fullScale;  // counts at the peak
  } const rows[] = {{0, "3dBV,1.41Vrms,2Vpeak", bits32 ? 2147483647.0 : 32767.0},
                    {card->Modules()[1].m_nFirstChannel, "2V", 127.5}};
  for (const Row& r : rows) {
    CChanDef& d = *card->GetChanDef(r.row);
    d.bEin = true;
    d.strName = FormatC("row %d", r.row);
    d.strVOZABereich = r.range;
  }
  card->b32Bit = bits32;
  card->StorageMode = 2;
  card->SetClock("1", "kHz", "", false, false);
  std::string message;
  ASSERT_TRUE(vozatest::PrepareAndProgram(*card, message)) << message;
  elapsed = RecordFor([&] { EXPECT_TRUE(card->StartLMFMeasurement()); },
                      [&] { card->StopLMFMeasurement(); }, 0.2);
  const std::string recording = OnlyFile(medium, qzsim::kRecordingExtension);
  ASSERT_FALSE(recording.empty());

  for (const char* options : {"", "--annotation none"}) {
    SCOPED_TRACE(*options ? "the library's channels" : "the header");
    setenv("QZSIM_CH10_OPTIONS", options, 1);
    CDataFile f;
    ASSERT_TRUE(f.Open(recording, CDataFile::kReadFlags)) << f.GetLastError();
    ASSERT_EQ(f.GetChannelCount(), 2);
    for (int k = 0; k < 2; ++k) {
      const Row& r = rows[k];
      SCOPED_TRACE(r.range);
      const std::int64_t frames = f.GetFrameCount(k);
      ASSERT_GE(frames, 190);
      std::vector<double> v(static_cast<std::size_t>(frames));
      ASSERT_EQ(f.ReadSamplesDouble(v.data(), k, static_cast<int>(frames)), frames);
      const qzsim::Signal s = qzsim::DefaultAnalogSignal(r.row);
      const double digit = 2.0 / r.fullScale;
      for (std::int64_t i = 0; i < frames; ++i) {
        const double counts = k == 1   ? qzsim::VozaAnh(s, i)
                              : bits32 ? qzsim::VozaAnalog32(s, i)
                                       : qzsim::SignalRaw16(s, i);
        ASSERT_NEAR(counts * digit, v[static_cast<std::size_t>(i)], digit) << i;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Widths, VozaCh10, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) {
                           return i.param ? "Values32Bit" : "Values16Bit";
                         });

// The recorder application as a user runs it: ZAVaVoz 4 chosen, the recorder scanned, the
// channels set, the modules programmed by the command, the medium started and stopped by
// the document; a recording without its header then asks for the header file in the
// folder the card wrote it to.
class VozaCh10App : public viewstest::ViewsApp, public vozatest::VozaStandIn, public Ch10World {
protected:
  void SetUp() override {
    ViewsApp::SetUp();
    Begin();
    RegisterZavaVoz4Card();
    BeginCh10(ViewsApp::dir);
    Scenario(kRecorder);
  }
  void TearDown() override {
    ViewsApp::TearDown();
    EndCh10();
    End();
  }
  void Command(int id) {
    app->GetMainFrame()->SendMessage(fw::WM_COMMAND, static_cast<fw::WParam>(id), 0);
  }
};

TEST_F(VozaCh10App, TheRecorderRecordsOnTheMediumAndAsksForTheHeaderFileInItsFolder) {
  ASSERT_TRUE(StartApp(CardType::None));
  Command(ID_CARD_ZAVAVOZ4);
  auto* voza = dynamic_cast<CCardVOZA*>(Card());
  ASSERT_NE(voza, nullptr);
  Command(ID_SCAN_HARDWARE);
  ASSERT_TRUE(qztest::WaitUntil([&] { return voza->GetModuleCount() == 2; }));
  SetChannels(*voza, false);
  voza->Messdauer = 60.0;
  voza->MessPath = ViewsApp::dir + "/";
  voza->MessDatei = "medium";
  Doc()->UpdateAllViews(nullptr, HINT_NEW_CARD);
  Command(ID_VOZA_PROGRAM_MODULES);
  const double elapsed =
      RecordFor([&] { EXPECT_TRUE(Doc()->StartMeasurement()) << dialogs.LastText(); },
                [&] {
                  Doc()->OnStopMeasurement();
                  EXPECT_TRUE(qztest::WaitUntil([&] {
                    qztest::ProcessEvents(5);
                    return !voza->IsRunning() && !Doc()->IsMeasuring();
                  }));
                },
                0.3);
  EXPECT_TRUE(Entries("run").empty()) << "the medium recorded alone";
  const std::string recording = OnlyFile(medium, qzsim::kRecordingExtension);
  const std::string khd = OnlyFile(lmf, ".khd");
  ASSERT_FALSE(recording.empty());
  ASSERT_FALSE(khd.empty());

  setenv("QZSIM_CH10_OPTIONS", "--annotation none", 1);
  dialogs.ChooseFiles({khd});
  CDataFile f;
  ASSERT_TRUE(f.Open(recording, CDataFile::kReadFlags)) << f.GetLastError();
  const std::vector<fw::FileDialogCall> asked = dialogs.FileDialogs();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].initialDir, lmf);
  EXPECT_EQ(asked[0].filter, "ch10 configuration (*.khd)|*.khd||");
  ASSERT_EQ(f.GetChannelCount(), 3);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(f.GetChannelName(k), kChannels[k].name);
  ExpectValues(f, false, true, elapsed);

  // The program ends: the card frees the recorder's panel before the plug-in goes.
  FinishApp();
  app.reset();
  const std::vector<qztest::SimLogEntry> locks = Entries("lockPanel");
  ASSERT_FALSE(locks.empty());
  EXPECT_EQ(locks.front().Int("lock"), 1);
  EXPECT_EQ(locks.back().Int("lock"), 0);
  EXPECT_EQ(Kinds().back(), "unload");
}

}  // namespace
