// The CAN viewer's engine: ".kcn" files read whole or damaged and converted to text, the
// identifier table of the live view and its statistics, the replay filter and time
// window, and the replay's pacing, slow motion, pause, loop and stop under a clock the
// test drives (no waiting), plus a stop in a long gap on the machine's clock.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>
#include <unistd.h>

#include "CanFrameFile.h"
#include "CanIdTable.h"
#include "CanPlayFilter.h"
#include "CanReplay.h"
#include "TestWorld.h"

namespace {

// Builds a frame whose data bytes count up from first, so one byte identifies it. All eight bytes
// are filled even when length is smaller. The time is a 32-bit stamp in ticks of 10 microseconds,
// which wraps around.
CCANFrame Frame(std::uint32_t id, std::uint32_t time, std::uint8_t first = 0, int length = 8) {
  CCANFrame f{};
  f.nId = id;
  f.nLength = static_cast<std::uint32_t>(length);
  f.nTime = time;
  for (int i = 0; i < 8; ++i) f.data[i] = static_cast<std::uint8_t>(first + i);
  return f;
}

// The folder is made on the first call and shared by the tests of this run, so they use different
// file names in it.
std::string Folder() {
  static const std::string folder = qztest::MakeTempDir("canview");
  return folder;
}

void WriteBytes(const std::string& path, const void* data, std::size_t n) {
  std::ofstream out(path, std::ios::binary);
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(n));
}

// A record file is the frames' memory image, 20 bytes apiece with no header. The extra bytes at
// the end stand for a frame that was cut off while being written.
void WriteFrames(const std::string& path, const std::vector<CCANFrame>& frames,
                 std::size_t extra = 0) {
  std::vector<char> bytes(frames.size() * 20 + extra, '\x5a');
  // An empty vector may return a null pointer, which memcpy must not be given even for 0 bytes.
  if (!frames.empty()) std::memcpy(bytes.data(), frames.data(), frames.size() * 20);
  WriteBytes(path, bytes.data(), bytes.size());
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A clock the test drives: sleeping moves it on at once.
class FakeClock : public CCANReplayClock {
public:
  std::uint64_t NowMicros() override { return now; }
  void Sleep(std::uint64_t us) override {
    now += us;
    ++sleeps;
    // The hook runs after the time has moved, so a test can act at a chosen moment from inside the
    // replay's own wait.
    if (onSleep) onSleep(now);
  }
  // A busy wait has to move the time too, or a loop waiting for the clock would never end.
  void Spin() override { now += 1; }
  std::uint64_t now = 1000000;
  int sleeps = 0;
  std::function<void(std::uint64_t)> onSleep;
};

}  // namespace

// ---- Record files and their text ----------------------------------------------------------

TEST(KcnFile, WholeFramesAreReadAndATruncatedTailIsCounted) {
  const std::string path = Folder() + "/rec.kcn";
  std::vector<CCANFrame> written;
  for (int i = 0; i < 5; ++i) written.push_back(Frame(0x100 + i, 1000 * i, i));
  WriteFrames(path, written, 7);
  std::vector<CCANFrame> read;
  // Starts at a value no file can produce, so the check below proves that the call has set it.
  std::int64_t leftover = -1;
  std::string reason;
  ASSERT_TRUE(ReadKcnFile(path, read, leftover, reason)) << reason;
  ASSERT_EQ(read.size(), 5u);
  EXPECT_EQ(leftover, 7);
  EXPECT_EQ(std::memcmp(read.data(), written.data(), 5 * 20), 0);

  // The file has 5 * 20 + 7 = 107 bytes, just over the limit of 100. The refusal also empties the
  // vector, which still held the five frames of the first read.
  EXPECT_FALSE(ReadKcnFile(path, read, leftover, reason, 100)) << "above the limit";
  EXPECT_NE(reason.find("more than"), std::string::npos) << reason;
  EXPECT_TRUE(read.empty());
  EXPECT_FALSE(ReadKcnFile(Folder() + "/none.kcn", read, leftover, reason));
  EXPECT_FALSE(reason.empty());
}

