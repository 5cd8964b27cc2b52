/*
 * Writes blocks straight to a file descriptor, each at the next 8-byte boundary, and hands their
 * positions back as links. Children go first: texts and conversions before their channel, channels
 * from last to first, data blocks before their lists, the channel group before the data group.
 * Only the chain of data groups points forward, from the HD block on, so its links are written as
 * 0 and patched later. Errors travel as exceptions up to WriteMdf4, which turns them into false
 * and a message; a file begun by then stays on disk.
 */
#include "Mdf4Writer.h"

#include <libdeflate.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>

namespace mdftest {

void PutBits(uint8_t* record, uint32_t byteOffset, int bitOffset, int bitCount, uint64_t value,
             bool bigEndian) {
  // Bytes the field touches: 64 bits at bit offset 7 reach into 9, which is why the work is done
  // in 128 bits.
  const int nb = (bitOffset + bitCount + 7) / 8;
  uint8_t* p = record + byteOffset;
  uint8_t b[9] = {};
  if (bigEndian) {
    // Big-endian bytes are turned round so that b[0] holds the lowest bits and the same arithmetic
    // serves both orders.
    for (int i = 0; i < nb; ++i) b[i] = p[nb - 1 - i];
  } else {
    std::memcpy(b, p, size_t(nb));
  }
  const unsigned __int128 mask =
      ((bitCount >= 64 ? ~(unsigned __int128)0 >> 64 : ((unsigned __int128)1 << bitCount) - 1))
      << bitOffset;
  unsigned __int128 w = 0;
  for (int i = 0; i < nb; ++i) w |= (unsigned __int128)b[i] << (8 * i);
  // Only the masked bits change. Four bits at bit offset 6 have the mask 0x3C0, so in a
  // little-endian field the value 1011 sets 0xC0 in the first byte and 0x02 in the second. Value
  // bits beyond the width are dropped.
  w = (w & ~mask) | (((unsigned __int128)value << bitOffset) & mask);
  for (int i = 0; i < nb; ++i) b[i] = uint8_t(w >> (8 * i));
  if (bigEndian) {
    for (int i = 0; i < nb; ++i) p[nb - 1 - i] = b[i];
  } else {
    std::memcpy(p, b, size_t(nb));
  }
}

void PutFloat(uint8_t* record, uint32_t byteOffset, float value, bool bigEndian) {
  uint32_t u;
  std::memcpy(&u, &value, 4);
  PutBits(record, byteOffset, 0, 32, u, bigEndian);
}

void PutDouble(uint8_t* record, uint32_t byteOffset, double value, bool bigEndian) {
  uint64_t u;
  std::memcpy(&u, &value, 8);
  PutBits(record, byteOffset, 0, 64, u, bigEndian);
}

namespace {

struct Fail : std::runtime_error {
  using std::runtime_error::runtime_error;
};

void Le(std::string& s, uint64_t v, int n) {
  for (int i = 0; i < n; ++i) s += char(uint8_t(v >> (8 * i)));
}
void LeF(std::string& s, double d) {
  uint64_t u;
  std::memcpy(&u, &d, 8);
  Le(s, u, 8);
}

// The fixed 24 bytes at the start of a block; id must have four characters, and length counts
// these 24 bytes too.
std::string Header(const char* id, uint64_t length, uint64_t links) {
  std::string h(id, 4);
  Le(h, 0, 4);
  Le(h, length, 8);
  Le(h, links, 8);
  return h;
}

std::string MakeBlock(const char* id, const std::vector<uint64_t>& links, const std::string& data) {
  std::string b = Header(id, 24 + 8 * links.size() + data.size(), links.size());
  for (uint64_t l : links) Le(b, l, 8);
  return b + data;
}

class Writer {
public:
  explicit Writer(const std::string& path) {
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd_ < 0) throw Fail("cannot create " + path + ": " + std::strerror(errno));
    compressor_ = libdeflate_alloc_compressor(6);
  }
  ~Writer() {
    if (fd_ >= 0) ::close(fd_);
    if (compressor_) libdeflate_free_compressor(compressor_);
  }

