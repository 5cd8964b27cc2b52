// Nothing of a recording is lost by the recorder as a program (tolvar_testcard, the
// recorder with the test card; Tolvar itself where no device is chosen), each run as a
// child process on the offscreen platform with this test's settings and data folders:
// opening a configuration touches no recording; SIGTERM, SIGINT and SIGHUP finish the file
// with every sample up to the signal; a recording killed with SIGKILL keeps all but about
// its last second, which the reader reads and the recorder's next start finishes; a run
// that starts and ends by itself never waits for a person and says why it did not measure.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "AppTestSupport.h"
#include "DataFile.h"
#include "DataFileSync.h"
#include "KXDLL.h"
#include "NotifyCode.h"
#include "Paths.h"
#include "QtTestSupport.h"
#include "SimStandIn.h"
#include "TestWorld.h"
#include "TextArchive.h"

namespace {

using qztest::ChildProgram;

constexpr double kInterval = 0.01;  // 100 frames a second
constexpr int kRate = 100;

bool Exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

// What the link published of channels 0 and 1, read as outside client 1.
struct LinkValues {
  std::vector<float> values[2];
  void Poll() {
    KX_FreezeBuffers(KXCLIENT_OUTSIDE1);
    for (int c = 0; c < 2; ++c) {
      const int n = KX_CheckChan(KXCLIENT_OUTSIDE1, c);
      if (n <= 0) continue;
      std::vector<float> buffer(static_cast<std::size_t>(n));
      KX_ReadChan(KXCLIENT_OUTSIDE1, c, buffer.data(), n);
      values[c].insert(values[c].end(), buffer.begin(), buffer.end());
    }
    KX_DefrostBuffers();
  }
  std::size_t Frames() const { return std::min(values[0].size(), values[1].size()); }
};

class Keeps : public ::testing::Test {
protected:
  void SetUp() override {
    dir = qztest::MakeTempDir("keeps");
    ::unlink((fw::ConfigFolder() + "/Tolvar.ini").c_str());
    ASSERT_TRUE(qztest::WriteRecorderProfile(6));
    ::setenv("QZ_TESTPLUGIN_PACED", "1", 1);
    std::string reason;
    ASSERT_TRUE(display.Start({}, &reason)) << reason;
    ASSERT_NE(display.WaitForWindow(), 0u);
  }
  void TearDown() override {
    recorder.Kill();
    display.Stop();
  }

