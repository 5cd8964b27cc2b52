// WAVE files: 8 and 16 bits, several channels, odd-sized chunks and fmt chunks, a data size
// beyond the file; every refusal with its message.
#include <gtest/gtest.h>

#include "BinaryWriters.h"
#include "DataFile.h"
#include "ReadBack.h"

using namespace exchangetest;

namespace {

// Computes what the reader should deliver, as v[channel][frame], from the sample function and not
// from the file's bytes. A sample function set in f wins over the pattern for its width. A
// negative frames means all of f.frames; a smaller count describes a file that was cut.
Values Expected(const exchangefmt::WaveFile& f, std::int64_t frames = -1) {
  const exchangefmt::SampleFn sample =
      f.sample ? f.sample
               : (f.bits == 8 ? exchangefmt::SampleFn(exchangefmt::Pattern8)
                              : exchangefmt::SampleFn(exchangefmt::Pattern16));
  Values v(static_cast<std::size_t>(f.channels));
  for (int c = 0; c < f.channels; ++c)
    for (std::int64_t i = 0; i < (frames < 0 ? f.frames : frames); ++i)
      v[static_cast<std::size_t>(c)].push_back(sample(c, i));
  return v;
}

}  // namespace

TEST(WaveFile, StereoWithOddChunks) {
  // The defaults stand for two channels of 16 bits at 48000 Hz, as the checks below show, so a
  // frame takes 4 bytes.
  exchangefmt::WaveFile f;
  f.frames = 100;  // a data chunk of 400 bytes
  // The explicit length keeps the zero bytes; without it the text would end behind \x05. 8 + 4 + 5
  // = 17 bytes is odd, as are the 3 bytes of "fact" and "cue ", so the chunks need pad bytes.
  f.before = {{"LIST", std::string("INFOISFT\x05\0\0\0qztst", 17)}, {"fact", "abc"}};
  f.after = {{"cue ", "xyz"}};
  // Without the length 2 the literal would give an empty string and the fmt chunk would stay at 16
  // bytes.
  f.fmtExtra = std::string("\0\0", 2);  // cbSize of an 18-byte fmt chunk
  const std::string path = WriteTemp("stereo.wav", exchangefmt::BuildWave(f));
  CDataFile r;
  ASSERT_TRUE(r.Open(path, CDataFile::kReadFlags)) << r.GetLastError();
  EXPECT_EQ(r.GetFileType(), CDataFile::ftWave);
  ASSERT_EQ(r.GetChannelCount(), 2);
  EXPECT_EQ(r.GetFrameCount(0), 100);
  EXPECT_DOUBLE_EQ(r.GetSampleInterval(1), 1.0 / 48000.0);
  // The first value of channel 1 is the second 16-bit word of the data.
  double v = 0;
  // Channel 1 is read before channel 0 has been touched, so its start cannot depend on an earlier
  // read.
  ASSERT_EQ(r.ReadSamplesDouble(&v, 1, 1), 1);
  EXPECT_EQ(v, exchangefmt::Pattern16(1, 0));
  ExpectReadsBack(path, Expected(f));
}

TEST(WaveFile, ReadsBack) {
  exchangefmt::WaveFile mono8;
  mono8.channels = 1;
  mono8.bits = 8;
  mono8.rate = 8000;
  mono8.frames = 30001;  // an odd data chunk: its pad byte follows
  mono8.after = {{"LIST", "tail"}};
  ExpectReadsBack(WriteTemp("mono8.WAV", exchangefmt::BuildWave(mono8)), Expected(mono8));

  exchangefmt::WaveFile five;
  five.channels = 5;
  five.rate = 1000;
  five.frames = 20000;
  five.fmtExtra = "\x01";  // a fmt chunk of 17 bytes, padded
  // Chunk sizes run from 0 to 9, which covers an empty chunk and both parities. Ten chunks are
  // also the most accepted before "data", and i below 10 keeps the names at four characters.
  for (int i = 0; i < 10; ++i)
    five.before.push_back(
        {"pad" + std::to_string(i), std::string(static_cast<std::size_t>(i), 'x')});
  ExpectReadsBack(WriteTemp("five.wav", exchangefmt::BuildWave(five)), Expected(five));

  exchangefmt::WaveFile stereo8;
  stereo8.bits = 8;
  stereo8.frames = 9999;
  ExpectReadsBack(WriteTemp("stereo8.wav", exchangefmt::BuildWave(stereo8)), Expected(stereo8));
}

// A recording cut off (or streamed) leaves a data size beyond the file: the frames the file
// holds are read.
TEST(WaveFile, DataSizeBeyondTheFile) {
  exchangefmt::WaveFile f;
  f.frames = 1000;
  f.dataSize = 0xFFFFFFFFu;
  std::string bytes = exchangefmt::BuildWave(f);
  // Frames are 4 bytes, so 4000 - 6 = 3994 bytes of samples remain: 998 whole frames and half of
  // another, which must not be counted. This works because nothing follows the samples in this
  // file.
  bytes.resize(bytes.size() - 6);  // the last frame and a half are gone
  const std::string path = WriteTemp("cut.wav", bytes);
  CDataFile r;
  ASSERT_TRUE(r.Open(path, CDataFile::kReadFlags)) << r.GetLastError();
  EXPECT_EQ(r.GetFrameCount(0), 998);
  ExpectReadsBack(path, Expected(f, 998));
}