  // Loops because pwrite may take only part of the bytes; an interrupted call is repeated, and a
  // result of 0 counts as an error so that the loop can't spin. end_ stays as it is, so code that
  // appends must move it.
  void WriteAt(uint64_t pos, const void* data, size_t n) {
    const char* p = static_cast<const char*>(data);
    while (n > 0) {
      ssize_t w = ::pwrite(fd_, p, n, off_t(pos));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) throw Fail(std::string("write failed: ") + std::strerror(errno));
      p += w;
      pos += uint64_t(w);
      n -= size_t(w);
    }
  }

  // Appends at the end, 8-byte aligned; the position.
  uint64_t Put(const std::string& bytes) {
    const uint64_t pos = end_;
    WriteAt(pos, bytes.data(), bytes.size());
    // Rounds up to a multiple of 8: 30 bytes at 64 end at 94 and give 96. The skipped bytes are
    // not written and read as zero.
    end_ = (pos + bytes.size() + 7) & ~uint64_t(7);
    return pos;
  }
  void PatchLink(uint64_t pos, uint64_t value) {
    std::string s;
    Le(s, value, 8);
    WriteAt(pos, s.data(), 8);
  }
  // Makes the file's length match end_, so that space reserved but never written still counts as
  // part of it.
  void Finish() {
    if (::ftruncate(fd_, off_t(end_)) != 0)
      throw Fail(std::string("cannot size the file: ") + std::strerror(errno));
  }

  uint64_t Text(const std::string& text) {
    if (text.empty()) return 0;
    std::string data = text;
    data += '\0';
    while (data.size() % 8) data += '\0';
    return Put(MakeBlock("##TX", {}, data));
  }

  uint64_t Conversion(const Mdf4Conversion& c) {
    if (c.type < 0) return 0;
    const uint64_t unit = Text(c.unit);
    std::vector<uint64_t> links = {0, unit, 0, 0};
    for (int i = 0; i < c.refLinks; ++i) links.push_back(Text("ref" + std::to_string(i)));
    std::string d;
    Le(d, uint64_t(c.type), 1);
    Le(d, 0, 1);
    Le(d, 0, 2);
    Le(d, uint64_t(c.refLinks), 2);
    Le(d, c.values.size(), 2);
    LeF(d, 0.0);
    LeF(d, 0.0);
    for (double v : c.values) LeF(d, v);
    return Put(MakeBlock("##CC", links, d));
  }

  uint64_t Channel(const Mdf4Channel& c, uint64_t next) {
    const uint64_t name = Text(c.name);
    const uint64_t cc = Conversion(c.conversion);
    const uint64_t unit = Text(c.unit);
    std::vector<uint64_t> links = {next, 0, name, 0, cc, 0, unit, 0};
    for (int i = 0; i < c.extraLinks; ++i) links.push_back(0);
    std::string d;
    Le(d, c.channelType, 1);
    Le(d, c.syncType, 1);
    Le(d, c.dataType, 1);
    Le(d, c.bitOffset, 1);
    Le(d, c.byteOffset, 4);
    Le(d, c.bitCount, 4);
    Le(d, 0, 4);  // flags
    Le(d, 0, 4);  // invalidation bit
    Le(d, 0, 1);
    Le(d, 0, 1);
    Le(d, uint64_t(c.extraLinks), 2);  // attachments
    for (int i = 0; i < 6; ++i) LeF(d, 0.0);
    return Put(MakeBlock("##CN", links, d));
  }