  // A configuration of the test card: two channels every 10 ms (or clock ms) into
  // dir/file.kdt.
  std::string Config(const std::string& name, double seconds, const std::string& file = {},
                     int lastNumber = 0, const std::string& folder = {},
                     const std::string& clock = "10") {
    qztest::CAppTestCard card;
    card.MessPath = (folder.empty() ? dir : folder) + "/";
    card.MessDatei = file.empty() ? name : file;
    card.Messdauer = seconds;
    card.AnzahlDateien = lastNumber;
    card.SetClock(clock, "msec", "", false, false);
    StringArchive ar;
    card.Serialize(ar);
    const std::string path = dir + "/" + name + ".tvr";
    EXPECT_TRUE(qztest::WriteFile(path, ar.Text()));
    return path;
  }
  bool Start(const std::vector<std::string>& args, const std::string& program = "tolvar_testcard") {
    std::string reason;
    recorder.CaptureErrors();
    const bool ok = recorder.Start(program, args, &reason);
    EXPECT_TRUE(ok) << reason;
    return ok;
  }
  int Heard(int code) {
    int n = 0;
    for (const auto& e : display.Entries("broadcast")) n += e.Int("code") == code;
    return n;
  }
  bool WaitHeard(int code, int count = 1) {
    return qztest::WaitUntil([&] { return Heard(code) >= count; }, 30000);
  }
  // Waits, reading the link, until it published frames of this measurement.
  bool WaitPublished(std::size_t frames) {
    return qztest::WaitUntil(
        [&] {
          link.Poll();
          return link.Frames() >= frames;
        },
        30000);
  }
  std::string Output() const {
    std::string all;
    for (const std::string& l : recorder.Lines()) all += l + "\n";
    return all;
  }
  // The file as the reader sees it: its frames, equal on both channels and to what the
  // link published first.
  long long FramesAsPublished(const std::string& path, bool unfinished) {
    CDataFile file;
    if (!file.Open(path, 0)) {
      ADD_FAILURE() << path << ": " << file.GetLastError();
      return -1;
    }
    EXPECT_EQ(file.IsUnfinished(), unfinished) << path;
    EXPECT_EQ(file.GetChannelCount(), 2);
    const long long frames = file.GetFrameCount(0);
    EXPECT_EQ(file.GetFrameCount(1), frames);
    for (int c = 0; c < 2; ++c) {
      std::vector<double> v(static_cast<std::size_t>(frames));
      file.SeekSample(0, c);
      EXPECT_EQ(file.ReadSamplesDouble(v.data(), c, static_cast<int>(frames)), frames);
      const auto& published = link.values[c];
      EXPECT_LE(static_cast<std::size_t>(frames), published.size()) << "channel " << c;
      for (std::size_t i = 0; i < v.size() && i < published.size(); ++i)
        if (static_cast<float>(v[i]) != published[i]) {
          ADD_FAILURE() << "channel " << c << " frame " << i << ": " << v[i] << " in the file, "
                        << published[i] << " published";
          break;
        }
    }
    return frames;
  }
  static std::uint64_t HeaderOffset(const std::string& path) {
    const std::string bytes = qztest::ReadFile(path);
    std::uint64_t h = 0;
    for (int i = 7; i >= 0 && bytes.size() >= 16; --i)
      h = (h << 8) | static_cast<unsigned char>(bytes[8 + static_cast<std::size_t>(i)]);
    return h;
  }

