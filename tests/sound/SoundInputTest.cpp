// CSoundInput on the simulated capture device: level without a file, the sound file's
// header and complete blocks, the peak, failures and their texts, start and stop in turn.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <dirent.h>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "Sound.h"
#include "SoundInput.h"
#include "TestWorld.h"

namespace {

// Drives CSoundInput from outside and judges it by the peak and state it reports, the file it
// leaves and the texts it passes to the message handler. The simulated device's sample at any
// index can be computed, so a recording is compared sample by sample. Device kind, microphone
// volume and message handler belong to the whole process, so the fixture sets them before each
// test and puts them back afterwards. Tests that need a finished block wait on CountingInput's
// counter instead of a fixed time. Samples are 16 bits, hence two bytes each.
constexpr std::size_t kBlockBytes = CSoundInput::kBufferSamples * 2;

// Counts the full blocks the worker hands on.
class CountingInput : public CSoundInput {
public:
  // Stops the worker while this class is still whole. Left to the base destructor, a late block
  // would no longer reach this OnBlock, and fullBlocks would already be gone.
  ~CountingInput() override { Stop(); }
  void OnBlock(const std::int16_t* samples, unsigned count) override {
    CSoundInput::OnBlock(samples, count);
    if (count == kBufferSamples) ++fullBlocks;  // counted once written
  }
  // Raised on the worker's thread and read by the test's thread. It runs on across several starts,
  // so tests compare it with a value taken earlier.
  std::atomic<int> fullBlocks{0};
};

class SoundInputTest : public ::testing::Test {
protected:
  void SetUp() override {
    fw::SetSoundInputKind(fw::SoundInputKind::Simulated);
    fw::SetMicrophoneVolume(1.0);
    // Texts pile up over a whole test, in order; the handler's second argument is not kept. The
    // lock allows for a text that comes from another thread.
    CSoundInput::SetMessageHandler([this](const std::string& text, const std::string&) {
      std::lock_guard<std::mutex> lock(mutex_);
      texts_.push_back(text);
    });
    dir_ = qztest::MakeTempDir("snd");
  }
  void TearDown() override {
    // The handler holds a pointer to this fixture, so it must be gone before the fixture is
    // destroyed.
    CSoundInput::SetMessageHandler(nullptr);
    fw::SetMicrophoneVolume(1.0);
    fw::SetSoundInputKind(fw::SoundInputKind::Simulated);
  }

  // Returns a copy made under the lock, so the caller can look through it while further texts
  // arrive.
  std::vector<std::string> Texts() {
    std::lock_guard<std::mutex> lock(mutex_);
    return texts_;
  }
  std::vector<std::string> DirEntries() {
    std::vector<std::string> names;
    if (DIR* d = opendir(dir_.c_str())) {
      while (dirent* e = readdir(d))
        if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, "..")) names.push_back(e->d_name);
      closedir(d);
    }
    return names;
  }

  // A sound file: the header, then whole blocks of the device's signal from its first
  // sample on. Returns the number of blocks.
  static std::size_t CheckSoundFile(const std::string& path) {
    // ASSERT_ macros need a void function, so this one uses EXPECT_ and returns by hand when the
    // file is too short to index.
    std::string bytes = qztest::ReadFile(path);
    EXPECT_GE(bytes.size(), 32u) << path;
    if (bytes.size() < 32) return 0;
    // Eight bytes are given and the language sets the other 24 to zero; all 32 are compared.
    const unsigned char header[32] = {'K', 'S', 'N', 'D', 1, 0, 0, 0};
    EXPECT_EQ(std::memcmp(bytes.data(), header, 32), 0) << path;
    EXPECT_EQ((bytes.size() - 32) % kBlockBytes, 0u) << path << ": " << bytes.size() << " bytes";
    std::size_t samples = (bytes.size() - 32) / 2;
    for (std::size_t i = 0; i < samples; ++i) {
      // Low byte first. Both go through unsigned char so that a byte of 0x80 or more does not
      // spread its sign: FF FE gives 0xFEFF, which is -257.
      auto lo = static_cast<unsigned char>(bytes[32 + 2 * i]);
      auto hi = static_cast<unsigned char>(bytes[33 + 2 * i]);
      auto v = static_cast<std::int16_t>(lo | (hi << 8));
      if (v != fw::SimulatedSoundSample(i)) {
        ADD_FAILURE() << path << ": sample " << i << " is " << v;
        // One wrong sample usually means that all later ones are shifted, so the first is reported
        // and the rest are skipped.
        break;
      }
    }
    return (bytes.size() - 32) / kBlockBytes;
  }

  std::string dir_;

private:
  std::mutex mutex_;
  std::vector<std::string> texts_;
};

