// Files while measuring: rings of files with and without overwriting and restart, the
// hand-over notices, a file switch and a close request carried out by the thread, and
// the failures: the plug-in, a full disk, a next file that cannot be made, bad tables.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cstring>

#include "AcqTest.h"
#include "KXDLL.h"
#include "TestWorld.h"

namespace acqtest {
namespace {

bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// The first value of a one-channel ramp file tells at which frame it began.
std::int64_t FirstFrame(const ReadChannel& c) {
  return c.values.empty() ? -1 : static_cast<std::int64_t>(c.values[0] / AcqTest::kGain);
}

::testing::AssertionResult IsRamp(const std::string& path, std::int64_t first,
                                  std::int64_t frames) {
  std::vector<ReadChannel> read;
  std::string why;
  if (!ReadKdt(path, read, why)) return ::testing::AssertionFailure() << path << ": " << why;
  if (read.size() != 1) return ::testing::AssertionFailure() << read.size() << " channels";
  if (frames >= 0 && read[0].frames != frames)
    return ::testing::AssertionFailure() << path << ": " << read[0].frames << " frames";
  for (std::int64_t i = 0; i < read[0].frames; ++i)
    if (read[0].values[i] != QzTestRamp16(0, first + i) * AcqTest::kGain)
      return ::testing::AssertionFailure() << path << " value " << i << " is " << read[0].values[i];
  return ::testing::AssertionSuccess();
}

std::int64_t FramesOf(const std::string& path) {
  std::vector<ReadChannel> read;
  std::string why;
  return ReadKdt(path, read, why) && !read.empty() ? read[0].frames : -1;
}

class Files : public AcqTest {
protected:
  void SetUp() override {
    AcqTest::SetUp();
    SwitchOn({0});
  }
  void Paced() {
    QzTestPluginConfig config = plugin.Defaults();
    config.paced = 1;
    plugin.Configure(config);
  }
  std::vector<fw::WParam> Numbers() const {
    std::vector<fw::WParam> list;
    for (const Notice& n : NoticesOf(WM_ACQ_FILENO)) list.push_back(n.wParam);
    return list;
  }
};

TEST_F(Files, ASingleNumberedFileAdvancesTheNumberOnce) {
  card.MessDatei = "run##";
  card.AnzahlDateien = 9;
  card.Messdauer = 0.5005;
  ASSERT_TRUE(Run());
  EXPECT_TRUE(IsRamp(dir + "/run00.kdt", 0, 500));
  EXPECT_FALSE(Exists(dir + "/run01.kdt"));
  EXPECT_EQ(card.CurrentNo, 1);
  EXPECT_EQ(Numbers(), std::vector<fw::WParam>{1});
}

// With restart the files follow each other without a gap until the last number.
TEST_F(Files, ARingWithRestartWritesEveryFileUpToTheLastNumber) {
  card.MessDatei = "run##";
  card.AnzahlDateien = 3;
  card.AutoRestart = 1;
  card.ZarveskAutoStart = 2;  // a notice after every file
  card.Messdauer = 0.5005;
  ASSERT_TRUE(Run());
  for (int k = 0; k < 3; ++k)
    EXPECT_TRUE(IsRamp(dir + "/run0" + std::to_string(k) + ".kdt", 500 * k, 500)) << k;
  EXPECT_FALSE(Exists(dir + "/run03.kdt"));
  EXPECT_EQ(card.CurrentNo, 3);
  EXPECT_EQ(Numbers(), (std::vector<fw::WParam>{1, 2, 3}));
  const std::vector<Notice> done = NoticesOf(WM_ACQ_FILE_DONE);
  ASSERT_EQ(done.size(), 3u);
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(done[k].wParam, static_cast<fw::WParam>(k));
    EXPECT_EQ(done[k].text, dir + "/run0" + std::to_string(k) + ".kdt") << "each name copied";
  }
  EXPECT_EQ(card.GetHandOverFileName(), dir + "/run02.kdt");
}

// Overwriting, the ring runs until it is stopped; every file holds its latest pass.
TEST_F(Files, AnOverwritingRingRunsUntilItIsStopped) {
  card.MessDatei = "run##";
  card.AnzahlDateien = 3;
  card.AutoRestart = 1;
  card.OverwriteRing = 1;
  card.Messdauer = 0.5005;
  ASSERT_TRUE(StartOnly()) << message;
  ASSERT_TRUE(qztest::WaitUntil([&] { return Numbers().size() >= 7; }, 20000));
  ASSERT_TRUE(card.Stop());
  ASSERT_TRUE(WaitForEnd());
  qztest::ProcessEvents(50);  // every number posted before the end
  // Each file moved the number on once, the stopped one too.
  const std::vector<fw::WParam> numbers = Numbers();
  for (std::size_t k = 0; k < numbers.size(); ++k) ASSERT_EQ(numbers[k], (k + 1) % 3) << k;
  const int files = static_cast<int>(numbers.size());  // files 0 .. files - 1 in sequence
  EXPECT_EQ(card.CurrentNo, files % 3);
  for (int n = 0; n < 3; ++n) {
    const std::string path = dir + "/run0" + std::to_string(n) + ".kdt";
    std::vector<ReadChannel> read;
    std::string why;
    ASSERT_TRUE(ReadKdt(path, read, why)) << path << ": " << why;
    const std::int64_t first = FirstFrame(read[0]);
    ASSERT_EQ(first % 500, 0) << path;
    EXPECT_EQ((first / 500) % 3, n) << path;
    EXPECT_GE(first / 500, files - 3) << path << " holds an older pass";
    EXPECT_TRUE(IsRamp(path, first, -1));
  }
}

// A switch while a file is open: the old file is finished, the new one takes the next
// frame; together they hold every frame.
TEST_F(Files, ASwitchFinishesTheOpenFileAndLosesNoFrame) {
  Paced();
  card.Messdauer = 100.0;
  ASSERT_TRUE(StartOnly()) << message;
  KX_WriteCommand("");
  EXPECT_FALSE(card.SwitchDataFile()) << "no name";
  KX_WriteCommand((dir + "/test.kdt").c_str());
  EXPECT_FALSE(card.SwitchDataFile()) << "not over the file being written";
  ASSERT_TRUE(WaitForLinkValues(0, 200));
  const std::string second = dir + "/second.kdt";
  KX_WriteCommand(second.c_str());
  ASSERT_TRUE(card.SwitchDataFile());
  ASSERT_TRUE(qztest::WaitUntil([&] { return Exists(second); }));
  EXPECT_TRUE(qztest::WaitUntil([&] { return std::string(KX_ReadCommand()) == second; }))
      << "the display is told the new name";
  ASSERT_TRUE(WaitForLinkValues(0, 500));
  ASSERT_TRUE(card.Stop());
  const std::int64_t n1 = FramesOf(dir + "/test.kdt");
  ASSERT_GT(n1, 150);
  EXPECT_TRUE(IsRamp(dir + "/test.kdt", 0, n1));
  EXPECT_TRUE(IsRamp(second, n1, -1));
  EXPECT_GT(FramesOf(second), 100);
}

// A close request pauses storing until the next file; the frames in between are not kept.
TEST_F(Files, ACloseRequestPausesStoringUntilTheNextFile) {
  Paced();
  card.Messdauer = 100.0;
  EXPECT_FALSE(card.RequestFileClose()) << "nothing runs";
  ASSERT_TRUE(StartOnly()) << message;
  ASSERT_TRUE(WaitForLinkValues(0, 200));
  ASSERT_TRUE(card.RequestFileClose());
  ASSERT_TRUE(qztest::WaitUntil([&] { return !card.IsStoringToFile(); }));
  EXPECT_FALSE(card.RequestFileClose()) << "no file open";
  const std::int64_t n1 = FramesOf(dir + "/test.kdt");
  EXPECT_TRUE(IsRamp(dir + "/test.kdt", 0, n1)) << "finished by the thread";
  ASSERT_TRUE(WaitForLinkValues(0, static_cast<int>(n1) + 200));
  const std::string next = dir + "/next.kdt";
  KX_WriteCommand(next.c_str());
  ASSERT_TRUE(card.SwitchDataFile());
  ASSERT_TRUE(qztest::WaitUntil([&] { return card.IsStoringToFile(); }));
  ASSERT_TRUE(WaitForLinkValues(0, static_cast<int>(n1) + 500));
  ASSERT_TRUE(card.Stop());
  std::vector<ReadChannel> read;
  std::string why;
  ASSERT_TRUE(ReadKdt(next, read, why)) << why;
  const std::int64_t first = FirstFrame(read[0]);
  EXPECT_GE(first, n1 + 200);
  EXPECT_TRUE(IsRamp(next, first, -1));
}

// The block being filled is written before the file is closed: the header counts exactly
// the frames in the file, and the failure is the reason of the end.
TEST_F(Files, APluginFailureKeepsEveryFrameBeforeIt) {
  QzTestPluginConfig config = plugin.Defaults();
  config.failAfterFrames = 20000;
  config.failCode = -7;
  plugin.Configure(config);
  card.Messdauer = 100.0;
  EXPECT_FALSE(Run()) << "not a good measurement";
  ASSERT_NE(EndNotice(), nullptr);
  EXPECT_EQ(EndNotice()->wParam, ACQ_END_PLUGIN_FAILED);
  EXPECT_EQ(EndNotice()->text, "Werte:-7\n");
  EXPECT_EQ(card.GetAcqFailure(), "Werte:-7\n");
  EXPECT_EQ(boxes.MessageBoxCount(), 0u) << "the worker shows no box";
  EXPECT_TRUE(IsRamp(dir + "/test.kdt", 0, 20000));
  EXPECT_FALSE(card.IsRunning());
}

// A disk that fills up during the fourth block: a file-size limit makes write() fail with
// EFBIG there, as a full disk fails with ENOSPC. The file keeps the three blocks before
// it, with the header behind them.
class FileSizeLimit {
public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &old_);
    old_handler_ = signal(SIGXFSZ, SIG_IGN);
    rlimit limit = old_;
    limit.rlim_cur = bytes;
    ok_ = setrlimit(RLIMIT_FSIZE, &limit) == 0;
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &old_);
    signal(SIGXFSZ, old_handler_);
  }
  bool ok() const { return ok_; }

