// Damaged MDF 4 files: each is refused with a reason, at the open or at the read, and
// never read outside its bytes (the suite runs these under AddressSanitizer too).
#include "MdfTestSupport.h"
#include "TestWorld.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

using namespace mdftest;

namespace {

// Both groups hold this many records, so one expected count serves all five channels.
constexpr int64_t kRecords = 500;

// Group 1: time, a linear channel (the file's first CC block), two more; its data in an HL
// list of a DT, a DZ and a transposed DZ. Group 2: one DT block.
std::string BaseFile() {
  Mdf4Group g1;
  g1.channels = {TimeChannel(0), Linear(IntChannel("i16", 2, 8, 16), 1.0, 0.5, "V"),
                 IntChannel("u32", 0, 10, 32), FloatChannel("f64 BE", true, 14, 64)};
  // The fields lie without gaps: time in bytes 0 to 7, i16 at 8, u32 at 10 and the 64-bit float
  // from 14 to 21.
  g1.dataBytes = 22;
  g1.data = MakeRecords(g1.channels, 22, 0, 0, kRecords);
  g1.layout = Mdf4Group::Layout::HeaderList;
  // The first block ends three bytes into record 100, so that record has to be joined from a plain
  // and a zipped block. Of the 11000 bytes, 2203 go to the DT and 4400 to the first DZ; the size 0
  // gives the last block the remaining 4397.
  g1.blocks = {
      {Mdf4Block::DT, 22 * 100 + 3}, {Mdf4Block::DZ, 22 * 200}, {Mdf4Block::DZTransposed, 0}};
  Mdf4Group g2;
  g2.channels = {IntChannel("x", 0, 0, 16)};
  g2.dataBytes = 2;
  g2.data = MakeRecords(g2.channels, 2, 0, 0, kRecords);
  const std::string path = qztest::MakeTempDir("base") + "/base.mf4";
  std::string error;
  // An ASSERT cannot be used in a function that returns a value, so a failed write is recorded and
  // the function goes on.
  EXPECT_TRUE(WriteMdf4(path, {g1, g2}, &error)) << error;
  return qztest::ReadFile(path);
}

// Returns the position of the nth occurrence, counting from 0. A missing id throws, so a case
// cannot pass by having damaged nothing.
size_t Find(const std::string& f, const char* id, int nth = 0) {
  size_t pos = 0;
  for (int i = 0;; ++i, ++pos) {
    pos = f.find(id, pos);
    if (pos == std::string::npos) throw std::runtime_error(std::string("no ") + id);
    if (i == nth) return pos;
  }
}
// Writes the low byte first, as MDF stores numbers: 330 (0x014A) in two bytes becomes 4A 01. The
// at() call throws if a case aims outside the file.
void Set(std::string& f, size_t pos, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) f.at(pos + size_t(i)) = char(uint8_t(v >> (8 * i)));
}
// The inverse of Set. The cast to uint8_t keeps a byte of 0x80 or more from being sign-extended
// into the higher bits.
uint64_t Get(const std::string& f, size_t pos, int bytes) {
  uint64_t v = 0;
  for (int i = 0; i < bytes; ++i) v |= uint64_t(uint8_t(f.at(pos + size_t(i)))) << (8 * i);
  return v;
}
// Position of a block's data section.
size_t DataOf(const std::string& f, size_t block) { return block + 24 + 8 * Get(f, block + 16, 8); }

// OpenFails wants a refused open with a reason and no channels. ReadFails wants a successful open,
// then a channel that ends early with a reason. Either leaves the outcome open and checks just
// that no channel yields more values than it has records.
enum class Expect { OpenFails, ReadFails, Either };

// The edit works on a private copy of the base file, so cases do not influence each other.
struct Damage {
  const char* name;
  Expect expect;
  std::function<void(std::string&)> apply;
};

