// The capture layer of platform/base: buffer queue rules and the simulated device's
// signal, and ALSA on a machine without a sound card.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>
#include <cstdint>
#include <vector>

#include "Sound.h"

namespace {

// Takes WaveIn through the life of a buffer: open the device, prepare the header, queue it, start,
// wait for the done flag, unprepare, close. The device fills the queued buffers and sets the
// shared SoundEvent, while the test reads the samples once a buffer is done and compares them with
// the computed signal. Calls made out of that order must return a particular error and leave the
// state usable. Device kind and volume hold for the whole process, so SetUp sets both again for
// each test. The last two tests stand outside the fixture and choose their own settings.
class SimulatedSound : public ::testing::Test {
protected:
  void SetUp() override {
    fw::SetSoundInputKind(fw::SoundInputKind::Simulated);
    fw::SetMicrophoneVolume(1.0);
  }
  void TearDown() override { fw::SetMicrophoneVolume(1.0); }

  // Waits until buffer b is done, on the event the device sets.
  static bool WaitDone(fw::SoundEvent& ev, const fw::WaveBuffer& b, int timeoutMs = 5000) {
    // The done flag decides, not the event: a wake-up may have been for another buffer, and one
    // set may cover two buffers. Each round adds 50 even if the wait ended early, but the limit is
    // tested only after a wait that timed out, so a stream of wake-ups does not end it.
    for (int waited = 0; !b.IsDone(); waited += 50)
      if (!ev.Wait(50) && waited > timeoutMs) return false;
    return true;
  }