private:
  rlimit old_{};
  void (*old_handler_)(int) = nullptr;
  bool ok_ = false;
};

TEST_F(Files, AFullDiskKeepsTheBlocksWrittenAndReportsIt) {
  card.Messdauer = 200.0;  // 13 blocks
  ASSERT_TRUE(Prepare()) << message;
  const std::int64_t s = g_Acq.nBlockSize;
  ASSERT_EQ(s, 16384 * 2);
  bool stopped = true;
  {
    FileSizeLimit limit(static_cast<rlim_t>(32 + 3 * s + s / 2));
    ASSERT_TRUE(limit.ok());
    ASSERT_TRUE(card.Start());
    ASSERT_TRUE(WaitForEnd());
    stopped = card.Stop();
  }
  EXPECT_FALSE(stopped);
  EXPECT_EQ(EndNotice()->wParam, ACQ_END_STORAGE_FAILED);
  EXPECT_NE(EndNotice()->text.find(std::strerror(EFBIG)), std::string::npos) << EndNotice()->text;
  EXPECT_NE(EndNotice()->text.find("49152 frames"), std::string::npos) << EndNotice()->text;
  EXPECT_EQ(boxes.MessageBoxCount(), 0u);
  const std::string bytes = qztest::ReadFile(dir + "/test.kdt");
  std::int64_t h = 0;
  ASSERT_GE(bytes.size(), 32u);
  std::memcpy(&h, bytes.data() + 8, 8);
  EXPECT_EQ(h, 32 + 3 * s);
  EXPECT_EQ(bytes.substr(static_cast<std::size_t>(h)), card.GetHeaderText());
  EXPECT_TRUE(IsRamp(dir + "/test.kdt", 0, 3 * 16384));
}

