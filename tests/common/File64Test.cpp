/*
 * Checks CFile64 on real files in temporary folders: open flags and error codes, 64-bit seeking,
 * line reading, buffered streams, file titles and duplicates. TempFile prepares the contents, and
 * AllLines drives ReadString to its end so that whole files can be compared as lists of lines.
 * Many checks run in sequence on one open file, so each depends on the position the previous call
 * left behind. Inserting a read or seek therefore shifts the numbers expected after it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <sys/stat.h>

#include "File64.h"
#include "TestWorld.h"

namespace {

std::string TempFile(const std::string& name, const std::string& content) {
  std::string path = qztest::MakeTempDir("f64") + "/" + name;
  // The ASSERT macros need a function returning void, so a failed write is only recorded here and
  // the test runs on with the path.
  EXPECT_TRUE(qztest::WriteFile(path, content));
  return path;
}

// Collects the lines up to lineEnd, together with each line's status if asked. Statuses are
// appended, so a caller that reuses its vector must clear it first.
std::vector<std::string> AllLines(CFile64& f, size_t bufferSize,
                                  std::vector<int>* status = nullptr) {
  std::vector<std::string> lines;
  auto buf = std::make_unique<char[]>(bufferSize);  // exact size: overruns show under ASan
  for (;;) {
    CFile64::LineStatus s = f.ReadString(buf.get(), bufferSize);
    // The end status brings no line, so it must be tested before the buffer is stored; otherwise
    // every list would end in an extra empty entry.
    if (s == CFile64::lineEnd) break;
    lines.emplace_back(buf.get());
    if (status) status->push_back(s);
  }
  return lines;
}

}  // namespace

TEST(File64, OpenFlags) {
  std::string dir = qztest::MakeTempDir("open");
  std::string path = dir + "/a.bin";
  ASSERT_TRUE(qztest::WriteFile(path, "keep me"));

  CFile64 f;
  // modeNoTruncate keeps what exists: the length stays at the 7 bytes of "keep me". The same flags
  // without it, further down, empty the file.
  ASSERT_TRUE(f.Open(path, CFile64::modeReadWrite | CFile64::modeCreate | CFile64::modeNoTruncate));
  EXPECT_EQ(f.GetLength(), 7);
  EXPECT_EQ(f.GetFilePath(), path);
  f.Close();
  EXPECT_FALSE(f.IsOpen());
  EXPECT_EQ(f.GetFilePath(), "");

  ASSERT_TRUE(
      f.Open(dir + "/new.bin", CFile64::modeWrite | CFile64::modeCreate | CFile64::modeNoTruncate));
  f.Close();
  EXPECT_EQ(qztest::ReadFile(dir + "/new.bin"), "");

  ASSERT_TRUE(f.Open(path, CFile64::modeWrite | CFile64::modeCreate));
  EXPECT_EQ(f.GetLength(), 0);  // created anew
  f.Close();

  EXPECT_FALSE(f.Open(dir + "/missing.bin", CFile64::modeRead));
  EXPECT_NE(f.GetErrorText().find("missing.bin"), std::string::npos) << f.GetErrorText();
  EXPECT_EQ(f.GetErrorCode(), ENOENT);
  EXPECT_FALSE(f.Open(dir, CFile64::modeRead));  // a folder is no file

  // Failures of a closed file are reported, not crashed on.
  char ch;
  // f is closed here, because the two opens before it failed.
  EXPECT_EQ(f.Read(&ch, 1), -1);
  EXPECT_FALSE(f.Write("x", 1));
  EXPECT_EQ(f.Seek(0, CFile64::begin), -1);
}

TEST(File64, WritesToAReadOnlyFileAreReported) {
  std::string path = TempFile("ro.txt", "data");
  CFile64 f;
  ASSERT_TRUE(f.Open(path, CFile64::modeRead));
  EXPECT_FALSE(f.Write("x", 1));
  EXPECT_EQ(f.GetErrorCode(), EBADF);
  EXPECT_FALSE(f.SetLength(0));
  // The content is compared to show that neither the refused write nor the refused SetLength
  // touched the file.
  EXPECT_EQ(qztest::ReadFile(path), "data");
}

TEST(File64, SeekOriginsAndDirections) {
  std::string path = TempFile("s.bin", std::string(100, 'x'));
  CFile64 f;
  ASSERT_TRUE(f.Open(path, CFile64::modeRead));
  EXPECT_EQ(f.Seek(50, CFile64::begin), 50);
  // With false as the third argument the distance counts backwards: 50 - 10 = 40, and from the end
  // 100 - 30 = 70.
  EXPECT_EQ(f.Seek(10, CFile64::current, false), 40);
  EXPECT_EQ(f.Seek(10, CFile64::current), 50);
  EXPECT_EQ(f.Seek(30, CFile64::end, false), 70);
  EXPECT_EQ(f.Seek(200, CFile64::current, false), -1);  // before the beginning
  // The refused seek would have led to 70 - 200 = -130; the position must stay where it was.
  EXPECT_EQ(f.GetPosition(), 70);
  EXPECT_EQ(f.SeekToEnd(), 100);
  EXPECT_EQ(f.SeekToBegin(), 0);
  // The low word 0xFFFFFFF6 and the high word -1 together form the 64-bit value -10, so the target
  // is 100 - 10 = 90.
  EXPECT_EQ(f.Seek32(0xFFFFFFF6u, -1, CFile64::end), 90);  // -10 from the end
}

TEST(File64, SparseFileBeyondFourGiB) {
  std::string path = qztest::MakeTempDir("big") + "/big.kdt";
  const std::int64_t five = 5LL << 30;
  CFile64 f;
  ASSERT_TRUE(f.Open(path, CFile64::modeReadWrite | CFile64::modeCreate));
  ASSERT_TRUE(f.SetLength(five)) << f.GetErrorText();
  EXPECT_EQ(f.GetLength(), five);
  // Cut to 32 bits this offset would be 10, so a lost high word shows up as a wrong position.
  const std::int64_t at = (4LL << 30) + 10;
  ASSERT_EQ(f.Seek(static_cast<std::uint64_t>(at), CFile64::begin), at);
  ASSERT_TRUE(f.Write("PELN64", 6));
  EXPECT_EQ(f.GetPosition(), at + 6);
  ASSERT_EQ(f.Seek32(10, 1, CFile64::begin), at);  // high word 1 = 4 GiB
  // Six bytes are read into seven zeroed ones, which leaves the terminator that the string
  // comparison needs.
  char back[7] = {};
  ASSERT_EQ(f.Read(back, 6), 6);
  EXPECT_STREQ(back, "PELN64");
  EXPECT_EQ(f.Seek(6, CFile64::end, false), five - 6);
  ASSERT_TRUE(f.Close());
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_size, five);
  // st_blocks counts units of 512 bytes. The limit of 16 MiB is far below the 5 GiB length, yet
  // leaves room for the blocks around the six written bytes.
  EXPECT_LT(st.st_blocks * 512, 1LL << 24);  // sparse: the hole takes no room
  EXPECT_TRUE(CFile64::Remove(path));
}

TEST(File64, ReadStringLines) {
  std::string path = TempFile("l.txt", "a\r\nb");
  CFile64 f;
  ASSERT_TRUE(f.Open(path, CFile64::modeRead));
  // Lines are handed out with "\r\n" whatever the file holds, even the last one, which has no line
  // end at all.
  EXPECT_EQ(AllLines(f, 64), (std::vector<std::string>{"a\r\n", "b\r\n"}));
  char buf[8];
  EXPECT_EQ(f.ReadString(buf, sizeof buf), CFile64::lineEnd);
  EXPECT_STREQ(buf, "");

  // Empty lines are lines; a file ending in a line feed has no extra line.
  std::string p2 = TempFile("e.txt", "x\n\ny\n");
  CFile64 g;
  ASSERT_TRUE(g.Open(p2, CFile64::modeRead));
  EXPECT_EQ(AllLines(g, 64), (std::vector<std::string>{"x\r\n", "\r\n", "y\r\n"}));
}

TEST(File64, LongLineIsCutNotTheEnd) {
  std::string longLine(100, 'L');
  std::string path = TempFile("c.txt", "short\n" + longLine + "\nnext\n");
  CFile64 f;
  ASSERT_TRUE(f.Open(path, CFile64::modeRead));
  std::vector<int> status;
  // A buffer of 16 holds 13 characters, "\r\n" and the terminator. Of the 100 L's the first 13
  // arrive and the other 87 are dropped, since the next call already yields "next".
  auto lines = AllLines(f, 16, &status);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "short\r\n");
  EXPECT_EQ(lines[1], std::string(13, 'L') + "\r\n");
  EXPECT_EQ(lines[2], "next\r\n");
  EXPECT_EQ(status, (std::vector<int>{CFile64::lineOk, CFile64::lineCut, CFile64::lineOk}));
  // A line that just fits is not cut.
  std::string p2 = TempFile("fit.txt", std::string(13, 'F') + "\n");
  CFile64 g;
  ASSERT_TRUE(g.Open(p2, CFile64::modeRead));
  status.clear();
  EXPECT_EQ(AllLines(g, 16, &status).size(), 1u);
  EXPECT_EQ(status, (std::vector<int>{CFile64::lineOk}));
}

TEST(File64, LinesAcrossTheReadBufferAndPositions) {
  // Lines of 1,000 characters: several straddle the 262,140-byte refill.
  std::string text;
  for (int i = 0; i < 600; ++i) text += std::string(999, static_cast<char>('a' + i % 26)) + "\n";
  std::string path = TempFile("m.txt", text);
  CFile64 f;
  ASSERT_TRUE(f.Open(path, CFile64::modeRead));
  auto buf = std::make_unique<char[]>(1200);
  for (int i = 0; i < 600; ++i) {
    ASSERT_EQ(f.GetPosition(), i * 1000);  // the next line's position, not the read-ahead
    ASSERT_EQ(f.ReadString(buf.get(), 1200), CFile64::lineOk);
    // The buffer holds 999 characters plus "\r\n", while the file has only a line feed. Positions
    // therefore advance by 1000 a line, not by 1001.
    ASSERT_EQ(std::strlen(buf.get()), 1001u);
    ASSERT_EQ(buf[0], static_cast<char>('a' + i % 26));
  }
  EXPECT_EQ(f.ReadString(buf.get(), 1200), CFile64::lineEnd);
  // After a seek the reader starts over there.
  EXPECT_EQ(f.Seek(5000, CFile64::begin), 5000);
  ASSERT_EQ(f.ReadString(buf.get(), 1200), CFile64::lineOk);
  EXPECT_EQ(buf[0], 'f');
  // Reading that line moved the position to 6000, so 1000 back is 5000 again.
  EXPECT_EQ(f.Seek(1000, CFile64::current, false), 5000);
  // A plain read after a line goes on behind that line.
  ASSERT_EQ(f.ReadString(buf.get(), 1200), CFile64::lineOk);
  char next[3] = {};
  ASSERT_EQ(f.Read(next, 2), 2);
  EXPECT_STREQ(next, "gg");
  EXPECT_EQ(f.GetPosition(), 6002);
}

TEST(File64, ReadTextInsteadOfTheFile) {
  std::string path = TempFile("t.txt", "file line\n");
  CFile64 f;
  ASSERT_TRUE(f.Open(path, CFile64::modeRead));
  f.SetReadText("beginheader:\r\nmnr:1\r\nlast");
  EXPECT_EQ(AllLines(f, 64),
            (std::vector<std::string>{"beginheader:\r\n", "mnr:1\r\n", "last\r\n"}));
  char buf[64];
  // Once the text is used up, reading stays at the end and does not fall back to "file line" in
  // the open file.
  EXPECT_EQ(f.ReadString(buf, sizeof buf), CFile64::lineEnd);
  // Without an open file as well.
  CFile64 none;
  none.SetReadText("x\n");
  EXPECT_EQ(AllLines(none, 64), (std::vector<std::string>{"x\r\n"}));
}

// Gives a path to the title rule without a file behind it.
class TitleOnly : public CFile64 {
public:
  explicit TitleOnly(const std::string& path) { path_ = path; }
};

TEST(File64, FileTitle) {
  struct Case {
    const char* path;
    const char* title;
  } cases[] = {{"c:\\data\\run01.kdt", "run01"},
               {"c:\\a.b\\file", "a"},
               {"d:run.kdt", "run"},
               {"plain", "plain"},
               {"/home/u/run02.kdt", "run02"}};
  // The path "c:\a.b\file" yields "a": a dot in a folder name also ends the title.
  for (const Case& c : cases) EXPECT_EQ(TitleOnly(c.path).GetFileTitle(), c.title) << c.path;

  // A stored Windows path opens the mapped native file and is kept as given.
  std::string home = std::getenv("HOME");
  ::mkdir((home + "/data").c_str(), 0700);
  ASSERT_TRUE(qztest::WriteFile(home + "/data/run01.kdt", ""));
  CFile64 f;
  ASSERT_TRUE(f.Open("c:\\data\\run01.kdt", CFile64::modeRead)) << f.GetErrorText();
  EXPECT_EQ(f.GetFilePath(), "c:\\data\\run01.kdt");
  EXPECT_EQ(f.GetFileTitle(), "run01");
}

TEST(File64, StreamWriterSplitsLargeWrites) {
  std::string path = qztest::MakeTempDir("streams") + "/s.bin";
  CFile64 f;
  ASSERT_TRUE(f.Open(path, CFile64::modeReadWrite | CFile64::modeCreate));
  // Stream 0 begins at offset 0 and stream 1 at 100, each with a buffer of 8 bytes. Writes may
  // alternate between them, and each stream carries on behind its own last byte.
  const std::int64_t starts[2] = {0, 100};
  ASSERT_TRUE(f.OpenStreams(2, 8, starts));
  ASSERT_TRUE(f.WriteStream(0, "0123456789ABCDEFGHIJ", 20));  // larger than the buffer
  ASSERT_TRUE(f.WriteStream(1, "xyz", 3));
  ASSERT_TRUE(f.WriteStream(0, "!", 1));
  EXPECT_FALSE(f.WriteStream(2, "?", 1));
  // "xyz" and "!" are smaller than a buffer, so the contents are checked only after the streams
  // and the file are closed.
  ASSERT_TRUE(f.CloseStreams());
  f.Close();
  std::string data = qztest::ReadFile(path);
  // Stream 1 ends at 100 + 3 = 103. Stream 0 fills 21 bytes; the gap between them is not checked.
  ASSERT_EQ(data.size(), 103u);
  EXPECT_EQ(data.substr(0, 21), "0123456789ABCDEFGHIJ!");
  EXPECT_EQ(data.substr(100), "xyz");
}

TEST(File64, DuplicateLockAndStatus) {
  std::string path = TempFile("d.bin", "0123456789");
  CFile64 f;
  ASSERT_TRUE(f.Open(path, CFile64::modeReadWrite));
  auto dup = f.Duplicate();
  ASSERT_TRUE(dup);
  EXPECT_EQ(dup->GetFilePath(), path);
  EXPECT_EQ(dup->GetLength(), 10);
  EXPECT_TRUE(f.LockRange(0, 5));
  EXPECT_TRUE(f.UnlockRange(0, 5));
  CFileStatus64 st;
  ASSERT_TRUE(f.GetStatus(st));
  EXPECT_GT(st.m_mtime, 0);
  EXPECT_EQ(st.m_attribute & 0x10, 0);
}