// Opens and reads everything; checks what the case expects.
void Check(const std::string& bytes, Expect expect, const char* name) {
  const std::string path = qztest::MakeTempDir("dmg") + "/d.mf4";
  ASSERT_TRUE(qztest::WriteFile(path, bytes));
  CMdf4Reader r;
  const bool opened = r.Open(path);
  if (expect == Expect::OpenFails) {
    EXPECT_FALSE(opened) << name;
    EXPECT_FALSE(r.GetLastError().empty()) << name;
    EXPECT_EQ(r.GetChannelCount(), 0) << name;
    return;
  }
  // Without a successful open a read failure could not be observed, so this ends the check of the
  // case.
  if (expect == Expect::ReadFails) {
    ASSERT_TRUE(opened) << name << ": " << r.GetLastError();
  }
  if (!opened) return;
  auto values = ReadInterleaved(r, 64);
  bool short_ = false;
  for (int c = 0; c < r.GetChannelCount(); ++c) {
    EXPECT_LE(int64_t(values[size_t(c)].size()), r.GetRecordCount(c)) << name;
    // One short channel is enough, because the damage may touch one group and leave the other
    // readable.
    short_ = short_ || int64_t(values[size_t(c)].size()) < r.GetRecordCount(c);
  }
  if (expect == Expect::ReadFails) {
    EXPECT_TRUE(short_) << name;
    EXPECT_FALSE(r.GetLastError().empty()) << name;
  }
}

// Shows that the undamaged file opens and reads completely, so that the failures below can be put
// down to the damage.
TEST(Mdf4Damage, BaseFileReads) {
  const std::string path = qztest::MakeTempDir("ok") + "/ok.mf4";
  ASSERT_TRUE(qztest::WriteFile(path, BaseFile()));
  CMdf4Reader r;
  ASSERT_TRUE(r.Open(path)) << r.GetLastError();
  ASSERT_EQ(r.GetChannelCount(), 5);
  auto values = ReadInterleaved(r, 64);
  for (int c = 0; c < 5; ++c) EXPECT_EQ(int64_t(values[size_t(c)].size()), kRecords);
}

