// Sound output: wave files are played (or, without a device, only logged), one log line
// per play; files that are missing, damaged or of another kind play nothing and are named
// in the log once.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <string>

#include "SoundOutput.h"
#include "TestWorld.h"

namespace {

// A RIFF WAVE file of PCM samples; dataBytes may claim more than there is.
std::string Wave(int bits, int channels, int rate, int frames, std::uint32_t claimed = 0) {
  const int bytes = frames * channels * bits / 8;
  auto u32 = [](std::uint32_t v) {
    return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
  };
  auto u16 = [](std::uint16_t v) { return std::string{char(v), char(v >> 8)}; };
  std::string w =
      "RIFF" + u32(36 + bytes) + "WAVE" + "fmt " + u32(16) + u16(1) +
      u16(static_cast<std::uint16_t>(channels)) + u32(rate) + u32(rate * channels * bits / 8) +
      u16(static_cast<std::uint16_t>(channels * bits / 8)) + u16(static_cast<std::uint16_t>(bits)) +
      "data" + u32(claimed ? claimed : static_cast<std::uint32_t>(bytes));
  w += std::string(static_cast<std::size_t>(bytes), bits == 8 ? '\x80' : '\0');
  return w;
}

int Count(const std::string& log, const std::string& what) {
  int n = 0;
  for (std::size_t at = 0; (at = log.find(what, at)) != std::string::npos; at += what.size()) ++n;
  return n;
}

}  // namespace

TEST(SoundOutput, PlaysWaveFilesAndNamesTheOthersOnce) {
  fw::SetSoundOutputKind(fw::SoundOutputKind::Logged);
  const std::string dir = qztest::MakeTempDir("sound-out");
  const std::string mono8 = dir + "/mono8.wav", stereo16 = dir + "/stereo16.wav",
                    cut = dir + "/cut.wav", text = dir + "/text.wav", mp3 = dir + "/x.mp3";
  ASSERT_TRUE(qztest::WriteFile(mono8, Wave(8, 1, 8000, 800)));
  ASSERT_TRUE(qztest::WriteFile(stereo16, Wave(16, 2, 44100, 441)));
  ASSERT_TRUE(qztest::WriteFile(cut, Wave(16, 1, 11025, 100, 1u << 30)));
  ASSERT_TRUE(qztest::WriteFile(text, "kein Klang"));
  ASSERT_TRUE(qztest::WriteFile(mp3, "ID3\x03"));
  testing::internal::CaptureStderr();
  EXPECT_TRUE(fw::PlaySoundFile(mono8));
  EXPECT_TRUE(fw::PlaySoundFile(stereo16, fw::SND_SYNC));
  EXPECT_TRUE(fw::PlaySoundFile(cut)) << "a data chunk cut short plays what is there";
  for (int i = 0; i < 3; ++i) {
    EXPECT_FALSE(fw::PlaySoundFile(dir + "/missing.wav"));
    EXPECT_FALSE(fw::PlaySoundFile(text));
    EXPECT_FALSE(fw::PlaySoundFile(mp3));
  }
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(Count(log, "sound: playing"), 3) << log;
  EXPECT_EQ(Count(log, "missing.wav\" cannot be played"), 1) << log;
  EXPECT_EQ(Count(log, "text.wav\" cannot be played: it is no WAVE file"), 1) << log;
  EXPECT_EQ(Count(log, "x.mp3\" cannot be played"), 1) << log;
}

TEST(SoundOutput, OnTheSoundDeviceASoundEndsOrIsStopped) {
  // Whatever the machine has (a card, a sound server, nothing): a play never blocks for
  // long, and a new sound or StopSound ends the one that plays.
  fw::SetSoundOutputKind(fw::SoundOutputKind::Alsa);
  const std::string dir = qztest::MakeTempDir("sound-dev");
  const std::string longer = dir + "/long.wav", shorter = dir + "/short.wav";
  ASSERT_TRUE(qztest::WriteFile(longer, Wave(16, 1, 8000, 8000 * 20)));
  ASSERT_TRUE(qztest::WriteFile(shorter, Wave(16, 1, 8000, 400)));
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_TRUE(fw::PlaySoundFile(longer, fw::SND_ASYNC));
  EXPECT_TRUE(fw::PlaySoundFile(shorter, fw::SND_ASYNC));
  fw::StopSound();
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  EXPECT_LT(seconds, 10.0) << "the 20 s sound was cut short";
  fw::SetSoundOutputKind(fw::SoundOutputKind::Logged);
}