  // Stream bytes [offset, offset + n) of a group into out.
  static void Source(const Mdf4Group& g, uint64_t offset, uint8_t* out, size_t n) {
    if (g.generate) {
      g.generate(offset, out, n);
      return;
    }
    std::memset(out, 0, n);
    auto copy = [&](const std::string& part, uint64_t at) {
      // The overlap of the wanted range with this part. With 10 bytes of data, a request for 8
      // bytes from offset 8 gives a = 8 and b = 10, so two bytes are copied and the rest keeps its
      // zeros.
      const uint64_t a = std::max(offset, at), b = std::min(offset + n, at + part.size());
      if (a < b) std::memcpy(out + (a - offset), part.data() + (a - at), b - a);
    };
    copy(g.data, 0);
    if (!g.tail.empty()) copy(g.tail, StreamLength(g) - g.tail.size());
  }
  // A streamLength that is too small is raised to fit data and tail: 100 and 20 bytes with a
  // streamLength of 50 give 120, while 1000 leaves a hole from 100 to 980. With generate set, tail
  // is not counted.
  static uint64_t StreamLength(const Mdf4Group& g) {
    return std::max<uint64_t>(g.streamLength, g.data.size() + (g.generate ? 0 : g.tail.size()));
  }
  // Whether [offset, offset + n) holds only the hole between data and tail.
  static bool IsHole(const Mdf4Group& g, uint64_t offset, uint64_t n) {
    if (g.generate) return false;
    return offset >= g.data.size() && offset + n <= StreamLength(g) - g.tail.size();
  }

  uint64_t DataBlock(const Mdf4Group& g, Mdf4Block::Kind kind, uint64_t offset, uint64_t n) {
    if (kind == Mdf4Block::DT) {
      // Puts the header alone, with the length of the full block; the payload follows below in
      // pieces of at most 8 MiB, and end_ is then moved past it by hand.
      const uint64_t pos = Put(Header("##DT", 24 + n, 0));
      const uint64_t data = pos + 24;
      constexpr uint64_t kChunk = 8u << 20;
      std::vector<uint8_t> buf;
      for (uint64_t done = 0; done < n;) {
        const uint64_t m = std::min(kChunk, n - done);
        // A piece fully inside the hole is skipped and stays sparse; one that only touches it is
        // written with its zeros.
        if (!IsHole(g, offset + done, m)) {
          buf.resize(m);
          Source(g, offset + done, buf.data(), m);
          WriteAt(data + done, buf.data(), m);
        }
        done += m;
      }
      end_ = (data + n + 7) & ~uint64_t(7);
      return pos;
    }
    std::vector<uint8_t> raw(n), stored(n);
    Source(g, offset, raw.data(), n);
    const uint32_t cols = g.dataBytes + g.invalBytes;
    if (kind == Mdf4Block::DZTransposed) {
      const uint64_t rows = cols ? n / cols : 0;
      // Brings the bytes of each column together. Eight bytes 0 to 7 with 3 columns make 2 rows
      // and are stored as 0 3 1 4 2 5, followed by the incomplete row 6 7 as it is.
      for (uint64_t r = 0; r < rows; ++r)
        for (uint64_t c = 0; c < cols; ++c) stored[c * rows + r] = raw[r * cols + c];
      std::memcpy(stored.data() + rows * cols, raw.data() + rows * cols, n - rows * cols);
    } else {
      stored = raw;
    }
    std::string z(libdeflate_zlib_compress_bound(compressor_, n), '\0');
    const size_t zn = libdeflate_zlib_compress(compressor_, stored.data(), n, z.data(), z.size());
    if (zn == 0) throw Fail("compression failed");
    z.resize(zn);
    std::string d = "DT";
    Le(d, kind == Mdf4Block::DZTransposed ? 1 : 0, 1);
    Le(d, 0, 1);
    Le(d, kind == Mdf4Block::DZTransposed ? cols : 0, 4);
    Le(d, n, 8);
    Le(d, zn, 8);
    return Put(MakeBlock("##DZ", {}, d + z));
  }

  // The offsets are positions in the uncompressed stream, not in the file, and must match the
  // blocks one for one.
  uint64_t DataList(const std::vector<uint64_t>& blocks, const std::vector<uint64_t>& offsets,
                    uint64_t next) {
    std::vector<uint64_t> links = {next};
    links.insert(links.end(), blocks.begin(), blocks.end());
    std::string d;
    Le(d, 0, 1);  // flags: an offset per block follows
    Le(d, 0, 3);
    Le(d, blocks.size(), 4);
    for (uint64_t o : offsets) Le(d, o, 8);
    return Put(MakeBlock("##DL", links, d));
  }

