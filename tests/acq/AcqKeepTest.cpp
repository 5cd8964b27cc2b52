// A data file stays readable while it is written: once a second the block being filled
// reaches the disk at its place and the description beside the file names the frames on
// it; the reader reads such a file, the recorder finishes one a recording left behind, and
// a finished file is the same, byte for byte, as one written without the syncs.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "AcqTest.h"
#include "DataFile.h"
#include "DataFileSync.h"
#include "TestWorld.h"

namespace acqtest {
namespace {

bool Exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

std::int64_t HeaderOffset(const std::string& bytes) {
  std::int64_t h = 0;
  if (bytes.size() >= 16) std::memcpy(&h, bytes.data() + 8, 8);
  return h;
}

// The file without its start time (the only line two recordings of the same frames differ
// in).
std::string WithoutStartTime(std::string bytes) {
  const std::size_t at = bytes.find("starttime:");
  if (at != std::string::npos) bytes.erase(at, bytes.find("\r\n", at) - at);
  return bytes;
}

class Keep : public AcqTest {
protected:
  void SetUp() override {
    AcqTest::SetUp();
    SwitchOn({0, 1});
    card.Messdauer = 600.0;
  }
  void Paced() {
    QzTestPluginConfig config = plugin.Defaults();
    config.paced = 1;
    plugin.Configure(config);
  }
  // The reader's view of the file now: frames of channel 0 (-1 when it does not open) and
  // whether they follow the ramp.
  std::int64_t ReadableFrames(const std::string& path, bool* unfinished = nullptr) {
    CDataFile file;
    if (!file.Open(path, 0)) return -1;
    if (unfinished) *unfinished = file.IsUnfinished();
    const std::int64_t frames = file.GetFrameCount(0);
    std::vector<double> v(static_cast<std::size_t>(frames));
    for (int c = 0; c < 2; ++c) {
      file.SeekSample(0, c);
      if (frames > 0 && file.ReadSamplesDouble(v.data(), c, static_cast<int>(frames)) != frames)
        return -1;
      for (std::int64_t i = 0; i < frames; ++i)
        if (v[static_cast<std::size_t>(i)] != QzTestRamp16(c, i) * kGain) return -1;
    }
    return frames;
  }
};

// While it records, the file is read through its description with the frames on the disk;
// stopped, it is an ordinary file and the description is gone.
TEST_F(Keep, AFileBeingRecordedIsReadWithTheFramesOnTheDisk) {
  Paced();
  ASSERT_TRUE(StartOnly()) << message;
  const std::string file = dir + "/test.kdt";
  bool unfinished = false;
  std::int64_t frames = -1;
  // The first sync comes after a second; the reader waits for its frames.
  ASSERT_TRUE(qztest::WaitUntil(
      [&] {
        frames = ReadableFrames(file, &unfinished);
        return frames >= 500;
      },
      20000))
      << frames;
  EXPECT_TRUE(unfinished);
  EXPECT_EQ(HeaderOffset(qztest::ReadFile(file)), 0) << "other readers still refuse it";
  card.ClearRunning();
  ASSERT_TRUE(WaitForEnd());
  EXPECT_TRUE(card.Stop());
  EXPECT_FALSE(Exists(file + ".unfinished"));
  EXPECT_GE(ReadableFrames(file, &unfinished), frames);
  EXPECT_FALSE(unfinished);
}

// The syncs write nothing a finished file would not hold: the same frames recorded at
// speed (no sync before the end) give the same bytes.
TEST_F(Keep, ASyncedRecordingIsTheSameFileAsOneWithoutSyncs) {
  QzTestPluginConfig config = plugin.Defaults();
  config.paced = 1;
  config.totalFrames = 2500;  // 2.5 s: two syncs inside the first block
  plugin.Configure(config);
  card.MessDatei = "synced";
  ASSERT_TRUE(StartOnly()) << message;
  ASSERT_TRUE(
      qztest::WaitUntil([&] { return ReadableFrames(dir + "/synced.kdt") >= 2000; }, 20000));
  ASSERT_TRUE(qztest::WaitUntil([&] { return plugin.State().framesDelivered >= 2500; }, 20000));
  card.ClearRunning();
  ASSERT_TRUE(WaitForEnd());
  ASSERT_TRUE(card.Stop());

  config.paced = 0;
  plugin.Configure(config);
  card.MessDatei = "plain";
  ASSERT_TRUE(StartOnly()) << message;
  ASSERT_TRUE(qztest::WaitUntil([&] { return plugin.State().framesDelivered >= 2500; }, 20000));
  card.ClearRunning();
  ASSERT_TRUE(WaitForEnd());
  ASSERT_TRUE(card.Stop());

  const std::string synced = qztest::ReadFile(dir + "/synced.kdt");
  ASSERT_GT(synced.size(), 32u + 2 * 16384 * 2);
  EXPECT_EQ(WithoutStartTime(synced), WithoutStartTime(qztest::ReadFile(dir + "/plain.kdt")));
}

// A recording left unfinished (copied while it records, as a kill leaves it): finished, the
// file holds the frames its description named, laid out as a finished file, and the
// description goes.
TEST_F(Keep, AnUnfinishedFileIsFinishedWithTheFramesItsDescriptionNames) {
  Paced();
  ASSERT_TRUE(StartOnly()) << message;
  const std::string file = dir + "/test.kdt";
  ASSERT_TRUE(qztest::WaitUntil([&] { return ReadableFrames(file) >= 500; }, 20000));
  const std::string left = dir + "/left.kdt";
  // The description first: the data file then holds at least what it names.
  const std::string description = qztest::ReadFile(file + ".unfinished");
  ASSERT_TRUE(qztest::WriteFile(left + ".unfinished", description));
  ASSERT_TRUE(qztest::WriteFile(left, qztest::ReadFile(file)));
  card.ClearRunning();
  ASSERT_TRUE(WaitForEnd());
  card.Stop();

  bool unfinished = false;
  const std::int64_t frames = ReadableFrames(left, &unfinished);
  ASSERT_GE(frames, 500);
  EXPECT_TRUE(unfinished);
  EXPECT_EQ(FinishUnfinishedDataFile(left), FinishResult::Finished);
  EXPECT_FALSE(Exists(left + ".unfinished"));
  EXPECT_EQ(ReadableFrames(left, &unfinished), frames);
  EXPECT_FALSE(unfinished);
  const std::string bytes = qztest::ReadFile(left);
  EXPECT_EQ(bytes.substr(0, 32), description.substr(0, 32)) << "the lead block it names";
  EXPECT_EQ(bytes.substr(static_cast<std::size_t>(HeaderOffset(bytes))), description.substr(32));
  EXPECT_EQ(FinishUnfinishedDataFile(left), FinishResult::Nothing) << "once is enough";
}

// What the finishing leaves alone or refuses: a file that a recording holds, a file that was
// finished already (its description only goes), a description without its file, a damaged
// description (it stays).
TEST(FinishUnfinished, LeavesAloneWhatItMustNotTouch) {
  const std::string dir = qztest::MakeTempDir("finish");
  std::string lead(32, '\0');
  std::memcpy(lead.data(), "PELN64", 6);
  lead[8] = 64;  // header offset 64
  const std::string description = lead + "beginheader:\r\nendheader:\r\n";

  const std::string busy = dir + "/busy.kdt";
  ASSERT_TRUE(qztest::WriteFile(busy, std::string(32, '\0')));
  ASSERT_TRUE(qztest::WriteFile(busy + ".unfinished", description));
  const int fd = ::open(busy.c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);
  EXPECT_EQ(FinishUnfinishedDataFile(busy), FinishResult::Busy);
  ::close(fd);
  EXPECT_EQ(FinishUnfinishedDataFile(busy), FinishResult::Finished);

  const std::string done = dir + "/done.kdt";
  const std::string finished = lead + std::string(32, 'x') + "beginheader:\r\nendheader:\r\n";
  ASSERT_TRUE(qztest::WriteFile(done, finished));
  ASSERT_TRUE(qztest::WriteFile(done + ".unfinished", description));
  EXPECT_EQ(FinishUnfinishedDataFile(done), FinishResult::Nothing);
  EXPECT_EQ(qztest::ReadFile(done), finished);
  EXPECT_FALSE(Exists(done + ".unfinished"));

  ASSERT_TRUE(qztest::WriteFile(dir + "/gone.kdt.unfinished", description));
  EXPECT_EQ(FinishUnfinishedDataFile(dir + "/gone.kdt"), FinishResult::Nothing);
  EXPECT_FALSE(Exists(dir + "/gone.kdt.unfinished"));

  const std::string damaged = dir + "/damaged.kdt";
  ASSERT_TRUE(qztest::WriteFile(damaged, std::string(32, '\0')));
  ASSERT_TRUE(qztest::WriteFile(damaged + ".unfinished", "PELN"));
  std::string reason;
  EXPECT_EQ(FinishUnfinishedDataFile(damaged, &reason), FinishResult::Failed);
  EXPECT_FALSE(reason.empty());
  EXPECT_TRUE(Exists(damaged + ".unfinished"));
  EXPECT_EQ(qztest::ReadFile(damaged), std::string(32, '\0'));

  // The folder's files: the one finished already loses its description, the damaged one
  // is reported.
  ASSERT_TRUE(qztest::WriteFile(busy + ".unfinished", description));
  const std::vector<FinishedFile> all = FinishUnfinishedDataFiles(dir);
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].result, FinishResult::Failed);
  EXPECT_FALSE(Exists(busy + ".unfinished"));
}

}  // namespace
}  // namespace acqtest