TEST(Mdf4Damage, EachDamageIsRefused) {
  const std::string base = BaseFile();
  // The offsets follow the common block head: the id at 0, the length at 8, the link count at 16
  // and 8-byte links from 24. The header block starts at byte 64, so 64 + 24 is its first link.
  // DataOf skips the head and all links to reach a block's own fields.
  const std::vector<Damage> cases = {
      {"empty file", Expect::OpenFails, [](std::string& f) { f.clear(); }},
      {"shorter than the header", Expect::OpenFails, [](std::string& f) { f.resize(70); }},
      {"no signature", Expect::OpenFails, [](std::string& f) { f[0] = 'X'; }},
      {"version 3", Expect::OpenFails, [](std::string& f) { Set(f, 28, 330, 2); }},
      {"cut inside the data", Expect::OpenFails,
       [](std::string& f) { f.resize(Find(f, "##DT") + 100); }},
      {"header link beyond the end", Expect::OpenFails,
       [](std::string& f) { Set(f, 64 + 24, uint64_t(1) << 40, 8); }},
      {"header link into the identification", Expect::OpenFails,
       [](std::string& f) { Set(f, 64 + 24, 8, 8); }},
      {"header link between blocks", Expect::OpenFails,
       [](std::string& f) { Set(f, 64 + 24, 64 + 3, 8); }},
      {"chain of data groups loops", Expect::OpenFails,
       [](std::string& f) { Set(f, Find(f, "##DG", 1) + 24, Find(f, "##DG"), 8); }},
      {"chain of channels loops", Expect::OpenFails,
       [](std::string& f) {
         // The first link of a channel leads to the next one; here it leads back to the same
         // channel.
         size_t cn = Find(f, "##CN");
         Set(f, cn + 24, cn, 8);
       }},
      {"channel beyond its record", Expect::OpenFails,
       [](std::string& f) { Set(f, DataOf(f, Find(f, "##CN")) + 4, 1000, 4); }},
      {"channel block shorter than its fields", Expect::OpenFails,
       [](std::string& f) { Set(f, Find(f, "##CN") + 8, 24 + 8 * 8 + 4, 8); }},
      {"more links than the block holds", Expect::OpenFails,
       [](std::string& f) { Set(f, Find(f, "##CN") + 16, uint64_t(1) << 60, 8); }},
      {"block length beyond the file", Expect::OpenFails,
       [](std::string& f) { Set(f, Find(f, "##CG") + 8, uint64_t(1) << 62, 8); }},
      {"block length below its header", Expect::OpenFails,
       [](std::string& f) { Set(f, Find(f, "##CG") + 8, 10, 8); }},
      {"text beyond the file", Expect::OpenFails,
       [](std::string& f) { Set(f, Find(f, "##TX") + 8, f.size(), 8); }},
      {"name link to a channel", Expect::OpenFails,
       [](std::string& f) {
         // The third link, 16 bytes after the first, is the name and must lead to a text block.
         size_t cn = Find(f, "##CN");
         Set(f, cn + 24 + 16, cn, 8);
       }},
      {"linear conversion without values", Expect::OpenFails,
       [](std::string& f) { Set(f, DataOf(f, Find(f, "##CC")) + 6, 0, 2); }},
      {"data list counts more blocks than it links", Expect::OpenFails,
       [](std::string& f) { Set(f, DataOf(f, Find(f, "##DL")) + 4, 1000, 4); }},
      {"data list with an empty link", Expect::OpenFails,
       [](std::string& f) { Set(f, Find(f, "##DL") + 32, 0, 8); }},
      {"data list links itself", Expect::OpenFails,
       [](std::string& f) {
         // The list's first link is the next list, so offset 32 is its first data block. The list
         // becomes its own data.
         size_t dl = Find(f, "##DL");
         Set(f, dl + 32, dl, 8);
       }},
      {"header list without links", Expect::OpenFails,
       [](std::string& f) { Set(f, Find(f, "##HL") + 16, 0, 8); }},
      {"data link to a channel", Expect::OpenFails,
       [](std::string& f) { Set(f, Find(f, "##DG", 1) + 24 + 16, Find(f, "##CN"), 8); }},
      {"data link to a text", Expect::OpenFails,
       [](std::string& f) { Set(f, Find(f, "##DG", 1) + 24 + 16, Find(f, "##TX"), 8); }},
      {"channel group link to a data group", Expect::OpenFails,
       [](std::string& f) {
         // Offset 32 is the second link of a data group, the one to its first channel group.
         size_t dg = Find(f, "##DG");
         Set(f, dg + 32, dg, 8);
       }},
      {"records too large", Expect::OpenFails,
       [](std::string& f) {
         // The record length is the sum of data bytes and invalidation bytes. 4294967295 + 2 wraps
         // to 1 in 32 bits, so the sum must be formed in a wider type to be seen as too large.
         size_t d = DataOf(f, Find(f, "##CG"));
         Set(f, d + 24, 0xFFFFFFFF, 4);
         Set(f, d + 28, 2, 4);
       }},
      {"zipped data longer than its block", Expect::OpenFails,
       [](std::string& f) { Set(f, Find(f, "##DZ") + 40, uint64_t(1) << 40, 8); }},
      {"zipped block claims 1 GiB", Expect::OpenFails,
       [](std::string& f) { Set(f, Find(f, "##DZ") + 32, uint64_t(1) << 30, 8); }},
      {"unknown zip type", Expect::OpenFails,
       [](std::string& f) { Set(f, Find(f, "##DZ") + 26, 7, 1); }},
      {"zipped block of signal data", Expect::OpenFails,
       [](std::string& f) { Set(f, Find(f, "##DZ") + 24, 'S', 1); }},
      {"transposed without columns", Expect::OpenFails,
       [](std::string& f) { Set(f, Find(f, "##DZ", 1) + 28, 0, 4); }},
      {"damaged zlib stream", Expect::ReadFails,
       [](std::string& f) {
         // The 24-byte head and 24 bytes of fields precede the compressed stream. The open does
         // not inflate it, so this damage shows up at the read.
         size_t z = Find(f, "##DZ") + 48;
         f[z + 20] ^= 0x5A;
         f[z + 21] ^= 0x33;
       }},
      {"damaged checksum", Expect::ReadFails,
       [](std::string& f) {
         // The compressed length is at offset 40, which makes this the last byte of the stream and
         // part of the zlib checksum. The data itself is left intact.
         size_t dz = Find(f, "##DZ");
         f[dz + 48 + Get(f, dz + 40, 8) - 1] ^= 1;
       }},
      {"zipped data shorter than stated", Expect::ReadFails,
       [](std::string& f) {
         // The stated original size rises from 4400 to 4408, so inflating ends 8 bytes early.
         size_t dz = Find(f, "##DZ");
         Set(f, dz + 32, Get(f, dz + 32, 8) + 8, 8);
       }},
      {"zipped data longer than stated", Expect::ReadFails,
       [](std::string& f) {
         // The stated size falls to 4392, so the stream still has 8 bytes to give when the stated
         // size is reached.
         size_t dz = Find(f, "##DZ");
         Set(f, dz + 32, Get(f, dz + 32, 8) - 8, 8);
       }},
      {"cycle count beyond the data", Expect::Either,
       [](std::string& f) { Set(f, DataOf(f, Find(f, "##CG")) + 8, uint64_t(1) << 62, 8); }},
      {"huge records", Expect::Either,
       [](std::string& f) { Set(f, DataOf(f, Find(f, "##CG")) + 24, 0xFFFFFF00, 4); }},
      {"bit count beyond 64", Expect::Either,
       [](std::string& f) { Set(f, DataOf(f, Find(f, "##CN")) + 8, 200, 4); }},
      // Offset plus count wraps in 32 bits; the value was once shifted by 4294967294.
      {"bit count that wraps its offset", Expect::Either,
       [](std::string& f) {
         const size_t d = DataOf(f, Find(f, "##CN", 1));
         // A bit offset of 1 plus a count of 4294967295 is 2^32, which is 0 in 32 bits and would
         // pass a limit check made in that width.
         Set(f, d + 3, 1, 1);
         Set(f, d + 8, 0xFFFFFFFF, 4);
       }},
  };
  for (const Damage& d : cases) {
    SCOPED_TRACE(d.name);
    std::string f = base;
    d.apply(f);
    Check(f, d.expect, d.name);
  }
}