  uint64_t Data(const Mdf4Group& g) {
    if (g.noData) return 0;
    const uint64_t total = StreamLength(g);
    std::vector<Mdf4Block> plan = g.blocks;
    if (plan.empty()) {
      const uint64_t size = g.blockSize ? g.blockSize : std::max<uint64_t>(total, 1);
      // The test for an empty plan makes one block of 0 bytes for an empty stream. A total of 10
      // with a blockSize of 4 gives 4, 4 and 2.
      for (uint64_t o = 0; o < total || plan.empty(); o += size)
        plan.push_back({g.blockKind, std::min(size, total - std::min(total, o))});
    }
    std::vector<uint64_t> positions, offsets;
    uint64_t offset = 0;
    for (size_t i = 0; i < plan.size(); ++i) {
      uint64_t n = plan[i].bytes;
      if (i + 1 == plan.size() && n == 0) n = total - offset;
      if (offset + n > total) throw Fail("the blocks cut more than the stream holds");
      offsets.push_back(offset);
      positions.push_back(DataBlock(g, plan[i].kind, offset, n));
      offset += n;
    }
    if (g.layout == Mdf4Group::Layout::Single) {
      if (positions.size() != 1) throw Fail("a single data block was asked for");
      return positions[0];
    }
    const size_t per = g.blocksPerList > 0 ? size_t(g.blocksPerList) : positions.size();
    uint64_t next = 0;
    for (size_t end = positions.size(); end > 0;) {
      // Lists are written from the last, as each needs the position of its successor. Five blocks
      // at two per list give [4, 5), [2, 4) and [0, 2), so the short list ends the chain.
      const size_t begin = (end - 1) / per * per;
      next = DataList({positions.begin() + long(begin), positions.begin() + long(end)},
                      {offsets.begin() + long(begin), offsets.begin() + long(end)}, next);
      end = begin;
    }
    if (g.layout == Mdf4Group::Layout::List) return next;
    std::string d;
    Le(d, 0, 2);
    Le(d, 0, 1);
    Le(d, 0, 5);
    return Put(MakeBlock("##HL", {next}, d));
  }

  uint64_t Group(const Mdf4Group& g) {
    uint64_t next = 0;
    for (auto it = g.channels.rbegin(); it != g.channels.rend(); ++it) next = Channel(*it, next);
    const uint64_t data = Data(g);
    const uint32_t rs = g.dataBytes + g.invalBytes;
    const uint64_t cycles =
        g.cycleCount >= 0 ? uint64_t(g.cycleCount) : (rs ? StreamLength(g) / rs : 0);
    std::string d;
    Le(d, 0, 8);  // record id
    Le(d, cycles, 8);
    Le(d, 0, 2);  // flags
    Le(d, 0, 2);  // path separator
    Le(d, 0, 4);
    Le(d, g.dataBytes, 4);
    Le(d, g.invalBytes, 4);
    const uint64_t cg = Put(MakeBlock("##CG", {0, next, 0, 0, 0, 0}, d));
    std::string dd;
    Le(dd, g.recordIdSize, 1);
    Le(dd, 0, 7);
    return Put(MakeBlock("##DG", {0, cg, data, 0}, dd));
  }

  uint64_t end_ = 0;

private:
  int fd_ = -1;
  libdeflate_compressor* compressor_ = nullptr;
};

}  // namespace

bool WriteMdf4(const std::string& path, const std::vector<Mdf4Group>& groups, std::string* error) {
  try {
    Writer w(path);
    std::string id = "MDF     4.10    qztest  ";
    Le(id, 0, 4);
    Le(id, 410, 2);
    id.resize(64, '\0');
    w.Put(id);
    // Start time, time zone and flags, start angle and distance: all zero.
    const uint64_t hdPos = w.Put(MakeBlock("##HD", {0, 0, 0, 0, 0, 0}, std::string(32, '\0')));
    uint64_t linkField = hdPos + 24;  // where the next group's position goes
    for (const Mdf4Group& g : groups) {
      const uint64_t dg = w.Group(g);
      w.PatchLink(linkField, dg);
      // The first link follows the 24-byte header, and in a DG block too it is the one to the next
      // group.
      linkField = dg + 24;
    }
    w.Finish();
    return true;
  } catch (const std::exception& e) {
    if (error) *error = e.what();
    return false;
  }
}

}  // namespace mdftest