  std::string dir;
  qztest::StandIn display{"Dravlon"};
  ChildProgram recorder;
  LinkValues link;
};

// "x" names, other names and a numbered range, with the configuration reopened at the
// start (the recent-file list) and named on the command line.
TEST_F(Keeps, OpeningAConfigurationTouchesNoRecording) {
  const std::vector<std::string> files = {"xkeep.kdt", "keep.kdt", "ring00.kdt", "ring01.kdt",
                                          "ring02.kdt"};
  for (const std::string& f : files) ASSERT_TRUE(qztest::WriteFile(dir + "/" + f, "recorded"));
  const std::vector<std::string> configs = {Config("xkeep", 10), Config("keep", 10),
                                            Config("ring", 10, "ring##", 2)};
  int opened = 0;
  for (const std::string& cfg : configs) {
    for (bool recent : {true, false}) {
      SCOPED_TRACE(cfg + (recent ? " from the recent-file list" : " from the command line"));
      ASSERT_TRUE(qztest::WriteRecorderProfile(6, {{"Recent File List", "File1", cfg}}));
      ASSERT_TRUE(Start(recent ? std::vector<std::string>{} : std::vector<std::string>{cfg}));
      ASSERT_TRUE(WaitHeard(NOTIFY_CONFIG_OPENED, ++opened)) << Output();
      // The quit comes behind the open's own check.
      ::kill(recorder.Pid(), SIGTERM);
      EXPECT_EQ(recorder.Wait(30000), 0) << Output();
      for (const std::string& f : files)
        EXPECT_EQ(qztest::ReadFile(dir + "/" + f), "recorded") << f;
    }
  }
}

// A start that would replace a recording asks, naming it; nobody answers an unattended
// run, and the default answer keeps the recording: the run ends and says so.
TEST_F(Keeps, AStartAsksNamingTheRecordingAndKeepsItByDefault) {
  ASSERT_TRUE(qztest::WriteFile(dir + "/keep.kdt", "recorded"));
  ASSERT_TRUE(Start({Config("keep", 1), "-start=2", "-exit=1"}));
  EXPECT_EQ(recorder.Wait(30000), 2) << Output();
  const std::string out = Output();
  EXPECT_NE(out.find("Existing data file, delete ? " + dir + "/keep.kdt [No]"), std::string::npos)
      << out;
  EXPECT_NE(out.find("the measurement was not started"), std::string::npos) << out;
  EXPECT_EQ(qztest::ReadFile(dir + "/keep.kdt"), "recorded");
}

// Each signal ends the program as its quit does: the measurement stopped, the file
// finished with every sample up to the signal, the display told.
TEST_F(Keeps, TerminationSignalsFinishTheRecording) {
  int runs = 0;
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(::strsignal(sig));
    const std::string name = "signal" + std::to_string(sig);
    ASSERT_TRUE(Start({Config(name, 600), "-start=2"}));
    ASSERT_TRUE(WaitHeard(NOTIFY_STARTED, ++runs)) << Output();
    link = LinkValues{};
    ASSERT_TRUE(WaitPublished(kRate / 2)) << Output();
    const std::size_t published = link.Frames();
    ::kill(recorder.Pid(), sig);
    EXPECT_EQ(recorder.Wait(30000), 0) << Output();
    link.Poll();
    const std::string file = dir + "/" + name + ".kdt";
    EXPECT_FALSE(Exists(file + ".unfinished"));
    EXPECT_NE(HeaderOffset(file), 0u) << "finished for every reader";
    EXPECT_GE(FramesAsPublished(file, false), static_cast<long long>(published));
    EXPECT_TRUE(WaitHeard(NOTIFY_QUIT, runs)) << "the display is told";
  }
  // A second signal while the program ends ends it at once; the file stays readable.
  ASSERT_TRUE(Start({Config("twice", 600), "-start=2"}));
  ASSERT_TRUE(WaitHeard(NOTIFY_STARTED, ++runs));
  link = LinkValues{};
  ASSERT_TRUE(WaitPublished(kRate / 2));
  ::kill(recorder.Pid(), SIGTERM);
  ::kill(recorder.Pid(), SIGTERM);
  recorder.Wait(30000);
  CDataFile file;
  EXPECT_TRUE(file.Open(dir + "/twice.kdt", 0)) << file.GetLastError();
}

// Killed after about three seconds: the reader reads the file (not finished) with all but
// about the last second of what the link published; the recorder's next start finishes it.
TEST_F(Keeps, AKilledRecordingKeepsAllButItsLastSecond) {
  const std::string cfg = Config("killed", 600);
  ASSERT_TRUE(Start({cfg, "-start=2"}));
  ASSERT_TRUE(WaitHeard(NOTIFY_STARTED)) << Output();
  ASSERT_TRUE(WaitPublished(3 * kRate)) << Output();
  const long long published = static_cast<long long>(link.Frames());
  ::kill(recorder.Pid(), SIGKILL);
  recorder.Wait(10000);
  link.Poll();
  const std::string file = dir + "/killed.kdt";
  ASSERT_TRUE(Exists(file + ".unfinished"));
  EXPECT_EQ(HeaderOffset(file), 0u);
  const long long frames = FramesAsPublished(file, true);
  // Synced once a second; one more second for a slow machine.
  EXPECT_GE(frames, published - 2 * kRate) << published << " published";

  const int opened = Heard(NOTIFY_CONFIG_OPENED);
  ASSERT_TRUE(Start({cfg}));
  ASSERT_TRUE(WaitHeard(NOTIFY_CONFIG_OPENED, opened + 1)) << Output();
  ::kill(recorder.Pid(), SIGTERM);
  EXPECT_EQ(recorder.Wait(30000), 0) << Output();
  EXPECT_FALSE(Exists(file + ".unfinished"));
  EXPECT_NE(HeaderOffset(file), 0u) << "finished for every reader";
  EXPECT_EQ(FramesAsPublished(file, false), frames);
}