  // Owns the samples and the header that points into them, so it must stay in place and alive
  // while it is queued. The length is in bytes: 1000 samples make 2000.
  struct Block {
    explicit Block(std::size_t samples) : data(samples, 0) {
      header.data = reinterpret_cast<std::uint8_t*>(data.data());
      header.bufferLength = static_cast<std::uint32_t>(samples * 2);
    }
    std::vector<std::int16_t> data;
    fw::WaveBuffer header;
  };
};

TEST_F(SimulatedSound, OneDeviceWithItsName) {
  EXPECT_EQ(fw::WaveInGetNumDevs(), 1);
  fw::WaveInCaps caps;
  ASSERT_EQ(fw::WaveInGetDevCaps(0, caps), fw::SoundResult::Ok);
  EXPECT_EQ(caps.productName, "Simulated sound input");
  EXPECT_EQ(caps.channels, 1);
  EXPECT_EQ(fw::WaveInGetDevCaps(1, caps), fw::SoundResult::BadDeviceId);
  EXPECT_EQ(fw::WaveInGetDevCaps(-1, caps), fw::SoundResult::BadDeviceId);
}

TEST_F(SimulatedSound, OpenRefusesWrongDevicesAndFormats) {
  fw::SoundEvent ev;  // outlives the device that sets it
  fw::WaveIn in;
  // The default format is the one the device accepts. The two others differ from it in one field
  // each, so a refusal can be put down to that field.
  fw::WaveFormat good;
  fw::WaveFormat eightBit;
  eightBit.bitsPerSample = 8;
  fw::WaveFormat stereo;
  stereo.channels = 2;
  EXPECT_EQ(in.Open(1, good, &ev), fw::SoundResult::BadDeviceId);
  EXPECT_EQ(in.Open(-1, good, &ev), fw::SoundResult::BadDeviceId);
  EXPECT_EQ(in.Open(0, eightBit, &ev), fw::SoundResult::BadFormat);
  EXPECT_EQ(in.Open(0, stereo, &ev), fw::SoundResult::BadFormat);
  // None of the four refusals may leave the device half open, or the good Open that follows would
  // return Allocated.
  EXPECT_FALSE(in.IsOpen());
  ASSERT_EQ(in.Open(0, good, &ev), fw::SoundResult::Ok);
  EXPECT_EQ(in.Open(0, good, &ev), fw::SoundResult::Allocated);
  EXPECT_EQ(in.Close(), fw::SoundResult::Ok);
  EXPECT_EQ(in.Close(), fw::SoundResult::InvalidHandle);
}

TEST_F(SimulatedSound, BufferQueueRules) {
  fw::SoundEvent ev;  // outlives the device that sets it
  fw::WaveIn in;
  Block b(64);
  EXPECT_EQ(in.PrepareHeader(b.header), fw::SoundResult::InvalidHandle);
  ASSERT_EQ(in.Open(0, fw::WaveFormat{}, &ev), fw::SoundResult::Ok);
  EXPECT_EQ(in.AddBuffer(b.header), fw::SoundResult::Unprepared);
  fw::WaveBuffer empty;
  EXPECT_NE(in.PrepareHeader(empty), fw::SoundResult::Ok);  // no memory behind it
  ASSERT_EQ(in.PrepareHeader(b.header), fw::SoundResult::Ok);
  ASSERT_EQ(in.AddBuffer(b.header), fw::SoundResult::Ok);
  EXPECT_EQ(in.AddBuffer(b.header), fw::SoundResult::StillQueued);
  EXPECT_EQ(in.UnprepareHeader(b.header), fw::SoundResult::StillQueued);
  // Stopped without samples: an empty buffer stays queued; the reset hands it back.
  EXPECT_EQ(in.Stop(), fw::SoundResult::Ok);
  EXPECT_FALSE(b.header.IsDone());
  EXPECT_EQ(in.Reset(), fw::SoundResult::Ok);
  EXPECT_TRUE(b.header.IsDone());
  // Done does not mean full: a buffer handed back by a reset is marked done with 0 bytes, so
  // readers must go by bytesRecorded.
  EXPECT_EQ(b.header.bytesRecorded, 0u);
  EXPECT_EQ(in.UnprepareHeader(b.header), fw::SoundResult::Ok);
  // Unpreparing clears every flag, the done flag too, so the header is back in its first state.
  EXPECT_EQ(b.header.flags.load(), 0u);
}

TEST_F(SimulatedSound, BuffersFillInTurnWithTheContinuousSignal) {
  fw::SoundEvent ev;  // outlives the device that sets it
  fw::WaveIn in;
  // At 11,025 samples a second a and b take about 91 ms each. c would take about 2.7 s, so it
  // cannot fill up during the short sleep below.
  Block a(1000), b(1000), c(30000);
  ASSERT_EQ(in.Open(0, fw::WaveFormat{}, &ev), fw::SoundResult::Ok);
  // Both are queued before the start, so the device can go from a to b without losing a sample in
  // between.
  for (Block* blk : {&a, &b}) {
    ASSERT_EQ(in.PrepareHeader(blk->header), fw::SoundResult::Ok);
    ASSERT_EQ(in.AddBuffer(blk->header), fw::SoundResult::Ok);
  }
  ASSERT_EQ(in.Start(), fw::SoundResult::Ok);
  ASSERT_TRUE(WaitDone(ev, a.header));
  ASSERT_TRUE(WaitDone(ev, b.header));
  ASSERT_EQ(a.header.bytesRecorded, 2000u);
  ASSERT_EQ(b.header.bytesRecorded, 2000u);
  for (int i = 0; i < 1000; ++i) {
    ASSERT_EQ(a.data[static_cast<std::size_t>(i)],
              fw::SimulatedSoundSample(static_cast<std::uint64_t>(i)))
        << i;
    // b carries on where a ended: its sample 0 is number 1000 of the signal.
    ASSERT_EQ(b.data[static_cast<std::size_t>(i)],
              fw::SimulatedSoundSample(static_cast<std::uint64_t>(1000 + i)))
        << i;
  }
  // A stop hands back the buffer being filled with what it holds.
  ASSERT_EQ(in.UnprepareHeader(c.header), fw::SoundResult::Ok);
  ASSERT_EQ(in.PrepareHeader(c.header), fw::SoundResult::Ok);
  // The device was never stopped, it just had nothing queued; a buffer added now is filled without
  // another Start.
  ASSERT_EQ(in.AddBuffer(c.header), fw::SoundResult::Ok);
  std::this_thread::sleep_for(std::chrono::milliseconds(150));  // about 1,650 of 30,000 samples
  EXPECT_EQ(in.Stop(), fw::SoundResult::Ok);
  EXPECT_TRUE(c.header.IsDone());
  EXPECT_GT(c.header.bytesRecorded, 0u);
  // More than nothing and less than the 60,000 bytes it has room for shows that the stop cut it
  // off while it was filling.
  EXPECT_LT(c.header.bytesRecorded, c.header.bufferLength);
  EXPECT_EQ(in.Close(), fw::SoundResult::Ok);
}

TEST_F(SimulatedSound, MicrophoneVolumeScalesTheSignal) {
  EXPECT_FALSE(fw::SetMicrophoneVolume(-0.1));
  EXPECT_FALSE(fw::SetMicrophoneVolume(1.5));
  // NaN compares false with both limits, so a check that only looks for values below 0 or above 1
  // would let it through.
  EXPECT_FALSE(fw::SetMicrophoneVolume(std::nan("")));
  ASSERT_TRUE(fw::SetMicrophoneVolume(0.5));
  fw::SoundEvent ev;  // outlives the device that sets it
  fw::WaveIn in;
  Block a(500);
  ASSERT_EQ(in.Open(0, fw::WaveFormat{}, &ev), fw::SoundResult::Ok);
  ASSERT_EQ(in.PrepareHeader(a.header), fw::SoundResult::Ok);
  ASSERT_EQ(in.AddBuffer(a.header), fw::SoundResult::Ok);
  ASSERT_EQ(in.Start(), fw::SoundResult::Ok);
  ASSERT_TRUE(WaitDone(ev, a.header));
  // The cast cuts towards zero and the device must do the same: -7 * 0.5 = -3.5 becomes -3, not
  // -4.
  for (int i = 0; i < 500; ++i)
    ASSERT_EQ(
        a.data[static_cast<std::size_t>(i)],
        static_cast<std::int16_t>(fw::SimulatedSoundSample(static_cast<std::uint64_t>(i)) * 0.5))
        << i;
}

TEST(SoundEventTest, AutoReset) {
  fw::SoundEvent ev;
  EXPECT_FALSE(ev.Wait(0));
  ev.Set();
  EXPECT_TRUE(ev.Wait(0));
  EXPECT_FALSE(ev.Wait(0));  // consumed
  ev.Set();
  // A reset takes back a set that nobody has waited for yet.
  ev.Reset();
  EXPECT_FALSE(ev.Wait(0));
}

TEST(AlsaSound, WithoutASoundCardNothingOpens) {
  // Changes the kind for the whole process; the fixture above sets it back to Simulated before
  // each of its tests.
  fw::SetSoundInputKind(fw::SoundInputKind::Alsa);
  if (fw::WaveInGetNumDevs() > 0) GTEST_SKIP() << "this machine has a sound card";
  fw::WaveIn in;
  fw::WaveInCaps caps;
  EXPECT_EQ(fw::WaveInGetDevCaps(0, caps), fw::SoundResult::BadDeviceId);
  EXPECT_EQ(in.Open(0, fw::WaveFormat{}, nullptr), fw::SoundResult::BadDeviceId);
  std::string reason;
  // 0.5 is within the range, so the refusal comes from the missing sound card and not from the
  // value, and the reason has to be filled in.
  EXPECT_FALSE(fw::SetMicrophoneVolume(0.5, &reason));
  EXPECT_FALSE(reason.empty());
}

}  // namespace