TEST_F(SoundInputTest, WithoutAFileOnlyTheLevelIsKept) {
  CSoundInput input;
  input.SetDevice(0);
  ASSERT_EQ(input.Start(""), 0);
  EXPECT_EQ(input.GetState(), CSoundInput::stateRunning);
  EXPECT_FALSE(input.IsRecording());
  EXPECT_TRUE(qztest::WaitUntil([&] { return input.GetPeak() > 0; }, 5000));
  input.Stop();
  EXPECT_EQ(input.GetState(), CSoundInput::stateIdle);
  EXPECT_TRUE(DirEntries().empty());
  EXPECT_TRUE(Texts().empty());
}

TEST_F(SoundInputTest, PeakIsTheLargestSampleFromZero) {
  struct Case {
    std::vector<std::int16_t> samples;
    std::int16_t peak;
  };
  // The peak starts from zero and takes no absolute values: -3, 7, 2, -9 gives 7, not 9. Each
  // block replaces the peak of the one before, so the zeros after that case bring it back to 0, as
  // does the empty block after 32767.
  const Case cases[] = {
      {{-1, -32768, -5, -200}, 0},  // all negative
      {{-3, 7, 2, -9}, 7},         {{0, 0, 0}, 0}, {{32767, -32768}, 32767}, {{}, 0},
  };
  CSoundInput input;
  for (const Case& c : cases) {
    input.OnBlock(c.samples.data(), static_cast<unsigned>(c.samples.size()));
    EXPECT_EQ(input.GetPeak(), c.peak);
  }
}

TEST_F(SoundInputTest, RecordingWritesTheHeaderAndCompleteBlocksOnly) {
  // 2 s of 11,025 samples are 2.69 blocks: two are written, the third is still filling.
  std::string path = dir_ + "/rec.ksd";
  CSoundInput input;
  input.SetDevice(0);
  ASSERT_EQ(input.Start(path), 0);
  EXPECT_TRUE(input.IsRecording());
  std::this_thread::sleep_for(std::chrono::milliseconds(2000));
  input.Stop();
  EXPECT_FALSE(input.IsRecording());
  std::size_t blocks = CheckSoundFile(path);
  EXPECT_GE(blocks, 2u);
  EXPECT_LE(blocks, 3u);  // a stop delayed by a busy machine may see the third complete
  EXPECT_TRUE(Texts().empty());
}

TEST_F(SoundInputTest, DeviceBeyondTheDevicesShowsOutOfRangeThenCannotOpen) {
  // One device exists, number 0: 1 is just past it, 7 far past it and -1 before it.
  for (int device : {1, 7, -1}) {
    SCOPED_TRACE(device);
    std::string path = dir_ + "/dev" + std::to_string(device + 1) + ".ksd";
    CSoundInput input;
    input.SetDevice(device);
    EXPECT_EQ(input.Start(path), static_cast<int>(fw::SoundResult::BadDeviceId));
    std::vector<std::string> texts = Texts();
    // The texts of earlier rounds are still in the list, so just the last two are looked at.
    ASSERT_GE(texts.size(), 2u);
    EXPECT_EQ(texts[texts.size() - 2], " Specified device identifier is out of range. ");
    EXPECT_EQ(texts.back(), "Cannot Open Sound Input Device!");
    // Nothing stays open: no worker, no device, the file closed with its header.
    EXPECT_EQ(input.GetState(), CSoundInput::stateIdle);
    EXPECT_FALSE(input.IsRecording());
    EXPECT_EQ(CheckSoundFile(path), 0u);
  }
}

TEST_F(SoundInputTest, StartWhileRunningStopsTheRunningRecordingFirst) {
  std::string first = dir_ + "/first.ksd", second = dir_ + "/second.ksd";
  CountingInput input;
  input.SetDevice(0);
  ASSERT_EQ(input.Start(first), 0);
  // Makes sure the first file holds a full block, or there would be nothing to compare after the
  // restart.
  ASSERT_TRUE(qztest::WaitUntil([&] { return input.fullBlocks.load() >= 1; }, 5000));
  ASSERT_EQ(input.Start(second), 0);
  // Read straight after the second Start, so that call must have finished and closed the first
  // file before it returned.
  std::size_t firstBlocks = CheckSoundFile(first);
  EXPECT_GE(firstBlocks, 1u);
  EXPECT_TRUE(input.IsRecording());
  // Taken after the second Start, so the next block counted belongs to the second file.
  int before = input.fullBlocks.load();
  ASSERT_TRUE(qztest::WaitUntil([&] { return input.fullBlocks.load() > before; }, 5000));
  input.Stop();
  EXPECT_EQ(CheckSoundFile(first), firstBlocks);  // nothing more went into the first file
  EXPECT_GE(CheckSoundFile(second), 1u);
}