// Many random damages: whatever the reader makes of them, it stays inside its buffers and
// ends every read.
TEST(Mdf4Damage, RandomDamageNeverEscapes) {
  const std::string base = BaseFile();
  // The fixed seed gives the same damages on every run, so a reported number can be reproduced.
  uint64_t seed = 0x1234567;
  auto next = [&seed] {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    // The low bits of such a generator repeat after short periods, and the modulo operations below
    // use just those, so they are shifted out.
    return seed >> 17;
  };
  for (int i = 0; i < 1500; ++i) {
    std::string f = base;
    const int edits = 1 + int(next() % 4);
    for (int e = 0; e < edits; ++e) {
      // The size cannot be 0 here: cutting keeps at least pos + 1 bytes, so one byte remains.
      const size_t pos = size_t(next() % f.size());
      switch (next() % 4) {
        case 0: f[pos] = char(next()); break;
        case 1: f[pos] ^= char(1 << (next() % 8)); break;
        case 2:  // a whole 64-bit field (links, lengths, counts)
          // The position is rounded down to a multiple of 8, for example 77 to 72, and the edit is
          // dropped if the field would pass the end. Values range up to twice the file size, so
          // links land both inside and beyond the file.
          if (pos / 8 * 8 + 8 <= f.size()) Set(f, pos / 8 * 8, next() % (f.size() * 2), 8);
          break;
        default: f.resize(pos + 1); break;
      }
    }
    Check(f, Expect::Either, "random");
    // Stops at the first failure and names its round, instead of repeating similar failures.
    if (HasFailure()) {
      ADD_FAILURE() << "random damage " << i;
      break;
    }
  }
}

}  // namespace