// Runs that start and end by themselves end within seconds with a status that is not 0
// and the reason: no device chosen (a fresh settings folder, the recorder itself), a
// configuration that is no plain file, a start the checks refuse.
TEST_F(Keeps, AnUnattendedRunThatCannotMeasureEndsAndSaysWhy) {
  struct Case {
    const char* what;
    std::string program, config, expected;
    bool device;
  };
  const std::string fifo = dir + "/fifo.tvr";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::vector<Case> cases = {
      {"no device", "Tolvar", Config("nodevice", 1), "no device chosen", false},
      {"a FIFO", "tolvar_testcard", fifo, "is not a plain file", true},
      {"no data folder", "tolvar_testcard", Config("nofolder", 1, {}, 0, dir + "/missing"),
       "Please control the path", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ::unlink((fw::ConfigFolder() + "/Tolvar.ini").c_str());
    if (c.device) {
      ASSERT_TRUE(qztest::WriteRecorderProfile(6));
    }
    ASSERT_TRUE(Start({c.config, "-start=2", "-exit=1"}, c.program));
    EXPECT_EQ(recorder.Wait(30000), 2) << Output();
    EXPECT_NE(Output().find(c.expected), std::string::npos) << Output();
  }
}

// A disk that fills during the recording: a small disk of its own (a tmpfs in a user and
// mount namespace; skipped where the system allows none), filled up by another writer
// while the recorder records. The run ends with the status of a failed measurement; the
// file keeps what reached the disk before and opens for the reader (through its
// description when even its header found no room: once there is room, it is finished).
TEST_F(Keeps, AFullDiskEndsTheRunWithItsStatusAndKeepsWhatReachedIt) {
  if (std::system("unshare -rm true >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "no user and mount namespaces here";
  const std::string disk = qztest::MakeTempDir("disk"), out = qztest::MakeTempDir("kept");
  // 10 s at 1 ms: the start's check of the free bytes passes on the small disk.
  const std::string cfg = Config("full", 10, {}, 0, disk, "1");
  const std::string script =
      "mount -t tmpfs -o size=512k tmpfs \"$1\" || exit 99\n"
      "\"$2\" \"$3\" -start=2 -exit=1 & pid=$!\n"
      "i=0; while [ ! -e \"$1/full.kdt\" ] && [ $i -lt 400 ]; do sleep 0.05; i=$((i+1)); done\n"
      "sleep 0.5\n"
      "dd if=/dev/zero of=\"$1/fill\" bs=4096 2>/dev/null; truncate -s -8192 \"$1/fill\"\n"
      "wait $pid; rc=$?; cp \"$1\"/full.kdt* \"$4\"/; exit $rc\n";
  ASSERT_TRUE(Start({"-rm", "sh", "-c", script, "sh", disk,
                     fw::JoinPath(fw::ProgramFolder(), "tolvar_testcard"), cfg, out},
                    "/usr/bin/unshare"));
  const int status = recorder.Wait(60000);
  if (status == 99) GTEST_SKIP() << "no tmpfs in a namespace here: " << Output();
  EXPECT_EQ(status, 3) << Output();
  EXPECT_NE(Output().find("the measurement failed"), std::string::npos) << Output();
  const std::string file = out + "/full.kdt";
  CDataFile reader;
  ASSERT_TRUE(reader.Open(file, 0)) << reader.GetLastError() << "\n" << Output();
  const long long frames = reader.GetFrameCount(0);
  EXPECT_EQ(reader.GetFrameCount(1), frames);
  if (reader.IsUnfinished()) {
    reader.Close();
    EXPECT_EQ(FinishUnfinishedDataFile(file), FinishResult::Finished);
    ASSERT_TRUE(reader.Open(file, 0)) << reader.GetLastError();
    EXPECT_FALSE(reader.IsUnfinished());
    EXPECT_EQ(reader.GetFrameCount(0), frames);
  }
}

}  // namespace