TEST_F(SoundInputTest, StartAndStopInTurn) {
  CountingInput input;
  input.SetDevice(0);
  std::atomic<bool> done{false};
  // The level display reads the peak and the state while the input starts and stops.
  std::thread reader([&] {
    long sum = 0;
    while (!done.load()) {
      sum += input.GetPeak() + input.GetState();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_GE(sum, 0);
  });
  // Even rounds record to a file. Rounds 0, 6, 12 and 18 wait for a full block; the others stop
  // after 0 to 39 ms (round 7: 49 % 40 = 9 ms), so stops fall at different points of a block.
  // Rounds 3, 7, 11 and so on are odd and have no file, so skipping their stop leaves no recording
  // unchecked.
  for (int i = 0; i < 24; ++i) {
    SCOPED_TRACE(i);
    bool withFile = i % 2 == 0;
    std::string path = dir_ + "/turn" + std::to_string(i) + ".ksd";
    int before = input.fullBlocks.load();
    ASSERT_EQ(input.Start(withFile ? path : std::string()), 0);
    if (i % 6 == 0)
      ASSERT_TRUE(qztest::WaitUntil([&] { return input.fullBlocks.load() > before; }, 5000));
    else
      std::this_thread::sleep_for(std::chrono::milliseconds((i * 7) % 40));
    if (i % 4 == 3) {
      // Every fourth round ends with the next start instead of a stop.
      continue;
    }
    input.Stop();
    input.Stop();  // a second stop does nothing
    EXPECT_EQ(input.GetState(), CSoundInput::stateIdle);
    EXPECT_FALSE(input.IsRecording());
    // Short rounds may hold the header alone, so the number of blocks is not compared; the header
    // and samples are still checked inside.
    if (withFile) CheckSoundFile(path);
  }
  // Round 23 is one of those that skip their stop, so the input is still running here.
  input.Stop();
  done = true;
  reader.join();
  EXPECT_TRUE(Texts().empty());
}

TEST_F(SoundInputTest, SoundFileThatCannotBeCreatedStartsNothing) {
  CSoundInput input;
  input.SetDevice(0);
  EXPECT_EQ(input.Start(dir_ + "/missing/x.ksd"), -1);
  std::vector<std::string> texts = Texts();
  // Exactly one text: the start gives up at the file and reports no device error on top.
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_NE(texts[0].find("x.ksd"), std::string::npos) << texts[0];
  EXPECT_EQ(input.GetState(), CSoundInput::stateIdle);
  EXPECT_FALSE(input.IsRecording());
  EXPECT_EQ(input.Start(""), 0);  // the input itself is fine
  input.Stop();
}

TEST_F(SoundInputTest, WithoutASoundCardTheStartSaysSoAndClosesTheFile) {
  fw::SetSoundInputKind(fw::SoundInputKind::Alsa);
  if (fw::WaveInGetNumDevs() > 0) GTEST_SKIP() << "this machine has a sound card";
  std::string path = dir_ + "/none.ksd";
  CSoundInput input;
  input.SetDevice(0);
  EXPECT_EQ(input.Start(path), static_cast<int>(fw::SoundResult::NoDriver));
  EXPECT_EQ(Texts(), std::vector<std::string>{"No Sound Device"});
  EXPECT_FALSE(input.IsRecording());
  EXPECT_EQ(input.GetState(), CSoundInput::stateIdle);
  // The header was written before the device failed, so exactly its 32 bytes remain.
  EXPECT_EQ(qztest::ReadFile(path).size(), 32u);
  // An entry put in beforehand shows that a call that finds no device leaves the list as it was.
  std::vector<std::string> names{"kept"};
  EXPECT_EQ(CSoundInput::GetDeviceNames(names), 0);
  EXPECT_EQ(names, std::vector<std::string>{"kept"});
}

TEST_F(SoundInputTest, DeviceNamesAreAppended) {
  std::vector<std::string> names{"kept"};
  EXPECT_EQ(CSoundInput::GetDeviceNames(names), 1);
  EXPECT_EQ(names, (std::vector<std::string>{"kept", "Simulated sound input"}));
}

TEST_F(SoundInputTest, MicrophoneLevelLowersThePeak) {
  EXPECT_FALSE(SetMicrophoneLevel(2.0));
  // Set before the start so that the very first sample is already silenced.
  ASSERT_TRUE(SetMicrophoneLevel(0.0));
  CountingInput input;
  input.SetDevice(0);
  ASSERT_EQ(input.Start(""), 0);
  ASSERT_TRUE(qztest::WaitUntil([&] { return input.fullBlocks.load() >= 1; }, 5000));
  EXPECT_EQ(input.GetPeak(), 0);
  ASSERT_TRUE(SetMicrophoneLevel(0.5));
  int seen = input.fullBlocks.load();
  // Two blocks, because the one being filled when the level changed may hold silence and signal
  // mixed; the second is wholly at the new level.
  ASSERT_TRUE(qztest::WaitUntil([&] { return input.fullBlocks.load() >= seen + 2; }, 5000));
  EXPECT_GT(input.GetPeak(), 0);
  // 11,996 * 0.5 = 5,998, just under the limit.
  EXPECT_LE(input.GetPeak(), 6000);  // half of the signal's largest value, 11,996
  input.Stop();
}

}  // namespace
