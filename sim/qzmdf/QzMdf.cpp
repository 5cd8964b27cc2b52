// Stand-in for QZMDF.DLL: reads sorted MDF 3 files (ID, HD, TX, DG, CG, CN and CC
// blocks; integers of up to 64 bits in either byte order, IEEE floats and doubles; linear
// and 1:1 conversions) behind the four entry points of QzMdfApi.h.
//
// Every block is checked against the file before it is used; a file that does not hold
// up is refused by MDF_FileOpen. Channels of kinds it does not read (texts, byte arrays,
// VAX floats) are not listed.
#include "QzMdfApi.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Says where a channel's value lies within a record and how the raw value becomes a physical one.
// bitStart counts from the start of the record, and for integers it may fall inside a byte.
struct Channel {
  std::string name;
  std::string unit;
  int channelType = 0;  // 0 data, 1 time
  uint32_t bitStart = 0;
  uint32_t bitCount = 0;
  bool isFloat = false;
  bool isSigned = false;
  bool bigEndian = false;
  bool linear = false;
  double p1 = 0.0;  // offset
  double p2 = 1.0;  // factor
  double sampleInterval = 0.0;
};

// recordCount records of recordSize bytes lie back to back from dataPos. ReadGroup checks that
// they fit in the file, and Values relies on that.
struct Group {
  uint64_t dataPos = 0;
  uint32_t recordSize = 0;
  uint32_t recordCount = 0;
  std::vector<Channel> channels;
};

// Owns the descriptor, so a refused open and an erased handle both close the file through the
// destructor.
struct File {
  int fd = -1;
  uint64_t size = 0;
  std::vector<Group> groups;
  std::string headerText;
  std::string date, time;
  ~File() {
    if (fd >= 0) ::close(fd);
  }
};

// Guards the handle table and the counter. The queries hold it to their end, so a close from
// another thread cannot free a File that is still being read.
std::mutex g_mutex;
std::map<int, std::unique_ptr<File>> g_files;
// Starts at 1 because MDF_FileOpen returns 0 for failure.
int g_nextHandle = 1;

// Builds the value byte by byte, so neither alignment nor the host's byte order matters: the bytes
// 01 02 give 0x0102 with be set and 0x0201 without.
uint16_t U16(const uint8_t* p, bool be) {
  return be ? uint16_t(p[0] << 8 | p[1]) : uint16_t(p[0] | p[1] << 8);
}
uint32_t U32(const uint8_t* p, bool be) {
  return be ? (uint32_t(U16(p, true)) << 16 | U16(p + 2, true))
            : (uint32_t(U16(p, false)) | uint32_t(U16(p + 2, false)) << 16);
}
double F64(const uint8_t* p, bool be) {
  uint64_t u = be ? (uint64_t(U32(p, true)) << 32 | U32(p + 4, true))
                  : (uint64_t(U32(p, false)) | uint64_t(U32(p + 4, false)) << 32);
  double d;
  std::memcpy(&d, &u, 8);
  return d;
}