// The disk is full before the first block reaches it: the file is a valid file of no
// frames that the reader opens (its channels lie behind its header then).
TEST_F(Files, AFullDiskBeforeTheFirstBlockGivesAFileOfNoFrames) {
  SwitchOn({0, 1});
  card.Messdauer = 200.0;
  ASSERT_TRUE(Prepare()) << message;
  const std::int64_t s = g_Acq.nBlockSize;
  {
    FileSizeLimit limit(static_cast<rlim_t>(32 + s / 2));
    ASSERT_TRUE(limit.ok());
    ASSERT_TRUE(card.Start());
    ASSERT_TRUE(WaitForEnd());
    EXPECT_FALSE(card.Stop());
  }
  EXPECT_EQ(EndNotice()->wParam, ACQ_END_STORAGE_FAILED);
  EXPECT_NE(EndNotice()->text.find("first 0 frames"), std::string::npos) << EndNotice()->text;
  std::vector<ReadChannel> read;
  std::string why;
  ASSERT_TRUE(ReadKdt(dir + "/test.kdt", read, why)) << why;
  ASSERT_EQ(read.size(), 2u);
  EXPECT_EQ(read[0].frames, 0);
  EXPECT_EQ(read[1].frames, 0);
  EXPECT_FALSE(Exists(dir + "/test.kdt.unfinished")) << "the file is finished";
}

// The next file of a ring cannot be made (a folder has its name): the finished file stays,
// and the measurement ends with the reason.
TEST_F(Files, ANextFileThatCannotBeCreatedEndsTheMeasurement) {
  card.MessDatei = "run##";
  card.AnzahlDateien = 5;
  card.AutoRestart = 1;
  card.Messdauer = 0.5005;
  ASSERT_TRUE(Prepare()) << message;
  ASSERT_EQ(::mkdir((dir + "/run01.kdt").c_str(), 0700), 0);
  ASSERT_TRUE(card.Start());
  ASSERT_TRUE(WaitForEnd());
  EXPECT_FALSE(card.Stop());
  EXPECT_EQ(EndNotice()->wParam, ACQ_END_STORAGE_FAILED);
  EXPECT_NE(EndNotice()->text.find("run01.kdt"), std::string::npos) << EndNotice()->text;
  EXPECT_TRUE(IsRamp(dir + "/run00.kdt", 0, 500));
  EXPECT_EQ(card.CurrentNo, 1) << "the failed file used no number";
}

// Tables that do not describe a measurement are refused before the first frame; the file
// is closed with no frames.
TEST_F(Files, TablesThatDoNotFitTheBlockLayoutAreRefused) {
  card.m_StartThread = [](CCard* c) {
    g_Acq.Chan[0].Divider = 7;  // after the layout was made for divider 1
    StartAcquisitionThread(c);
  };
  EXPECT_FALSE(Run());
  EXPECT_EQ(EndNotice()->wParam, ACQ_END_SETUP_FAILED);
  EXPECT_NE(EndNotice()->text.find("block layout"), std::string::npos) << EndNotice()->text;
  EXPECT_EQ(FramesOf(dir + "/test.kdt"), 0);
}

}  // namespace
}  // namespace acqtest