TEST(KcnFile, TimesUnwrapAcrossTheStampsWrap) {
  const std::vector<CCANFrame> frames = {Frame(1, 0xFFFFFF00u), Frame(1, 0xFFFFFFF0u),
                                         Frame(1, 0x10u), Frame(1, 0x110u)};
  const std::vector<std::uint64_t> t = UnwrapTimes(frames);
  // Times count from the first frame and add up 32-bit differences: from 0xFFFFFFF0 to 0x10 is
  // 0x20 ticks, so 0xF0 becomes 0x110 instead of falling back.
  EXPECT_EQ(t, (std::vector<std::uint64_t>{0, 0xF0, 0x110, 0x210}));
}

TEST(KcnFile, TextNameReplacesOnlyTheExtension) {
  // The new extension follows the case of the old one, and a name without one gets it appended. A
  // folder ending in .kcn stays as it is, and a file called just ".kcn" counts as a name without
  // extension.
  const std::pair<const char*, const char*> cases[] = {
      {"/data/run.kcn", "/data/run.txt"},       {"/data/RUN.KCN", "/data/RUN.TXT"},
      {"/kcn.kcn/kcn.kcn", "/kcn.kcn/kcn.txt"}, {"/data.kcn/run", "/data.kcn/run.txt"},
      {"c:\\kcn\\a.kcn", "c:\\kcn\\a.txt"},     {"/data/.kcn", "/data/.kcn.txt"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(KcnTextName(in), out) << in;
}

TEST(KcnFile, ConversionWritesALinePerWholeFrame) {
  const std::string path = Folder() + "/conv.kcn";
  // 45 bytes: two frames and five bytes; the second an extended identifier using bits
  // 25 to 28, 1.5 s after the first, across the stamp's wrap.
  std::vector<CCANFrame> frames = {Frame(0x123, 0xFFFF0000u, 0xA0),
                                   Frame(0x80000000u | 0x1E000001u, 0xFFFF0000u + 150000u, 1)};
  WriteFrames(path, frames, 5);
  KcnConversion result;
  std::string reason;
  const std::string text = KcnTextName(path);
  ASSERT_TRUE(ConvertKcnToText(path, text, result, reason)) << reason;
  EXPECT_EQ(result.frames, 2);
  EXPECT_EQ(result.leftover, 5);
  // The top bit marks the extended form and is left out of the printed identifier: 0x1E000001 is
  // 503316481 in decimal. The 150000 ticks between the stamps make 1.5 s.
  EXPECT_EQ(ReadText(text),
            "       0.000000  123  291d    a0 a1 a2 a3 a4 a5 a6 a7\n"
            "       1.500000 1e000001 503316481d    01 02 03 04 05 06 07 08\n");
}

TEST(KcnFile, ConversionRefusesToReplaceItsInputAndMissingFiles) {
  const std::string path = Folder() + "/self.kcn";
  WriteFrames(path, {Frame(1, 0), Frame(2, 10)});
  KcnConversion result;
  std::string reason;
  // Opening the output would empty the record before it was read, so the same path must be refused
  // first.
  EXPECT_FALSE(ConvertKcnToText(path, path, result, reason));
  EXPECT_NE(reason.find("record itself"), std::string::npos) << reason;
  // A link to the record is the record too.
  const std::string link = Folder() + "/link.txt";
  // symlink fails if the name already exists, so an old link is removed beforehand.
  std::remove(link.c_str());
  ASSERT_EQ(::symlink(path.c_str(), link.c_str()), 0);
  EXPECT_FALSE(ConvertKcnToText(path, link, result, reason));
  // Two frames of 20 bytes are still there after both refusals.
  EXPECT_EQ(ReadText(path).size(), 40u) << "the record is untouched";
  EXPECT_FALSE(
      ConvertKcnToText(Folder() + "/missing.kcn", Folder() + "/missing.txt", result, reason));
  EXPECT_FALSE(ConvertKcnToText(path, Folder() + "/no/such/folder.txt", result, reason));
}

// ---- Identifier table -----------------------------------------------------------------------

TEST(CanIdTable, NewestFramePerIdentifierWithIdentifierZeroAndBothForms) {
  CCANIdTable table;
  const CCANFrame frames[] = {Frame(0, 10, 1), Frame(0x123, 20, 2), Frame(0x80000123u, 30, 3),
                              Frame(kRemovedFrameId, 40, 4), Frame(0, 50, 5)};
  // Five frames leave two entries: the later frame with identifier 0 replaces the earlier one,
  // 0x80000123 loses its top bit and lands on 0x123, and the removed frame is passed over.
  // Identifier 0 is an ordinary identifier, not a mark for an empty place.
  table.TakeNewest(frames, 5);
  ASSERT_EQ(table.GetCount(), 2);
  EXPECT_EQ(table.At(0).id, 0u);
  EXPECT_EQ(table.At(0).frame.nTime, 50u);
  EXPECT_EQ(table.At(1).id, 0x123u);
  EXPECT_EQ(table.At(1).frame.data[0], 3) << "the extended form shares the entry";
  EXPECT_EQ(CCANIdTable::IdText(table.At(1)), "0123/0291");
  EXPECT_EQ(CCANIdTable::TimeText(table.At(1)), "       0.030");
  // The frame's bytes start at 3, so byte 7 is 10, shown as two hex digits.
  EXPECT_EQ(CCANIdTable::ByteText(table.At(1), 7), "0a");
}

TEST(CanIdTable, AFullTableDropsNewIdentifiersAndKeepsServingKnownOnes) {
  CCANIdTable table;
  std::vector<CCANFrame> frames;
  // The loop includes kMaxIds itself and so offers one identifier more than the table holds.
  for (std::uint32_t id = 0; id <= CCANIdTable::kMaxIds; ++id) frames.push_back(Frame(id, id));
  frames.push_back(Frame(5, 99999, 0x77));
  frames.push_back(Frame(CCANIdTable::kMaxIds, 99999));
  table.TakeNewest(frames.data(), static_cast<int>(frames.size()));
  EXPECT_EQ(table.GetCount(), CCANIdTable::kMaxIds);
  // Dropped counts frames, not identifiers: the same surplus identifier arrived twice.
  EXPECT_EQ(table.GetDropped(), 2);
  EXPECT_EQ(table.Find(CCANIdTable::kMaxIds), nullptr);
  ASSERT_NE(table.Find(5), nullptr);
  EXPECT_EQ(table.Find(5)->frame.data[0], 0x77);
  table.Clear();
  EXPECT_EQ(table.GetCount(), 0);
  EXPECT_EQ(table.GetDropped(), 0);
}

TEST(CanIdTable, StatisticsCountMessagesAndJitterPerWindow) {
  CCANIdTable table;
  // Identifier 0x10 every 10 ms (1000 ticks) with one gap of 12 ms; 0x20 twice.
  std::vector<CCANFrame> frames;
  // The wrap comes 4096 ticks after this stamp. The fifth frame stands at 4000 and the sixth at
  // 5200, so the one long gap is also the one that crosses it.
  std::uint32_t t = 0xFFFFF000u;  // across the wrap
  for (int i = 0; i < 10; ++i) {
    frames.push_back(Frame(0x10, t));
    t += i == 4 ? 1200 : 1000;
  }
  frames.push_back(Frame(0x20, 5));
  frames.push_back(Frame(0x20, 105));
  table.Count(frames.data(), static_cast<int>(frames.size()));
  // Counting only gathers; closing the window turns the gathered frames into the figures read
  // below.
  table.CloseWindow();
  const CCANIdStat* a = table.Find(0x10);
  const CCANIdStat* b = table.Find(0x20);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->perSecond, 10);
  // Jitter is in milliseconds, the spread between the longest and the shortest gap: 12 - 10 = 2.
  // Identifier 0x20 has a single gap and therefore no spread.
  EXPECT_DOUBLE_EQ(a->jitter, 2.0);
  EXPECT_EQ(b->perSecond, 2);
  EXPECT_DOUBLE_EQ(b->jitter, 0.0);
  EXPECT_EQ(table.SumPerSecond(), 12);
  EXPECT_EQ(CCANIdTable::StatisticsLine(*a), "       16 ...     10           2.00");
  // The next window starts empty.
  table.CloseWindow();
  // The entry outlives the window in which it was counted; with no new frames its rate falls to 0.
  EXPECT_EQ(table.Find(0x10)->perSecond, 0);
}

TEST(CanIdTable, ExportIsSortedByIdentifier) {
  CCANIdTable table;
  // The higher identifier comes first and the lengths are 2 and 3, so the export has to sort and
  // must print just the bytes that belong to the frame.
  const CCANFrame frames[] = {Frame(0x300, 1, 0x30, 2), Frame(0x80000001u, 2, 0x10, 3)};
  table.TakeNewest(frames, 2);
  EXPECT_EQ(table.ExportText(0), "   1    1 ... 10 11 12\n 300  768 ... 30 31\n");
  table.Count(frames, 2);
  table.CloseWindow();
  // The statistics end with a sum line that has no line break after it.
  EXPECT_EQ(table.ExportText(1),
            "   1 ...      1           0.00\n 768 ...      1           0.00\nSumme...      2");
}

// ---- Filter and time window -------------------------------------------------------------------

TEST(CanPlayFilter, ParsesRangesInBothBasesAndRefusesWhatItCannotRead) {
  struct Case {
    const char* text;
    bool ok;
    std::vector<std::uint32_t> in, out;
  };
  // A leading x makes that number hexadecimal, otherwise it is decimal. Blanks vanish even inside
  // a number, so "1 7 0" is 170, and line breaks, commas and semicolons separate entries. A
  // reversed range is accepted but matches nothing, as does an empty text. 4294967296 is refused
  // because it no longer fits into 32 bits.
  const Case cases[] = {
      {"x100-x102\r\n100", true, {0x100, 0x101, 0x102, 100}, {0x103, 0xFF, 101}},
      {" 1 7 0 - 200 \n220", true, {170, 185, 200, 220}, {169, 201, 221}},
      {"x640-x740,5;7\n", true, {0x640, 0x700, 0x740, 5, 7}, {6, 0x741}},
      {"300-200\n9", true, {9}, {250, 300}},
      {"", true, {}, {0}},
      {"x0-xFFFFFFFF", true, {0, 0xFFFFFFFFu}, {}},
      {"12a", false, {}, {}},
      {"x", false, {}, {}},
      {"5-", false, {}, {}},
      {"5/6", false, {}, {}},
      {"4294967296", false, {}, {}},
  };
  for (const Case& c : cases) {
    CCANPlayFilter f;
    std::string reason;
    EXPECT_EQ(f.Parse(c.text, reason), c.ok) << c.text;
    // The reason is filled exactly when parsing fails.
    EXPECT_EQ(reason.empty(), c.ok) << c.text << ": " << reason;
    for (std::uint32_t id : c.in) EXPECT_TRUE(f.Contains(id)) << c.text << " " << id;
    for (std::uint32_t id : c.out) EXPECT_FALSE(f.Contains(id)) << c.text << " " << id;
  }
  CCANPlayFilter f;
  std::string reason;
  std::string many;
  // One entry more than the filter allows.
  for (std::size_t i = 0; i <= CCANPlayFilter::kMaxEntries; ++i) many += std::to_string(i) + "\n";
  EXPECT_FALSE(f.Parse(many, reason));
  EXPECT_EQ(CCANPlayFilter::RemoveBlanks(" 1 -\t2 "), "1-2");
}

TEST(CanPlayFilter, ModesRemoveFramesAndExtendedIdentifiersMatchNothing) {
  CCANPlayFilter f;
  std::string reason;
  ASSERT_TRUE(f.Parse("x100", reason));
  const std::vector<CCANFrame> frames = {Frame(0x100, 0), Frame(0x200, 1), Frame(0x80000100u, 2)};
  std::vector<CCANFrame> only = frames, but = frames, all = frames;
  // Mode 1 keeps the listed identifiers, mode 2 removes them, mode 0 changes nothing. A removed
  // frame stays in its place with its identifier overwritten, so the positions and times of the
  // others do not shift.
  f.Apply(only, 1);
  f.Apply(but, 2);
  f.Apply(all, 0);
  EXPECT_EQ(only[0].nId, 0x100u);
  EXPECT_EQ(only[1].nId, kRemovedFrameId);
  // The filter compares the whole identifier with its top bit, so x100 does not match 0x80000100.
  // This differs from the identifier table, which joins both forms.
  EXPECT_EQ(only[2].nId, kRemovedFrameId);
  EXPECT_EQ(but[0].nId, kRemovedFrameId);
  EXPECT_EQ(but[1].nId, 0x200u);
  EXPECT_EQ(but[2].nId, 0x80000100u);
  EXPECT_EQ(std::memcmp(all.data(), frames.data(), 60), 0);
}

TEST(CanPlayFilter, TimeWindowKeepsItsFramesAcrossTheWrap) {
  std::vector<CCANFrame> frames;
  // Frames stand 1 s apart and carry their number in the first byte. The stamps wrap between the
  // second and the third frame.
  for (int i = 0; i < 10; ++i) frames.push_back(Frame(1, 0xFFFE0000u + i * 100000u, i));
  std::vector<CCANFrame> w = frames;
  // Times count from the first frame, so 2.0 to 4.5 s keeps frames 2, 3 and 4; the frame exactly
  // at the lower limit belongs to the window.
  ApplyTimeWindow(w, 2.0, 4.5);
  ASSERT_EQ(w.size(), 3u);
  EXPECT_EQ(w[0].data[0], 2);
  EXPECT_EQ(w[2].data[0], 4);
  w = frames;
  ApplyTimeWindow(w, 0, 0);
  ASSERT_EQ(w.size(), 1u) << "a window from 0 keeps the first frame";
  w = frames;
  // The last frame stands at 9 s, so nothing is left.
  ApplyTimeWindow(w, 9.5, 100);
  EXPECT_TRUE(w.empty());
  double s = -1;
  // A comma serves as the decimal sign. Empty text, trailing letters and negative values are
  // refused.
  EXPECT_TRUE(ParseSeconds("1,5", s));
  EXPECT_DOUBLE_EQ(s, 1.5);
  EXPECT_FALSE(ParseSeconds("", s));
  EXPECT_FALSE(ParseSeconds("1s", s));
  EXPECT_FALSE(ParseSeconds("-1", s));
}

// ---- Replay -------------------------------------------------------------------------------------

namespace {

struct Sent {
  std::uint64_t at;
  std::uint32_t id;
};

// Builds one frame more than there are gaps, with identifiers 1, 2, 3 and so on, so a test can
// tell which frame was sent. Gaps are in ticks, and the unsigned sum may wrap.
std::vector<CCANFrame> Spaced(std::uint32_t firstStamp, std::initializer_list<std::uint32_t> gaps) {
  std::vector<CCANFrame> frames = {Frame(1, firstStamp, 0)};
  std::uint32_t t = firstStamp, id = 1;
  for (std::uint32_t g : gaps) frames.push_back(Frame(++id, t += g, 0));
  return frames;
}

}  // namespace

TEST(CanReplay, FramesGoOutAtTheRecordedSpacingAndSlowMotionStretchesIt) {
  for (int divider : {1, 2, 100}) {
    FakeClock clock;
    CCANReplay replay(clock);
    std::vector<Sent> sent;
    const std::uint64_t begin = clock.now;
    // Across the wrap: 1 ms, 0.5 s, 10 us, and a frame in the same tick.
    replay.Play(Spaced(0xFFFFFFA0u, {100, 50000, 1, 0}), divider, false, [&](const CCANFrame& f) {
      sent.push_back({clock.now - begin, f.nId});
    });
    ASSERT_EQ(sent.size(), 5u);
    // Due times in microseconds: 100 ticks are 1000, another 50000 ticks lead to 501000, one more
    // tick to 501010. The divider multiplies them, so at 100 the last frame is due after 50.101 s.
    const std::uint64_t expected[] = {0, 1000, 501000, 501010, 501010};
    for (int i = 0; i < 5; ++i) {
      const std::uint64_t due = expected[i] * static_cast<std::uint64_t>(divider);
      // A frame may never go out early, and at most 2 microseconds late. Lateness must not add up
      // from frame to frame, since all are measured from the beginning.
      EXPECT_GE(sent[static_cast<std::size_t>(i)].at, due) << divider << " frame " << i;
      EXPECT_LE(sent[static_cast<std::size_t>(i)].at, due + 2) << divider << " frame " << i;
    }
    EXPECT_EQ(replay.GetState(), CCANReplay::kStopped);
    // Coarse sleeps: a half-second gap at 1:100 takes some ten thousand steps, not 50 million.
    EXPECT_LT(clock.sleeps, 20000);
  }
}

TEST(CanReplay, RemovedFramesAreSkippedAndFramesDueDuringAPauseGoOutAtOnce) {
  FakeClock clock;
  CCANReplay replay(clock);
  std::vector<Sent> sent;
  const std::uint64_t begin = clock.now;
  std::vector<CCANFrame> frames = Spaced(0, {100000, 100000, 100000, 100000});  // 1 s apart
  frames[1].nId = kRemovedFrameId;
  // Paused at the third frame for 5 s.
  clock.onSleep = [&](std::uint64_t now) {
    if (replay.GetState() == CCANReplay::kPaused && now - begin >= 7000000) replay.Resume();
  };
  replay.Play(frames, 1, false, [&](const CCANFrame& f) {
    sent.push_back({clock.now - begin, f.nId});
    if (f.nId == 3) replay.Pause();
  });
  ASSERT_EQ(sent.size(), 4u);
  EXPECT_EQ(sent[0].id, 1u);
  EXPECT_EQ(sent[1].id, 3u);
  // The removed second frame still takes up its time: the third one goes out at 2 s, not at 1 s.
  EXPECT_LE(sent[1].at, 2000002u);
  // The frames at 3 s and 4 s fell due during the pause: out as it ends, one after the other.
  EXPECT_EQ(sent[2].id, 4u);
  EXPECT_EQ(sent[3].id, 5u);
  EXPECT_GE(sent[2].at, 7000000u);
  // The bound leaves a millisecond for noticing the end of the pause. Frame 5 would be a whole
  // second later if the replay shifted its schedule by the pause.
  EXPECT_LE(sent[3].at, 7001002u);
}

TEST(CanReplay, LoopRepeatsUntilStopAndALoopOverNothingEnds) {
  FakeClock clock;
  CCANReplay replay(clock);
  int sent = 0;
  replay.Play(Spaced(7, {10, 10}), 1, true, [&](const CCANFrame&) {
    // A pass has three frames, so the tenth is the first of the fourth pass. Stop from inside the
    // callback must prevent the next one from going out.
    if (++sent == 10) replay.Stop();
  });
  EXPECT_EQ(sent, 10);
  EXPECT_EQ(replay.GetState(), CCANReplay::kStopped);

  std::vector<CCANFrame> removed = Spaced(0, {10});
  for (CCANFrame& f : removed) f.nId = kRemovedFrameId;
  // With nothing to send, a loop would repeat forever without letting a caller stop it from the
  // callback, so it has to end by itself.
  replay.Play(removed, 1, true, [&](const CCANFrame&) { ++sent; });
  EXPECT_EQ(sent, 10);
  replay.Play({}, 1, true, [&](const CCANFrame&) { ++sent; });
  EXPECT_EQ(replay.GetState(), CCANReplay::kStopped);
}

TEST(CanReplay, ThreadReportsItsEndAndStopInALongGapReturnsAtOnce) {
  CSteadyReplayClock clock;
  CCANReplay replay(clock);
  // The callbacks run on the replay's thread while this one reads the values, hence the atomics.
  std::atomic<int> sent{0};
  std::atomic<bool> finished{false};
  ASSERT_TRUE(replay.Start(
      Spaced(0, {1, 1}), 1, false, [&](const CCANFrame&) { ++sent; }, [&] { finished = true; }));
  // Waits in steps of 10 ms for at most about 10 s, so a replay that never ends fails the test
  // instead of hanging it.
  for (int i = 0; i < 1000 && !finished; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(finished);
  EXPECT_EQ(sent, 3);
  EXPECT_EQ(replay.GetState(), CCANReplay::kStopped);
  // Stop is also valid after the replay has ended by itself, and afterwards no thread is left.
  replay.Stop();
  EXPECT_FALSE(replay.HasThread());

  // A frame 1000 s after the first, at 1:100: the stop does not wait for it.
  finished = false;
  // The gap of 1000 s becomes 100000 s at 1:100, more than a day, so a stop that waited for the
  // frame could not go unnoticed.
  ASSERT_TRUE(replay.Start(
      Spaced(0, {100000000u}), 100, true, [&](const CCANFrame&) { ++sent; },
      [&] { finished = true; }));
  EXPECT_FALSE(replay.Start({}, 1, false, {})) << "one replay at a time";
  // The counter still stands at 3 from the first replay; 4 means that the first frame is out and
  // the replay is now inside the gap.
  for (int i = 0; i < 1000 && sent < 4; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  replay.Pause();
  EXPECT_EQ(replay.GetState(), CCANReplay::kPaused);
  replay.Resume();
  const auto before = std::chrono::steady_clock::now();
  replay.Stop();
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(5));
  // The frame after the gap was neither sent early nor sent on stopping.
  EXPECT_EQ(sent, 4);
  EXPECT_FALSE(finished) << "a stopped replay does not report an end";
}