// Reads a fixed-width field: the text ends at the first zero or after n bytes, and trailing blanks
// are dropped.
std::string Text(const uint8_t* p, size_t n) {
  std::string s(reinterpret_cast<const char*>(p), strnlen(reinterpret_cast<const char*>(p), n));
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// Parse fills the File, and Values reads samples from it afterwards. Each channel stores its own
// byte order, so a new Parser over an already parsed File can call Values without parsing again.
class Parser {
public:
  explicit Parser(File& f) : f_(f) {}

  bool Read(uint64_t pos, void* buf, size_t n) const {
    // Compares by subtraction because pos + n could wrap around for a large n.
    if (pos > f_.size || n > f_.size - pos) return false;
    auto* p = static_cast<uint8_t*>(buf);
    while (n > 0) {
      ssize_t r = ::pread(f_.fd, p, n, off_t(pos));
      if (r < 0 && errno == EINTR) continue;
      // Zero means the file has become shorter than the size taken when it was opened.
      if (r <= 0) return false;
      p += r;
      pos += uint64_t(r);
      n -= size_t(r);
    }
    return true;
  }

  // The whole block at pos with identifier id, at least minSize bytes.
  bool Block(uint32_t pos, const char* id, size_t minSize, std::vector<uint8_t>& b) const {
    uint8_t h[4];
    // Positions below 64 would point into the ID block, so no link may lead there; a zero link is
    // refused here too, and callers that allow one test for it first.
    if (pos < 64 || !Read(pos, h, 4) || h[0] != id[0] || h[1] != id[1]) return false;
    // The stored size includes these four header bytes, so field offsets in the callers count from
    // the start of the block.
    const uint16_t size = U16(h + 2, false);
    if (size < minSize) return false;
    b.resize(size);
    return Read(pos, b.data(), size);
  }

  bool TextBlock(uint32_t pos, std::string& text) const {
    text.clear();
    // A zero link is a valid empty text, while a link that does not lead to a TX block makes the
    // whole file fail.
    if (pos == 0) return true;
    std::vector<uint8_t> b;
    if (!Block(pos, "TX", 4, b)) return false;
    text = Text(b.data() + 4, b.size() - 4);
    return true;
  }

  bool Parse() {
    uint8_t id[64];
    if (!Read(0, id, 64) || std::memcmp(id, "MDF     ", 8) != 0) return false;
    // The byte order of the ID block is the default of the channel values; the block
    // fields themselves are little-endian.
    valuesBigEndian_ = U16(id + 24, false) != 0;
    const uint16_t floatFormat = U16(id + 26, false);
    const uint16_t version = U16(id + 28, false);
    if (floatFormat != 0 || version < 300 || version >= 400) return false;

    std::vector<uint8_t> hd;
    // The HD block directly follows the 64-byte ID block. The minimum of 164 covers the last field
    // read, 32 bytes from offset 132.
    if (!Block(64, "HD", 164, hd)) return false;
    f_.date = Text(hd.data() + 18, 10);
    f_.time = Text(hd.data() + 28, 8);
    std::string comment;
    if (!TextBlock(U32(hd.data() + 8, false), comment)) return false;
    f_.headerText =
        "$Author:" + Text(hd.data() + 36, 32) + "\t$Organization:" + Text(hd.data() + 68, 32) +
        "\t$Project:" + Text(hd.data() + 100, 32) + "\t$Subject:" + Text(hd.data() + 132, 32);
    // The byte 1 separates the comment from the tagged fields and is left out when there is no
    // comment.
    if (!comment.empty()) f_.headerText += '\x01' + comment;

    // Remembers the blocks already visited, since a link back to one of them would otherwise keep
    // the loop running forever.
    std::set<uint32_t> seen;
    for (uint32_t dg = U32(hd.data() + 4, false); dg != 0;) {
      if (!seen.insert(dg).second) return false;
      std::vector<uint8_t> b;
      if (!Block(dg, "DG", 24, b)) return false;
      if (U16(b.data() + 22, false) != 0) return false;  // records with identifiers: unsorted
      Group g;
      g.dataPos = U32(b.data() + 16, false);
      const uint32_t cg = U32(b.data() + 8, false);
      // A data group without a channel group is still stored, with no channels, so group indexes
      // follow the order of the DG blocks.
      if (cg != 0 && !ReadGroup(cg, g)) return false;
      f_.groups.push_back(std::move(g));
      dg = U32(b.data() + 4, false);
    }
    return true;
  }

private:
  bool ReadGroup(uint32_t cgPos, Group& g) {
    std::vector<uint8_t> cg;
    if (!Block(cgPos, "CG", 26, cg)) return false;
    g.recordSize = U16(cg.data() + 20, false);
    g.recordCount = U32(cg.data() + 22, false);
    // The position is tested before the subtraction, which would otherwise wrap. The product is
    // formed in 64 bits, since 65535 bytes times a 32-bit count does not fit in 32. A group
    // without records may have any data position.
    if (g.recordCount > 0 && (g.dataPos == 0 || g.dataPos > f_.size ||
                              uint64_t(g.recordSize) * g.recordCount > f_.size - g.dataPos))
      return false;
    std::set<uint32_t> seen;
    int timeChannel = -1;
    for (uint32_t cn = U32(cg.data() + 8, false); cn != 0;) {
      // Counts every channel block visited, including those that are later not listed.
      if (!seen.insert(cn).second || seen.size() > QZMDF_MAX_CHANNELS) return false;
      std::vector<uint8_t> b;
      if (!Block(cn, "CN", 218, b)) return false;
      const uint8_t* d = b.data();
      // Moves to the next link at once, because the continue statements below skip the rest of the
      // body.
      cn = U32(d + 4, false);
      Channel c;
      c.channelType = U16(d + 24, false);
      c.name = Text(d + 26, 32);
      // Longer CN blocks carry a link to a text that replaces the 32-character name; shorter ones
      // end before that field.
      if (b.size() >= 222) {
        std::string longName;
        if (!TextBlock(U32(d + 218, false), longName)) return false;
        if (!longName.empty()) c.name = longName;
      }
      c.bitStart = U16(d + 186, false);
      // The 16-bit start reaches only 65535 bits, so longer blocks add a byte offset: offset 8192
      // with start 3 gives bit 65539.
      if (b.size() >= 228) c.bitStart += uint32_t(U16(d + 226, false)) * 8;
      c.bitCount = U16(d + 188, false);
      const uint16_t type = U16(d + 190, false);
      c.sampleInterval = F64(d + 210, false);
      // Types 0 to 3 follow the file's byte order, while the higher ones fix their own, whatever
      // the ID block says.
      switch (type) {
        case 0:
        case 1:
        case 2:
        case 3: c.bigEndian = valuesBigEndian_; break;
        case 9:
        case 10:
        case 11:
        case 12: c.bigEndian = true; break;
        case 13:
        case 14:
        case 15:
        case 16: c.bigEndian = false; break;
        default: continue;  // not read: not listed
      }
      // Both fixed-order ranges repeat the same four kinds: type 14 gives 5 % 4 = 1, signed, and
      // type 11 gives 2, float.
      const int kind = type <= 3 ? type : (type - 9) % 4;  // 0 unsigned 1 signed 2 float 3 double
      c.isSigned = kind == 1;
      c.isFloat = kind >= 2;
      if (c.isFloat) {
        // Values copies float bits without shifting, so a float must start on a byte and have its
        // exact width.
        if (c.bitStart % 8 != 0 || c.bitCount != (kind == 2 ? 32u : 64u)) continue;
      } else if (c.bitCount == 0 || c.bitStart % 8 + c.bitCount > 64) {
        // Values gathers an integer in 8 bytes. One of 61 bits starting at bit 4 of a byte would
        // need 65 bits, so it is not listed.
        continue;
      }
      // Keeps the copy in Values inside the record. A channel that reaches past the end refuses
      // the whole file instead of being skipped.
      if ((c.bitStart + c.bitCount + 7) / 8 > g.recordSize) return false;
      if (!ReadConversion(U32(d + 8, false), c)) return false;
      // Kept as an index, since the vector may move its elements as it grows.
      if (c.channelType == 1 && timeChannel < 0) timeChannel = int(g.channels.size());
      g.channels.push_back(std::move(c));
    }
    // Without a stated rate, the spacing of the first two time values.
    if (timeChannel >= 0 && g.recordCount >= 2) {
      double t[2];
      if (!Values(g, g.channels[size_t(timeChannel)], 0, 2, t)) return false;
      // The negated comparison also treats a NaN interval as not stated.
      for (Channel& c : g.channels)
        if (!(c.sampleInterval > 0.0)) c.sampleInterval = t[1] - t[0];
    }
    return true;
  }

  // A channel without a conversion block keeps its raw values and an empty unit. The unit is taken
  // from every CC block, even where the conversion itself is not applied.
  bool ReadConversion(uint32_t pos, Channel& c) {
    if (pos == 0) return true;
    std::vector<uint8_t> cc;
    if (!Block(pos, "CC", 46, cc)) return false;
    c.unit = Text(cc.data() + 22, 20);
    const uint16_t type = U16(cc.data() + 42, false);
    const uint16_t params = U16(cc.data() + 44, false);
    if (type == 0) {
      if (params < 2 || cc.size() < 46 + 16) return false;
      c.linear = true;
      c.p1 = F64(cc.data() + 46, false);
      c.p2 = F64(cc.data() + 54, false);
    }
    // 65535 is 1:1; other conversions are not applied.
    return true;
  }

public:
  // count physical values of a channel from record first.
  bool Values(const Group& g, const Channel& c, uint32_t first, uint32_t count, double* out) const {
    // Reads about 64 KiB at a time but at least one record; records of 24 bytes give 2730 per
    // chunk.
    const uint32_t perChunk = std::max<uint32_t>(1, 65536 / std::max<uint32_t>(1, g.recordSize));
    std::vector<uint8_t> buf;
    const uint32_t byte = c.bitStart / 8, shift = c.bitStart % 8;
    // Counts the bytes the value touches: 12 bits from bit 5 need (5 + 12 + 7) / 8 = 3.
    const uint32_t nb = (shift + c.bitCount + 7) / 8;
    for (uint32_t done = 0; done < count;) {
      const uint32_t n = std::min(perChunk, count - done);
      buf.resize(size_t(n) * g.recordSize);
      // The caller must keep first + count within recordCount, because Read checks only against
      // the end of the file and would return whatever follows the records.
      if (!Read(g.dataPos + uint64_t(first + done) * g.recordSize, buf.data(), buf.size()))
        return false;
      for (uint32_t i = 0; i < n; ++i) {
        uint8_t v[8] = {};
        std::memcpy(v, buf.data() + size_t(i) * g.recordSize + byte, nb);
        // Afterwards the lowest byte comes first in either order, so a single loop assembles both.
        // Bytes beyond nb stay zero.
        if (c.bigEndian) std::reverse(v, v + nb);
        uint64_t u = 0;
        for (uint32_t k = 0; k < 8; ++k) u |= uint64_t(v[k]) << (8 * k);
        double x;
        if (c.isFloat && c.bitCount == 32) {
          uint32_t w = uint32_t(u);
          float f;
          std::memcpy(&f, &w, 4);
          x = f;
        } else if (c.isFloat) {
          std::memcpy(&x, &u, 8);
        } else {
          // For 4 signed bits at shift 2, the byte 0x2C becomes 11 after shift and mask; its top
          // bit is set, so the sign is extended and the result is -5. A width of 64 skips both
          // steps, since shifting by 64 is undefined.
          u >>= shift;
          if (c.bitCount < 64) u &= (uint64_t(1) << c.bitCount) - 1;
          if (c.isSigned && c.bitCount < 64 && (u >> (c.bitCount - 1)) & 1)
            u |= ~uint64_t(0) << c.bitCount;
          x = c.isSigned ? double(int64_t(u)) : double(u);
        }
        // A raw 200 with factor 0.5 and offset -40 gives 60.
        out[done + i] = c.linear ? x * c.p2 + c.p1 : x;
      }
      done += n;
    }
    return true;
  }

private:
  File& f_;
  bool valuesBigEndian_ = false;
};

// Cuts s to fit and always ends it with a zero; size must be at least 1, or size - 1 wraps.
void Copy(char* dst, size_t size, const std::string& s) {
  const size_t n = std::min(size - 1, s.size());
  std::memcpy(dst, s.data(), n);
  dst[n] = 0;
}

}  // namespace