TEST(WaveFile, RefusedWithItsMessage) {
  struct Case {
    const char* message;
    std::function<std::string()> bytes;
  };
  // The inner lambda holds spoil by value because it is called after this one has returned; a
  // reference would dangle.
  auto with = [](std::function<void(exchangefmt::WaveFile&)> spoil) {
    return [spoil]() {
      exchangefmt::WaveFile f;
      spoil(f);
      return exchangefmt::BuildWave(f);
    };
  };
  // Overwrites bytes in place without changing the length of the file, so the other fields keep
  // their positions: 0 is the RIFF mark, 8 the WAVE mark, 12 the first chunk's name and 16 its
  // size.
  auto patched = [](std::size_t at, std::string text) {
    return [at, text]() {
      std::string s = exchangefmt::BuildWave(exchangefmt::WaveFile());
      s.replace(at, text.size(), text);
      return s;
    };
  };
  // The RIFF header, the chunk header and the 16 format bytes take 12 + 8 + 16 = 36 bytes. A cut
  // at 35 therefore lacks the last format byte, and one at 40 leaves half of the next 8-byte chunk
  // header.
  const Case cases[] = {
      {"cant read wav\n",
       []() { return exchangefmt::BuildWave(exchangefmt::WaveFile()).substr(0, 35); }},
      {"bad RIFF format\n", patched(0, "RIFX")},
      {"bad WAVE format\n", patched(8, "AVI ")},
      {"bad fmt format\n", patched(12, "JUNK")},
      {"bad wav wFormatTag\n", with([](exchangefmt::WaveFile& f) { f.formatTag = 3; })},
      {"bad wav nBitsPerSample\n", with([](exchangefmt::WaveFile& f) { f.bits = 24; })},
      {"too many chunks\n", with([](exchangefmt::WaveFile& f) {
         for (int i = 0; i < 11; ++i) f.before.push_back({"LIST", "x"});
       })},
      {"cant read chunk\n",
       []() { return exchangefmt::BuildWave(exchangefmt::WaveFile()).substr(0, 40); }},
      {"cant seek\n", with([](exchangefmt::WaveFile& f) {
         f.before = {{"LIST", "x"}};
         f.fmtExtra = std::string(40000, 'x');
       })},
      {"The WAVE file has a sample rate of 0", with([](exchangefmt::WaveFile& f) { f.rate = 0; })},
      {"The WAVE file has no channels", with([](exchangefmt::WaveFile& f) { f.channels = 0; })},
      {"The WAVE file has 5000 channels; at most 4096 can be read",
       with([](exchangefmt::WaveFile& f) {
         // One above the limit would do as well; the single frame keeps the file small, with 10000
         // bytes of samples.
         f.channels = 5000;
         f.frames = 1;
       })},
      {"The \"fmt \" chunk of the WAVE file is shorter than 16 bytes",
       patched(16, std::string("\x0e\0\0\0", 4))},
  };
  for (const Case& c : cases) {
    std::string bytes = c.bytes();
    // The cut has to come after building: the format fields are then complete, but the file ends
    // inside the 40000 extra bytes the chunk claims.
    if (std::string(c.message) == "cant seek\n")
      bytes.resize(60);  // the fmt chunk runs beyond the file
    CDataFile r;
    EXPECT_FALSE(r.Open(WriteTemp("bad.wav", bytes), CDataFile::kReadFlags)) << c.message;
    EXPECT_EQ(r.GetUserMessage(), c.message);
    EXPECT_EQ(r.GetChannelCount(), 0);
  }
  // Ten chunks before "data" are fine.
  exchangefmt::WaveFile ten;
  // The other side of the limit: the case above with eleven such chunks is refused.
  for (int i = 0; i < 10; ++i) ten.before.push_back({"LIST", "x"});
  CDataFile r;
  EXPECT_TRUE(r.Open(WriteTemp("ten.wav", exchangefmt::BuildWave(ten)), CDataFile::kReadFlags))
      << r.GetLastError();
}

TEST(WaveFile, DamagedFilesReadSafely) {
  exchangefmt::WaveFile f;
  f.channels = 3;
  f.frames = 50;
  f.before = {{"LIST", "odd"}};
  const std::string full = exchangefmt::BuildWave(f);
  const std::string path = WriteTemp("cut.wav", "");
  CDataFile r;
  // Frames here are 6 bytes, so most cuts among the samples fall inside a frame. Unlike the UFF
  // test, every refusal must leave a message for the user.
  for (std::size_t length = 0; length <= full.size(); ++length) {
    ASSERT_TRUE(qztest::WriteFile(path, full.substr(0, length)));
    if (r.Open(path, CDataFile::kReadFlags)) {
      EXPECT_TRUE(ReadsWithinCounts(r)) << length;
      EXPECT_LE(r.GetFrameCount(0), 50);
    } else {
      EXPECT_FALSE(r.GetUserMessage().empty()) << length;
    }
  }
}