extern "C" {

int MDF_FileOpen(const char* fileName) {
  if (!fileName) return 0;
  auto f = std::make_unique<File>();
  f->fd = ::open(fileName, O_RDONLY | O_CLOEXEC);
  struct stat st;
  if (f->fd < 0 || ::fstat(f->fd, &st) != 0 || !S_ISREG(st.st_mode)) return 0;
  f->size = uint64_t(st.st_size);
  // Parsing happens before the lock is taken, so a slow file does not hold up calls on other
  // handles.
  if (!Parser(*f).Parse()) return 0;
  std::lock_guard<std::mutex> lock(g_mutex);
  if (g_nextHandle <= 0) g_nextHandle = 1;
  const int h = g_nextHandle++;
  g_files[h] = std::move(f);
  return h;
}

void MDF_FileClose(int handle) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_files.erase(handle);
}

// infos needs room for QZMDF_MAX_CHANNELS entries, while each text buffer may be null. Returns the
// number of entries filled, or -1 for an unknown handle or missing infos.
int MDF_GetChannelInfo(int handle, QZMDF_CHANNELINFO* infos, char* text, char* timeText,
                       char* dateText, int /*options*/) {
  std::lock_guard<std::mutex> lock(g_mutex);
  auto it = g_files.find(handle);
  if (it == g_files.end() || !infos) return -1;
  const File& f = *it->second;
  if (text) Copy(text, QZMDF_TEXT_SIZE, f.headerText);
  if (timeText) Copy(timeText, QZMDF_TIME_SIZE, f.time);
  if (dateText) Copy(dateText, QZMDF_TIME_SIZE, f.date);
  int n = 0;
  for (size_t gi = 0; gi < f.groups.size(); ++gi) {
    const Group& g = f.groups[gi];
    // ReadGroup limits the channels of one group only, so the total over several groups is capped
    // here.
    for (size_t ci = 0; ci < g.channels.size() && n < QZMDF_MAX_CHANNELS; ++ci, ++n) {
      const Channel& c = g.channels[ci];
      QZMDF_CHANNELINFO& r = infos[n];
      std::memset(&r, 0, sizeof r);
      Copy(r.name, sizeof r.name, c.name);
      Copy(r.unit, sizeof r.unit, c.unit);
      r.valueCount = int32_t(std::min<uint32_t>(g.recordCount, INT32_MAX));
      r.sampleInterval = float(c.sampleInterval);
      // The caller passes this pair back to MDF_GetWerte to name the channel.
      r.ref1 = int32_t(gi);
      r.ref2 = int32_t(ci);
      r.kept = c.channelType;
    }
  }
  return n;
}

int MDF_GetWerte(int handle, float* out, int ref1, int ref2, int first, int count) {
  std::lock_guard<std::mutex> lock(g_mutex);
  auto it = g_files.find(handle);
  if (it == g_files.end() || !out || first < 0 || count < 0) return -1;
  File& f = *it->second;
  if (ref1 < 0 || size_t(ref1) >= f.groups.size()) return -1;
  const Group& g = f.groups[size_t(ref1)];
  if (ref2 < 0 || size_t(ref2) >= g.channels.size()) return -1;
  if (uint32_t(first) >= g.recordCount) return 0;
  // Near the end fewer values are returned than asked for: with 100 records, first 95 and count 10
  // give 5.
  const uint32_t n = std::min<uint32_t>(uint32_t(count), g.recordCount - uint32_t(first));
  // Scaling is done in double and narrowed afterwards; out stays untouched when reading fails.
  std::vector<double> values(n);
  if (!Parser(f).Values(g, g.channels[size_t(ref2)], uint32_t(first), n, values.data())) return -1;
  for (uint32_t i = 0; i < n; ++i) out[i] = float(values[i]);
  return int(n);
}

}  // extern "C"
