/*
 * Reads MDF 4 measurement files in two stages. Open walks the chain of data groups, checks the
 * blocks it meets against the file size, lists the channels and lays the data blocks of each group
 * end to end as one byte stream, without reading the records. ReadSamples then delivers doubles
 * from the cursor that SelectChannel or SeekSample has set: straight from a window or an inflated
 * block, or from columns decoded for the whole group when its channels are read in turn. The
 * groups share one cache budget, one decompressor and the scratch buffers, so calls on one reader
 * must not overlap.
 */
#include "Mdf4Reader.h"

#include "CodePage.h"
#include "Log.h"
#include "Paths.h"

#include <libdeflate.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Texts longer than this are cut: names and units, never the data.
constexpr size_t kMaxText = 4096;
// The window of a group: at least this much is read at once, at most this much is held.
constexpr uint64_t kMinWindow = 1u << 20;
// A record must fit into the largest window whole; GetRecords refuses wider ones.
constexpr uint64_t kMaxWindow = 64u << 20;
// Windows and inflated blocks of all groups together; beyond it the least recently used
// groups give theirs back.
constexpr uint64_t kCacheBudget = 512u << 20;
// The columns of a group hold at most this much; raw records go into them in chunks of
// this size, small enough to stay in the processor's cache while every channel takes its
// values out.
constexpr uint64_t kMaxColumns = 64u << 20;
// Records wider than one chunk are not decoded into columns: BuildColumns declines them and they
// are read one channel at a time.
constexpr uint64_t kChunkBytes = 256u << 10;
// A DZ block larger than this is refused: it would have to be inflated whole.
constexpr uint64_t kMaxInflated = 256u << 20;
// More links in one block are refused: 16 Mi data blocks of a list are far beyond any
// writer, and a damaged count must not make the reader allocate gigabytes.
constexpr uint64_t kMaxLinks = 1u << 24;
// Deflate cannot expand data by more than about 1032 : 1.
constexpr uint64_t kMaxDeflateRatio = 1032;

// The numbers are put together byte by byte, so they may start at any address of a block.
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
// Each byte is widened before its shift: as an int, a top byte of 0x80 or more would be shifted
// into the sign bit.
uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}
uint64_t Le64(const uint8_t* p) {
  return static_cast<uint64_t>(Le32(p)) | static_cast<uint64_t>(Le32(p + 4)) << 32;
}
// The bits are copied, not read through a cast pointer, which would break the aliasing rules and
// the alignment of a double.
double LeF64(const uint8_t* p) {
  uint64_t u = Le64(p);
  double d;
  std::memcpy(&d, &u, 8);
  return d;
}

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
// A message of more than 511 characters is cut, since vsnprintf keeps within the buffer and ends
// it with a zero.
std::string Format(const char* format, ...) {
  char buf[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buf, sizeof buf, format, args);
  va_end(args);
  return buf;
}

// A block identifier fit for a message.
std::string IdText(const uint8_t* id) {
  // The identifier has four bytes and no ending zero, so it cannot be given to a %s as it stands.
  // Bytes that do not print become question marks.
  std::string s;
  for (int i = 0; i < 4; ++i) s += (id[i] >= 0x20 && id[i] < 0x7F) ? char(id[i]) : '?';
  return s;
}

// uint64_t may be unsigned long, which does not match %llu; the cast makes the arguments fit the
// format on every platform.
unsigned long long U(uint64_t v) { return static_cast<unsigned long long>(v); }

}  // namespace

// The two indices meet in the middle, so an odd count keeps its middle byte: of three bytes only
// the first and the last change places. A count of 0 or 1 changes nothing.
void ReverseBytes(uint8_t* bytes, int n) {
  for (int i = 0, j = n - 1; i < j; ++i, --j) std::swap(bytes[i], bytes[j]);
}

// A block as read: header, links and (the first part of) its data section.
struct CMdf4Reader::Block {
  uint8_t id[4] = {};
  uint64_t position = 0;
  uint64_t length = 0;
  std::vector<uint64_t> links;
  std::vector<uint8_t> data;  // at most the bytes asked for
  uint64_t dataLength = 0;    // of the whole data section
  // A link beyond those stored reads as 0, just like a link that is present but empty, so optional
  // links need no check of the count.
  uint64_t Link(size_t i) const { return i < links.size() ? links[i] : 0; }
};

// The marks are reset together with the buffers: block -1, no valid window, no columns. Otherwise
// the next read would take an emptied buffer for one that holds its records.
void CMdf4Reader::Group::FreeCaches() {
  window.clear();
  for (Inflated& i : inflated) {
    i.data.clear();
    i.block = -1;
  }
  chunk.clear();
  columns.clear();
  windowValid = false;
  columnCount = 0;
}

CMdf4Reader::CMdf4Reader() = default;

// The decompressor outlives Close, so that the same reader can open one file after another without
// allocating it again.
CMdf4Reader::~CMdf4Reader() {
  Close();
  if (inflater_) libdeflate_free_decompressor(inflater_);
}

// Only the file and the cached data go. The channels and groups stay listed, so names, units and
// counts can still be asked for, while ReadSamples refuses as long as fd_ is -1. A second call
// does no harm.
void CMdf4Reader::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  for (Group& g : groups_) g.FreeCaches();
  compressed_.clear();
  transposed_.clear();
}

// The result is always false, so a caller can set the reason and return in one statement.
bool CMdf4Reader::Fail(const std::string& reason) {
  error_ = reason;
  return false;
}

// The set drops a text that was given before, and the vector keeps the order of first appearance.
// A thousand channels of the same unread kind thus give one warning.
void CMdf4Reader::Warn(const std::string& text) {
  if (!warned_.insert(text).second) return;
  warnings_.push_back(text);
  fw::LogLine("MDF 4: %s", text.c_str());
}

std::string CMdf4Reader::GetWarnings() const {
  std::string all;
  for (const std::string& w : warnings_) {
    if (!all.empty()) all += '\n';
    all += w;
  }
  return all;
}

// All n bytes or failure: pread may deliver less than asked for, so the loop goes on from where it
// stopped. The file position is neither used nor moved.
bool CMdf4Reader::ReadAt(uint64_t pos, void* buf, size_t n) const {
  auto* p = static_cast<uint8_t*>(buf);
  while (n > 0) {
    if (pos > static_cast<uint64_t>(std::numeric_limits<off_t>::max())) return false;
    ssize_t r = ::pread(fd_, p, n, static_cast<off_t>(pos));
    if (r < 0 && errno == EINTR) continue;
    // A result of 0 means that the file ended before n bytes were there, which counts as a failure
    // like an error does.
    if (r <= 0) return false;
    p += r;
    pos += static_cast<uint64_t>(r);
    n -= static_cast<size_t>(r);
  }
  return true;
}

// Reads the block at pos, of the kind id or of any kind when id is null. At most maxData bytes of
// the data section are loaded, while dataLength tells its full size, so a caller can look at the
// head of a large data block without reading it.
bool CMdf4Reader::ReadBlock(uint64_t pos, const char* id, Block& b, size_t maxData) {
  const char* want = id ? id : "block";
  // No block lies in the first 64 bytes, which hold the identification, and a block header takes
  // 24. The rest of the file is found by subtraction after pos is known to be inside it, because
  // pos + 24 could wrap for a damaged link near 2^64.
  if (pos < 64 || pos >= fileSize_ || fileSize_ - pos < 24)
    return Fail(Format("%s link %llu lies outside the file", want, U(pos)));
  uint8_t h[24];
  if (!ReadAt(pos, h, 24)) return Fail(Format("cannot read the block at %llu", U(pos)));
  if (h[0] != '#' || h[1] != '#')
    return Fail(Format("no block at %llu (%s expected)", U(pos), want));
  if (id && std::memcmp(h, id, 4) != 0)
    return Fail(Format("%s expected at %llu, found %s", id, U(pos), IdText(h).c_str()));
  std::memcpy(b.id, h, 4);
  b.position = pos;
  b.length = Le64(h + 8);
  uint64_t linkCount = Le64(h + 16);
  if (b.length < 24 || b.length > fileSize_ - pos)
    return Fail(Format("block %s at %llu: its length %llu runs beyond the end of the file",
                       IdText(h).c_str(), U(pos), U(b.length)));
  // The count is compared with a quotient, since 8 * linkCount could wrap. A block of 88 bytes has
  // 64 behind its header, so it can hold 8 links at most.
  if (linkCount > (b.length - 24) / 8 || linkCount > kMaxLinks)
    return Fail(Format("block %s at %llu: %llu links do not fit its length", IdText(h).c_str(),
                       U(pos), U(linkCount)));
  std::vector<uint8_t> raw(static_cast<size_t>(linkCount) * 8);
  if (!raw.empty() && !ReadAt(pos + 24, raw.data(), raw.size()))
    return Fail(Format("cannot read the links of the block at %llu", U(pos)));
  b.links.resize(static_cast<size_t>(linkCount));
  for (size_t i = 0; i < b.links.size(); ++i) b.links[i] = Le64(raw.data() + 8 * i);
  // This cannot fall below zero after the check of the count. A block of 104 bytes with 8 links
  // leaves 104 - 24 - 64 = 16 bytes of data.
  b.dataLength = b.length - 24 - 8 * linkCount;
  b.data.resize(static_cast<size_t>(std::min<uint64_t>(b.dataLength, maxData)));
  if (!b.data.empty() && !ReadAt(pos + 24 + 8 * linkCount, b.data.data(), b.data.size()))
    return Fail(Format("cannot read the block at %llu", U(pos)));
  return true;
}

// Link 0 means that there is no text: the result is empty and the call succeeds. Text and XML
// blocks are both taken, whichever the writer used.
bool CMdf4Reader::ReadText(uint64_t link, std::string& text, const char* what) {
  text.clear();
  if (link == 0) return true;
  Block b;
  if (!ReadBlock(link, nullptr, b, kMaxText)) return false;
  bool tx = std::memcmp(b.id, "##TX", 4) == 0;
  bool md = std::memcmp(b.id, "##MD", 4) == 0;
  if (!tx && !md)
    return Fail(
        Format("the %s at %llu is a %s block, not a text", what, U(link), IdText(b.id).c_str()));
  std::string s(reinterpret_cast<const char*>(b.data.data()), b.data.size());
  // Without a zero byte find returns npos, the largest size, and the text keeps its length.
  s.resize(std::min(s.size(), s.find('\0')));
  if (md) {
    // An XML fragment: its plain text sits in the <TX> element.
    size_t from = s.find("<TX>");
    size_t to = from == std::string::npos ? from : s.find("</TX>", from);
    // The 4 is the length of the opening tag. In "<TX>ms</TX>" from is 0 and to is 6, which leaves
    // two characters from position 4. If either tag is missing the text is empty.
    s = to == std::string::npos ? std::string() : s.substr(from + 4, to - from - 4);
  }
  text = fw::Utf8ToCp1252(s);
  return true;
}

// Everything of the file before is dropped first, the selection too, so a failed Open leaves no
// channel index that points into the old lists.
bool CMdf4Reader::Open(const std::string& path) {
  Close();
  channels_.clear();
  groups_.clear();
  warnings_.clear();
  warned_.clear();
  error_.clear();
  selected_ = -1;

  std::string native = fw::Cp1252ToUtf8(fw::NativePath(path));
  fd_ = ::open(native.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) return Fail(Format("cannot open %s: %s", path.c_str(), std::strerror(errno)));
  struct stat st;
  if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
    Close();
    return Fail(path + " is not a file");
  }
  fileSize_ = static_cast<uint64_t>(st.st_size);
  if (!inflater_) inflater_ = libdeflate_alloc_decompressor();
  if (!inflater_) {
    Close();
    return Fail("out of memory");
  }

  uint8_t id[64];
  // The identification takes 64 bytes and the smallest block 24 more, so a shorter file cannot
  // have a header block.
  if (fileSize_ < 64 + 24 || !ReadAt(0, id, 64)) {
    Close();
    return Fail("not an MDF 4 file: too short");
  }
  uint16_t version = Le16(id + 28);
  // A file its writer did not finish is taken as well. Its record counts may be off; ReadGroup
  // limits them to what the data blocks hold.
  if ((std::memcmp(id, "MDF     ", 8) != 0 && std::memcmp(id, "UnFinMF ", 8) != 0) ||
      version < 400 || version >= 500) {
    Close();
    return Fail(Format("not an MDF 4 file (identification \"%.8s\", version %u)",
                       std::string(reinterpret_cast<char*>(id), 8).c_str(), version));
  }

  Block hd;
  // Fail returns false, so its negation is true: an empty link list sets its message within the
  // condition and enters the same branch as a block that could not be read.
  if (!ReadBlock(64, "##HD", hd, 0) ||
      (hd.links.empty() && !Fail("the header block has no links"))) {
    Close();
    return false;
  }
  std::set<uint64_t> seen;
  for (uint64_t dg = hd.Link(0); dg != 0;) {
    bool unsorted = false;
    uint64_t next = 0;
    // The links come from the file, so one that points back to an earlier group would keep this
    // loop running for good. The position is noted before the group is read.
    if (!seen.insert(dg).second) {
      Fail("the chain of data groups loops");
    } else if (ReadGroup(dg, next, unsorted)) {
      dg = next;
      continue;
    }
    Close();
    if (unsorted) {
      // The groups before it stay listed; their values can no longer be read.
      error_ = "Unsorted Data\nPlease call QZ";
    } else {
      channels_.clear();
      groups_.clear();
    }
    return false;
  }
  return true;
}

// Adds one group and its channels. next is set before the early returns, so that Open can go on
// past a group that has no channels or is not read. A failure halfway may leave channels whose
// group was not added; Open clears both lists then.
bool CMdf4Reader::ReadGroup(uint64_t dgPos, uint64_t& next, bool& unsorted) {
  Block dg;
  if (!ReadBlock(dgPos, "##DG", dg, 8)) return false;
  if (dg.links.size() < 3 || dg.data.empty())
    return Fail(Format("the data group at %llu is too short", U(dgPos)));
  next = dg.Link(0);
  // This byte is the size of the record IDs. When it is not 0, each record starts with an ID and
  // records of several channel groups may be mixed, so record r no longer lies at r times the
  // record size, on which the reading below rests.
  if (dg.data[0] != 0) {
    unsorted = true;
    return false;
  }
  uint64_t cgLink = dg.Link(1);
  if (cgLink == 0) return true;  // a group without channels

  Block cg;
  // Only the first channel group is read: a sorted data group has just one.
  if (!ReadBlock(cgLink, "##CG", cg, 32)) return false;
  if (cg.links.size() < 2 || cg.data.size() < 32)
    return Fail(Format("the channel group at %llu is too short", U(cgLink)));
  const uint8_t* d = cg.data.data();
  uint64_t cycleCount = Le64(d + 8);
  uint16_t flags = Le16(d + 16);
  uint32_t dataBytes = Le32(d + 24);
  uint32_t invalBytes = Le32(d + 28);
  if (flags & 1) {
    Warn("a channel group of variable-length signal data is not read");
    return true;
  }
  // Both sizes have 32 bits, and their sum could wrap to a small number if it were not formed in
  // 64.
  uint64_t recordSize = uint64_t(dataBytes) + invalBytes;
  if (recordSize > std::numeric_limits<uint32_t>::max())
    return Fail(
        Format("the channel group at %llu has records of %llu bytes", U(cgLink), U(recordSize)));

  const int groupIndex = static_cast<int>(groups_.size());
  Group g;
  g.dataLink = dg.Link(2);
  g.dataBytes = dataBytes;
  g.recordSize = static_cast<uint32_t>(recordSize);
  // The stream comes before the channels because its length limits the record count, and
  // ReadChannel copies that count into each channel.
  if (!BuildStream(g)) return false;
  uint64_t present = cycleCount;
  // A record size of 0 leaves nothing to divide by; the count of the channel group then stands,
  // which is what virtual channels without stored bytes need.
  if (g.recordSize > 0) {
    // Whole records only: 1000 bytes of stream with records of 24 give 41, and the last 16 bytes
    // are not used. A count of 50 is lowered to 41 with a warning, a count of 30 stays.
    present = g.streamLength / g.recordSize;
    if (cycleCount < present)
      present = cycleCount;
    else if (cycleCount > present)
      Warn(Format("data group %d holds %llu records of the %llu its channel group counts",
                  groupIndex + 1, U(present), U(cycleCount)));
  }
  g.recordCount = static_cast<int64_t>(
      std::min<uint64_t>(present, uint64_t(std::numeric_limits<int64_t>::max())));

  const size_t first = channels_.size();
  int master = 0;
  std::set<uint64_t> seen;
  for (uint64_t cn = cg.Link(1); cn != 0;) {
    if (!seen.insert(cn).second) return Fail("a chain of channels loops");
    // The limit holds for the whole file, not for each group. Leaving the loop instead of failing
    // keeps the channels found so far readable.
    if (channels_.size() >= size_t(kMaxChannels)) {
      Warn(Format("only the first %d channels are listed", kMaxChannels));
      break;
    }
    Block b;
    if (!ReadBlock(cn, "##CN", b, 16)) return false;
    if (b.links.size() < 8 || b.data.size() < 16)
      return Fail(Format("the channel at %llu is too short", U(cn)));
    CMdf4Channel ch;
    if (!ReadChannel(b, groupIndex, g, ch)) return false;
    // A channel with a sync type is the master of its group, the last one found if there are
    // several. It may come late in the chain, so the channels receive it only in the loop below.
    if (b.data[1] != 0) master = static_cast<int>(channels_.size());
    channels_.push_back(std::move(ch));
    cn = b.Link(0);
  }
  for (size_t i = first; i < channels_.size(); ++i) {
    CMdf4Channel& ch = channels_[i];
    ch.masterChannel = master;
    if (ch.kind == CMdf4Channel::Kind::Virtual || ch.kind == CMdf4Channel::Kind::Unsupported)
      continue;
    // The member number is the channel's place among the columns that BuildColumns makes. Virtual
    // and unsupported channels have no stored value to decode and take no column.
    ch.member = static_cast<int>(g.members.size());
    g.members.push_back(static_cast<int>(i));
    // Little-endian doubles that pass unchanged and follow each other in the record are
    // moved together.
    const bool plain = ch.kind == CMdf4Channel::Kind::Float64 && !ch.bigEndian && ch.identity;
    // Doubles at bytes 0, 8, 16 and 32 make two runs: the third continues the first run at 0 + 8 *
    // 2 = 16, but the fourth is not at 24 and starts a new one. The channels of a run have
    // consecutive member numbers, which BuildColumns relies on for its column addresses.
    if (plain && !g.runs.empty() && g.runs.back().plain &&
        g.runs.back().byteOffset + 8u * uint32_t(g.runs.back().count) == ch.byteOffset) {
      ++g.runs.back().count;
    } else {
      g.runs.push_back({ch.member, 1, ch.byteOffset, plain});
    }
  }
  // The group takes the place groupIndex, which its channels already carry. It goes in only now,
  // since members and runs must be complete.
  groups_.push_back(std::move(g));
  return true;
}

// Turns a channel block into what Extract needs. A format that is not read costs only a warning
// and the channel stays listed; a damaged block or a value outside the record makes Open fail.
bool CMdf4Reader::ReadChannel(const Block& cn, int groupIndex, const Group& g, CMdf4Channel& ch) {
  const uint8_t* d = cn.data.data();
  const int cnType = d[0];
  ch.dataType = d[2];
  ch.bitOffset = d[3];
  ch.byteOffset = Le32(d + 4);
  ch.bitCount = Le32(d + 8);
  ch.group = groupIndex;
  ch.dataLink = g.dataLink;
  ch.recordCount = g.recordCount;
  ch.recordSize = g.recordSize;
  ch.virtualMaster = cnType == 3;
  // A shift by 64 is undefined, so the full word is a case of its own. For 12 bits the mask is
  // 0xFFF.
  ch.valueMask = ch.bitCount >= 64  ? ~uint64_t(0)
                 : ch.bitCount == 0 ? 0
                                    : (uint64_t(1) << ch.bitCount) - 1;
  // The mask covers the sign bit and all above it. For 12 bits it is ~0 << 11, and the raw value
  // 0xFFE joined with it becomes -2 in 64 bits.
  ch.signMask = (ch.bitCount >= 1 && ch.bitCount <= 64) ? ~uint64_t(0) << (ch.bitCount - 1) : 0;

  if (!ReadText(cn.Link(2), ch.name, "channel name")) return false;
  std::string unit;
  bool hasUnit = false;
  // A conversion that links a unit sets hasUnit even if the text is empty, and the channel's own
  // unit is then not looked at.
  if (!ReadConversion(cn.Link(4), ch, unit, hasUnit)) return false;
  // The conversion's unit; the channel's own unit when there is none.
  if (!hasUnit && !ReadText(cn.Link(6), unit, "channel unit")) return false;
  ch.unit = unit;

  using Kind = CMdf4Channel::Kind;
  // Virtual channels store nothing in the record; ReadSamples makes their values from the record
  // number. This is tested before the data type, whose bit count means nothing here.
  if (cnType == 3 || cnType == 6) {
    ch.kind = Kind::Virtual;
  } else if (cnType == 1) {
    ch.kind = Kind::Unsupported;
    Warn("channels of variable-length signal data are not read; their values are NaN");
  } else if (ch.dataType <= 3) {
    // In 64 bits: a count near 2^32 must not wrap the sum below 64.
    if (ch.bitCount >= 1 && std::uint64_t(ch.bitOffset) + ch.bitCount <= 64) {
      ch.kind = Kind::Integer;
      ch.bigEndian = ch.dataType == 1 || ch.dataType == 3;
      ch.isSigned = ch.dataType == 2 || ch.dataType == 3;
      // The bytes touched by the bits, rounded up: 12 bits from bit offset 4 need (4 + 12 + 7) / 8
      // = 2 bytes.
      ch.valueBytes = static_cast<int>((ch.bitOffset + ch.bitCount + 7) / 8);
    } else {
      Warn(Format("integers of %u bits at bit offset %d are not read; their values are NaN",
                  ch.bitCount, ch.bitOffset));
    }
  } else if (ch.dataType <= 5) {
    ch.bigEndian = ch.dataType == 5;
    // Only whole floats and doubles that start on a byte are taken, because GatherFloat copies
    // bytes and shifts no bits.
    if (ch.bitOffset == 0 && ch.bitCount == 32) {
      ch.kind = Kind::Float32;
      ch.valueBytes = 4;
    } else if (ch.bitOffset == 0 && ch.bitCount == 64) {
      ch.kind = Kind::Float64;
      ch.valueBytes = 8;
    } else {
      Warn(Format("floating-point values of %u bits are not read; their values are NaN",
                  ch.bitCount));
    }
  } else {
    Warn(Format("channels of data type %d are not read; their values are NaN", ch.dataType));
  }
  // The value must end within the data bytes, not just within the record, whose tail holds the
  // invalidation bits. Extract does not check this again, so the memory it reads depends on this
  // test. The sum is formed in 64 bits because byteOffset comes from the file.
  if (ch.valueBytes > 0 && uint64_t(ch.byteOffset) + ch.valueBytes > g.dataBytes)
    return Fail(
        Format("channel \"%s\" lies outside its record of %u bytes", ch.name.c_str(), g.dataBytes));
  return true;
}

// Starts from the unchanged value, so a missing conversion, type 0 and the types that are not
// applied all deliver raw values.
bool CMdf4Reader::ReadConversion(uint64_t link, CMdf4Channel& ch, std::string& unit,
                                 bool& hasUnit) {
  ch.factor = 1.0;
  ch.offset = 0.0;
  ch.identity = true;
  if (link == 0) return true;
  Block cc;
  if (!ReadBlock(link, "##CC", cc, 40)) return false;
  if (cc.links.size() < 4 || cc.data.size() < 24)
    return Fail(Format("the conversion at %llu is too short", U(link)));
  // The unit is read before the type is looked at, so a conversion that is not applied still gives
  // its unit.
  if (cc.Link(1) != 0) {
    if (!ReadText(cc.Link(1), unit, "conversion unit")) return false;
    hasUnit = true;
  }
  // The data section follows the links, however many the conversion has.
  const uint8_t* d = cc.data.data();
  const int type = d[0];
  const uint16_t valueCount = Le16(d + 6);
  if (type == 0) return true;
  if (type == 1) {
    if (valueCount < 2 || cc.data.size() < 40)
      return Fail(Format("the linear conversion at %llu lacks its values", U(link)));
    // The offset is stored before the factor. With an offset of -40 and a factor of 0.5, a raw 200
    // becomes 200 * 0.5 - 40 = 60.
    ch.offset = LeF64(d + 24);
    ch.factor = LeF64(d + 32);
    // A linear conversion that changes nothing counts as none: Extract skips its second pass, and
    // the doubles can be moved in runs.
    ch.identity = ch.factor == 1.0 && ch.offset == 0.0;
    return true;
  }
  Warn(Format("conversions of type %d are not applied; the raw values are delivered", type));
  return true;
}

// Lists the data blocks of a group in the order of the records, from a single block, a list of
// blocks or a header that leads to such a list. Only the heads of the blocks are read, so opening
// a large file stays cheap.
bool CMdf4Reader::BuildStream(Group& g) {
  if (g.dataLink == 0) return true;  // no records
  Block b;
  if (!ReadBlock(g.dataLink, nullptr, b, 8)) return false;
  uint64_t list = 0;
  if (std::memcmp(b.id, "##DT", 4) == 0 || std::memcmp(b.id, "##DZ", 4) == 0) {
    return AddDataBlock(g, g.dataLink);
  } else if (std::memcmp(b.id, "##DL", 4) == 0) {
    list = g.dataLink;
  } else if (std::memcmp(b.id, "##HL", 4) == 0) {
    if (b.links.empty()) return Fail(Format("the header list at %llu has no link", U(b.position)));
    list = b.Link(0);
  } else {
    return Fail(Format("the data of a group lies in a %s block at %llu, which is not read",
                       IdText(b.id).c_str(), U(b.position)));
  }
  std::set<uint64_t> seen;
  while (list != 0) {
    // A list that links back to an earlier one would add its blocks without end.
    if (!seen.insert(list).second) return Fail("a chain of data lists loops");
    Block dl;
    if (!ReadBlock(list, "##DL", dl, 8)) return false;
    if (dl.links.empty() || dl.data.size() < 8)
      return Fail(Format("the data list at %llu is too short", U(list)));
    CMdf4DataList l;
    l.next = dl.Link(0);
    l.count = Le32(dl.data.data() + 4);
    // The first link leads to the next list and is not a data block: a count of 3 needs 4 links.
    if (l.count > dl.links.size() - 1)
      return Fail(Format("the data list at %llu counts %u blocks but links %llu", U(list), l.count,
                         U(dl.links.size() - 1)));
    l.dataLinks.assign(dl.links.begin() + 1, dl.links.begin() + 1 + l.count);
    for (uint64_t link : l.dataLinks) {
      if (link == 0) return Fail(Format("the data list at %llu has an empty link", U(list)));
      if (!AddDataBlock(g, link)) return false;
    }
    list = l.next;
  }
  return true;
}

// Checks one data block and appends it to the stream. Sizes from a zipped block are tested here,
// before InflateBlock allocates buffers by them.
bool CMdf4Reader::AddDataBlock(Group& g, uint64_t link) {
  Block b;
  if (!ReadBlock(link, nullptr, b, 24)) return false;
  CMdf4DataBlock blk;
  blk.position = link;
  // The records start behind the header and the links; a zipped block has 24 more bytes of its own
  // in front of the compressed data, added below.
  blk.dataPosition = link + 24 + 8 * b.links.size();
  if (std::memcmp(b.id, "##DT", 4) == 0) {
    blk.length = b.dataLength;
  } else if (std::memcmp(b.id, "##DZ", 4) == 0) {
    if (b.data.size() < 24) return Fail(Format("the zipped block at %llu is too short", U(link)));
    const uint8_t* d = b.data.data();
    if (d[0] != 'D' || d[1] != 'T')
      return Fail(Format("the zipped block at %llu holds %c%c data, not records", U(link),
                         d[0] >= 0x20 && d[0] < 0x7F ? d[0] : '?',
                         d[1] >= 0x20 && d[1] < 0x7F ? d[1] : '?'));
    blk.zipped = true;
    blk.zipType = d[2];
    blk.zipParameter = Le32(d + 4);
    // The stream is measured in inflated bytes, so the positions of records do not depend on how a
    // block is stored.
    blk.length = Le64(d + 8);
    blk.compressedLength = Le64(d + 16);
    blk.dataPosition += 24;
    if (blk.zipType > 1)
      return Fail(
          Format("the zipped block at %llu has the unknown zip type %u", U(link), blk.zipType));
    // At least 24 bytes of data were loaded, so the subtraction cannot wrap.
    if (blk.compressedLength > b.dataLength - 24)
      return Fail(Format("the zipped block at %llu is shorter than its compressed data", U(link)));
    // Deflate expands nothing by more than a few bytes per stored block.
    if (blk.compressedLength > blk.length + blk.length / 16 + 1024 || blk.length > kMaxInflated ||
        blk.length > blk.compressedLength * kMaxDeflateRatio + 1024)
      return Fail(
          Format("the zipped block at %llu claims %llu bytes of data", U(link), U(blk.length)));
    // The parameter is the number of columns, by which InflateBlock divides.
    if (blk.zipType == 1 && blk.zipParameter == 0)
      return Fail(Format("the zipped block at %llu is transposed without columns", U(link)));
  } else {
    return Fail(Format("a data list links a %s block at %llu", IdText(b.id).c_str(), U(link)));
  }
  // Empty blocks are left out. The starts in the list therefore rise strictly, and the searches by
  // stream position find exactly one block.
  if (blk.length == 0) return true;
  if (g.streamLength > std::numeric_limits<uint64_t>::max() - blk.length)
    return Fail("the data of a group is too long");
  // Two blocks of 1000 and 600 bytes start at 0 and 1000, and the stream is 1600 long. A record
  // may begin in one block and end in the next.
  blk.streamStart = g.streamLength;
  g.streamLength += blk.length;
  g.blocks.push_back(blk);
  return true;
}

// Called before a group's buffers grow. The group that is growing is spared, even if it exceeds
// the budget alone, because its caller may still be using its buffers; pointers into the caches of
// other groups do not survive this call.
void CMdf4Reader::TrimCaches(const Group& keep) {
  uint64_t total = 0;
  for (const Group& g : groups_) total += g.CacheBytes();
  while (total > kCacheBudget) {
    Group* oldest = nullptr;
    for (Group& g : groups_)
      if (&g != &keep && g.CacheBytes() > 0 && (!oldest || g.lastUse < oldest->lastUse))
        oldest = &g;
    // Nothing is left to free but the spared group, so the loop must end although the total is
    // still too high.
    if (!oldest) break;
    total -= oldest->CacheBytes();
    oldest->FreeCaches();
  }
}

namespace {

// Eight words as an 8 x 8 byte matrix (byte j of word i), transposed in place: blocks of
// 1, 2 and 4 bytes swapped across the diagonal.
inline void Transpose8x8(uint64_t* x) {
  for (int i = 0; i < 8; i += 2) {
    // An exchange by XOR: t holds the bits in which byte 1 of word i differs from byte 0 of word i
    // + 1, likewise for the other pairs, and applying t to both sides swaps them.
    const uint64_t t = ((x[i] >> 8) ^ x[i + 1]) & 0x00FF00FF00FF00FFull;
    x[i + 1] ^= t;
    x[i] ^= t << 8;
  }
  // The words paired here are 0 and 2, 1 and 3, 4 and 6, 5 and 7; the last loop pairs each of the
  // first four words with the one four further on.
  for (int i : {0, 1, 4, 5}) {
    const uint64_t t = ((x[i] >> 16) ^ x[i + 2]) & 0x0000FFFF0000FFFFull;
    x[i + 2] ^= t;
    x[i] ^= t << 16;
  }
  for (int i = 0; i < 4; ++i) {
    const uint64_t t = ((x[i] >> 32) ^ x[i + 4]) & 0x00000000FFFFFFFFull;
    x[i + 4] ^= t;
    x[i] ^= t << 32;
  }
}

// Rows of `cols` bytes from their columns (column c's byte of every row at src + c * rows):
// tiles of 64 rows, eight columns of eight rows at a time, so that every line read is used
// whole and the rows being written stay in the cache. Each column's line of the next tile
// is fetched ahead: the loads of the column streams were what the rows waited for.
void Untranspose(const uint8_t* src, uint8_t* dst, uint64_t rows, uint64_t cols) {
  constexpr uint64_t kTile = 64;
  for (uint64_t r0 = 0; r0 < rows; r0 += kTile) {
    const uint64_t r1 = std::min(rows, r0 + kTile);
    // The end of the rows that fill whole groups of eight. With 100 rows the second tile runs from
    // 64 to 100 and whole is 64 + 36 / 8 * 8 = 96, so rows 96 to 99 are moved byte by byte.
    const uint64_t whole = r0 + (r1 - r0) / 8 * 8;
    // Fetching ahead needs a full tile after this one, which keeps the addresses within each
    // column.
    const bool ahead = r1 + kTile <= rows;
    uint64_t c = 0;
    for (; c + 8 <= cols; c += 8) {
      if (ahead)
        for (uint64_t i = 0; i < 8; ++i) __builtin_prefetch(src + (c + i) * rows + r1);
      for (uint64_t r = r0; r < whole; r += 8) {
        uint64_t x[8];
        for (uint64_t i = 0; i < 8; ++i) std::memcpy(&x[i], src + (c + i) * rows + r, 8);
        Transpose8x8(x);
        for (uint64_t j = 0; j < 8; ++j) std::memcpy(dst + (r + j) * cols + c, &x[j], 8);
      }
      for (uint64_t i = 0; i < 8; ++i)
        for (uint64_t r = whole; r < r1; ++r) dst[r * cols + c + i] = src[(c + i) * rows + r];
    }
    // The last cols % 8 columns do not fill a matrix and are moved one byte at a time.
    for (; c < cols; ++c)
      for (uint64_t r = r0; r < r1; ++r) dst[r * cols + c] = src[c * rows + r];
  }
}

}  // namespace

// Returns the inflated block from its slot, or null on an error. The pointer holds until the slot
// is used for another block or the group's caches are freed, so callers copy or decode from it
// before they ask for the next.
const uint8_t* CMdf4Reader::InflateBlock(Group& g, int index) {
  Group::Inflated* slot = &g.inflated[0];
  for (Group::Inflated& i : g.inflated) {
    if (i.block == index) {
      i.use = ++useTick_;
      return i.data.data();
    }
    // An empty slot wins over a used one; among used slots the one with the oldest tick is taken.
    if (i.block < 0 || (slot->block >= 0 && i.use < slot->use)) slot = &i;
  }
  // The slot gives up its old block before its bytes are overwritten. If the read or the inflating
  // fails, it counts as empty and not as the block it held before.
  slot->block = -1;
  const CMdf4DataBlock& b = g.blocks[size_t(index)];
  if (compressed_.size() < b.compressedLength) compressed_.resize(b.compressedLength);
  if (!ReadAt(b.dataPosition, compressed_.data(), b.compressedLength))
    return Fail(Format("cannot read the zipped block at %llu", U(b.position))), nullptr;
  if (slot->data.size() < b.length) {
    // Trimming comes before the growth, so that other groups make room for it.
    TrimCaches(g);
    slot->data.resize(b.length);
  }
  ++inflates_;
  uint8_t* out = slot->data.data();
  // Transposed data cannot be put in order where it lies, so it is inflated into the shared
  // scratch buffer and written to the slot from there.
  if (b.zipType == 1) {
    if (transposed_.size() < b.length) transposed_.resize(b.length);
    out = transposed_.data();
  }
  // With a null pointer for the actual size, libdeflate succeeds only if the output is exactly
  // b.length bytes. A block that inflates to less is reported as damaged and leaves no stale bytes
  // behind.
  if (libdeflate_zlib_decompress(inflater_, compressed_.data(), b.compressedLength, out, b.length,
                                 nullptr) != LIBDEFLATE_SUCCESS)
    return Fail(Format("the zipped block at %llu is damaged", U(b.position))), nullptr;
  if (b.zipType == 1) {
    // Stored column by column: byte c of every row first. Bytes beyond the last whole
    // row were not transposed.
    const uint64_t cols = b.zipParameter;
    // A block of 1000 bytes with 24 columns has 41 rows in 984 bytes; the last 16 are copied as
    // they are.
    const uint64_t rows = b.length / cols;
    uint8_t* dst = slot->data.data();
    const uint8_t* src = transposed_.data();
    Untranspose(src, dst, rows, cols);
    std::memcpy(dst + rows * cols, src + rows * cols, b.length - rows * cols);
  }
  slot->block = index;
  slot->use = ++useTick_;
  return slot->data.data();
}

// Copies a range of the stream into dst, across as many blocks as it touches. Plain blocks are
// read from the file straight into dst, zipped ones pass through the inflated slots.
bool CMdf4Reader::CopyStream(Group& g, uint64_t first, uint64_t length, uint8_t* dst) {
  // The search finds the first block that starts after the position, so the one before it holds
  // the position. With starts 0 and 1000, position 1200 leads to the end of the list and index 1.
  auto it = std::upper_bound(g.blocks.begin(), g.blocks.end(), first,
                             [](uint64_t v, const CMdf4DataBlock& b) { return v < b.streamStart; });
  // Without blocks this wraps to the largest index, which the test in the loop reports as the end
  // of the data.
  size_t index = static_cast<size_t>(it - g.blocks.begin()) - 1;
  for (uint64_t pos = first, end = first + length; pos < end; ++index) {
    if (index >= g.blocks.size()) return Fail("the data of a group ends early");
    const CMdf4DataBlock& b = g.blocks[index];
    const uint64_t off = pos - b.streamStart;
    // Either the rest of the block or the rest of the range. For 300 bytes from 900, with blocks
    // of 1000 and 600, that is 100 bytes from the first and 200 from the second.
    const uint64_t n = std::min(b.length - off, end - pos);
    if (!b.zipped) {
      if (!ReadAt(b.dataPosition + off, dst, n))
        return Fail(Format("cannot read the data block at %llu", U(b.position)));
    } else {
      const uint8_t* data = InflateBlock(g, static_cast<int>(index));
      if (!data) return false;
      std::memcpy(dst, data + off, n);
    }
    pos += n;
    dst += n;
  }
  return true;
}

// Stream bytes [first, first + length): where they lie in one inflated block, there;
// otherwise copied into scratch.
const uint8_t* CMdf4Reader::StreamBytes(Group& g, uint64_t first, uint64_t length,
                                        uint8_t* scratch) {
  auto it = std::upper_bound(g.blocks.begin(), g.blocks.end(), first,
                             [](uint64_t v, const CMdf4DataBlock& b) { return v < b.streamStart; });
  if (it != g.blocks.begin()) {
    const CMdf4DataBlock& b = *(it - 1);
    // Only a range that ends within the block can be used in place, and the result then points
    // into the slot while scratch stays untouched. Callers must therefore read through the
    // returned pointer and not through scratch.
    if (b.zipped && first + length <= b.streamStart + b.length) {
      const uint8_t* data = InflateBlock(g, static_cast<int>(it - g.blocks.begin()) - 1);
      return data ? data + (first - b.streamStart) : nullptr;
    }
  }
  return CopyStream(g, first, length, scratch) ? scratch : nullptr;
}

bool CMdf4Reader::FillWindow(Group& g, uint64_t first, uint64_t length) {
  // The window is invalid while it is being overwritten, so a read that fails halfway is not taken
  // for the old or the new range later.
  g.windowValid = false;
  // The buffer only grows here and may be longer than what it holds; windowLength, not its size,
  // tells how many bytes count.
  if (g.window.size() < length) {
    TrimCaches(g);
    g.window.resize(length);
  }
  if (!CopyStream(g, first, length, g.window.data())) return false;
  g.windowStart = first;
  g.windowLength = length;
  g.windowValid = true;
  return true;
}

// 1 built, 0 when the columns would not hold the step, -1 on an error.
int CMdf4Reader::BuildColumns(Group& g, int64_t first, int64_t want) {
  // The caller has a channel with a member number, so there is at least one member. Its value lies
  // inside the record, so the record size is at least 1 as well, and the divisions below are
  // sound.
  const uint64_t rs = g.recordSize;
  const int64_t members = static_cast<int64_t>(g.members.size());
  // 64 MiB hold 8388608 doubles; with 100 members that is 83886 records.
  const int64_t most = int64_t(kMaxColumns / sizeof(double) / uint64_t(members));
  if (most < want || rs > kChunkBytes) return 0;
  // Whole steps: the channels' next step starts a new build, and no build decodes records
  // that the next one decodes again.
  const int64_t target = std::max<int64_t>(want, int64_t(kMinWindow / rs));
  // Records of 100 bytes and a step of 1000 give a target of 10485, rounded down to 10000 records
  // or ten steps. The room in the columns and the records left can lower it further.
  const int64_t count = std::min({most, target / want * want, g.recordCount - first});
  // The old columns are given up before they are overwritten; an error below then leaves none that
  // look valid.
  g.columnCount = 0;
  // A stride of a power of two would put every column in the same cache sets.
  const int64_t stride = (count + 7) / 8 * 8 + 8;
  if (g.columns.size() < uint64_t(members * stride)) {
    TrimCaches(g);
    g.columns.resize(size_t(members * stride));
  }
  // At least 1, since wider records were turned away above; otherwise the loop would not advance.
  const int64_t perChunk = int64_t(kChunkBytes / rs);
  if (g.chunk.size() < uint64_t(perChunk) * rs) g.chunk.resize(size_t(perChunk) * rs);
  for (int64_t r = 0; r < count; r += perChunk) {
    const int64_t n = std::min(perChunk, count - r);
    const uint8_t* rec = StreamBytes(g, uint64_t(first + r) * rs, uint64_t(n) * rs, g.chunk.data());
    if (!rec) return -1;
    // Row r of the first column. The column of member m begins m * stride doubles further on, and
    // ReadRecords uses the same layout.
    double* col = g.columns.data() + r;
    for (const ColumnRun& run : g.runs) {
      // A channel alone goes through Extract, which handles byte order, bit fields and the
      // conversion. Longer runs consist of plain doubles only and are just moved.
      if (run.count == 1) {
        Extract(channels_[size_t(g.members[size_t(run.member)])], rec, n,
                col + run.member * stride);
        continue;
      }
      // Doubles side by side: eight records at a time, so that each record's bytes are
      // loaded once for all the channels that lie in them.
      double* base = col + run.member * stride;
      int64_t i = 0;
      for (; i + 8 <= n; i += 8) {
        const uint8_t* p = rec + uint64_t(i) * rs + run.byteOffset;
        int c = 0;
#if defined(__SSE2__)
        // Two channels of two records per step: one 2 x 2 transpose.
        for (; c + 2 <= run.count; c += 2, p += 16) {
          double* o0 = base + c * stride + i;
          double* o1 = o0 + stride;
          for (int j = 0; j < 8; j += 2) {
            const __m128d a = _mm_loadu_pd(reinterpret_cast<const double*>(p + uint64_t(j) * rs));
            const __m128d b =
                _mm_loadu_pd(reinterpret_cast<const double*>(p + uint64_t(j + 1) * rs));
            // a and b hold the same two neighbouring channels of records j and j + 1. The low
            // halves together are two values in a row of channel c, the high halves two of channel
            // c + 1.
            _mm_storeu_pd(o0 + j, _mm_unpacklo_pd(a, b));
            _mm_storeu_pd(o1 + j, _mm_unpackhi_pd(a, b));
          }
        }
#endif
        // Takes the last channel of an odd run, or all of them where SSE2 is absent. p already
        // stands at channel c.
        for (; c < run.count; ++c, p += 8) {
          double* o = base + c * stride + i;
          for (int j = 0; j < 8; ++j) std::memcpy(o + j, p + uint64_t(j) * rs, 8);
        }
      }
      // The last n % 8 records of the chunk.
      for (; i < n; ++i) {
        const uint8_t* p = rec + uint64_t(i) * rs + run.byteOffset;
        for (int c = 0; c < run.count; ++c) std::memcpy(base + c * stride + i, p + 8 * c, 8);
      }
    }
  }
  // The range is set only when all columns are filled, so that no read sees a half-built step.
  g.columnFirst = first;
  g.columnCount = count;
  g.columnStride = stride;
  return 1;
}

// Returns the address of record first and sets got to how many whole records follow there, from 1
// up to want. Fewer than want is normal at the end of a window or block, and the caller asks
// again. The pointer holds only until the next read of the group.
const uint8_t* CMdf4Reader::GetRecords(Group& g, int64_t first, int64_t want, int64_t& got) {
  const uint64_t rs = g.recordSize;
  const uint64_t byte = uint64_t(first) * rs;
  g.lastUse = ++useTick_;
  // It is enough that the first record lies whole in the window; the rest of the request is served
  // by later calls.
  if (!g.windowValid || byte < g.windowStart || byte + rs > g.windowStart + g.windowLength) {
    if (rs > kMaxWindow) {
      Fail(Format("records of %llu bytes are not read", U(rs)));
      return nullptr;
    }
    const uint64_t left = uint64_t(g.recordCount - first) * rs;
    uint64_t length = std::clamp<uint64_t>(uint64_t(want) * rs, kMinWindow, kMaxWindow);
    // Cut to whole records: for records of 100 bytes the smallest window of 1048576 becomes
    // 1048500. One record always fits, since at least one is left and wider ones than the largest
    // window were refused.
    length = std::min(length, left) / rs * rs;
    // Records inside one inflated block are read where they lie; a record across its end
    // goes through the window alone, so that no block beyond the next is inflated ahead.
    auto it =
        std::upper_bound(g.blocks.begin(), g.blocks.end(), byte,
                         [](uint64_t v, const CMdf4DataBlock& b) { return v < b.streamStart; });
    if (it != g.blocks.begin() && (it - 1)->zipped) {
      const CMdf4DataBlock& b = *(it - 1);
      // In a block of 1000 bytes at the start of the stream, the record of 24 bytes at 984 would
      // end at 1008. It is put together in the window from both blocks, and the next call goes on
      // inside the second block.
      if (byte + rs > b.streamStart + b.length) {
        length = rs;
      } else {
        const uint8_t* data = InflateBlock(g, static_cast<int>(it - g.blocks.begin()) - 1);
        if (!data) return nullptr;
        got = std::min<int64_t>(
            {want, int64_t((b.streamStart + b.length - byte) / rs), int64_t(length / rs)});
        return data + (byte - b.streamStart);
      }
    }
    if (!FillWindow(g, byte, length)) return nullptr;
  }
  got = std::min<int64_t>(want, int64_t((g.windowStart + g.windowLength - byte) / rs));
  return g.window.data() + (byte - g.windowStart);
}

std::string CMdf4Reader::GetChannelName(int i) const {
  const CMdf4Channel* ch = GetChannel(i);
  return ch ? ch->name : std::string();
}

std::string CMdf4Reader::GetChannelUnit(int i) const {
  const CMdf4Channel* ch = GetChannel(i);
  return ch ? ch->unit : std::string();
}

int64_t CMdf4Reader::GetRecordCount(int i) const {
  const CMdf4Channel* ch = GetChannel(i);
  return ch ? ch->recordCount : 0;
}

int CMdf4Reader::GetMasterChannel(int i) const {
  const CMdf4Channel* ch = GetChannel(i);
  return ch ? ch->masterChannel : -1;
}

// The one check of a channel index. The getters above take null as no such channel and answer with
// an empty text, 0 or -1.
const CMdf4Channel* CMdf4Reader::GetChannel(int i) const {
  return i >= 0 && i < GetChannelCount() ? &channels_[size_t(i)] : nullptr;
}

// Selecting also goes back to the first record, whatever position the channel had reached before.
bool CMdf4Reader::SelectChannel(int i) { return SeekSample(0, i); }

bool CMdf4Reader::SeekSample(int64_t p, int channel) {
  if (channel < 0 || channel >= GetChannelCount()) return Fail("no such channel");
  selected_ = channel;
  CMdf4Channel& ch = channels_[size_t(channel)];
  // The position is clamped, not refused. At recordCount the cursor stands behind the last record
  // and ReadSamples returns 0.
  ch.cursor = std::clamp<int64_t>(p, 0, ch.recordCount);
  return true;
}

namespace {

// The gathering loops, one per kind and byte order, so that nothing is decided per value.
template <typename T, bool Swap>
void GatherFloat(const uint8_t* p, size_t rs, int64_t count, double* out) {
  for (int64_t i = 0; i < count; ++i, p += rs) {
    T v;
    if constexpr (Swap) {
      uint8_t b[sizeof(T)];
      for (size_t k = 0; k < sizeof(T); ++k) b[k] = p[sizeof(T) - 1 - k];
      std::memcpy(&v, b, sizeof(T));
    } else {
      // Values in a record may start at any byte, so they are copied out and not read through a
      // pointer of their type.
      std::memcpy(&v, p, sizeof(T));
    }
    out[i] = static_cast<double>(v);
  }
}

template <bool Swap>
void GatherInteger(const CMdf4Channel& ch, const uint8_t* p, size_t rs, int64_t count,
                   double* out) {
  const int nb = ch.valueBytes;
  const int shift = ch.bitOffset;
  const uint64_t mask = ch.valueMask;
  // Open takes integers of 1 to 64 bits only; the shift stays inside the word all the same.
  const uint64_t top = ch.bitCount >= 1 && ch.bitCount <= 64 ? uint64_t(1) << (ch.bitCount - 1) : 0;
  const uint64_t sign = ch.isSigned ? ch.signMask : 0;
  for (int64_t i = 0; i < count; ++i, p += rs) {
    // The bytes above the value must be zero, because only nb bytes are filled but all eight are
    // read as one word.
    uint8_t b[8] = {};
    std::memcpy(b, p, size_t(nb));
    // Only the nb bytes of the value are turned round, so that it ends in the low bytes of the
    // word, as a little-endian one does.
    if constexpr (Swap) ReverseBytes(b, nb);
    uint64_t u;
    std::memcpy(&u, b, 8);
    // Bytes E5 FF with 12 bits at bit offset 4 read as 0xFFE5, shifted 0xFFE. Bit 11 is set, so a
    // signed channel gets the upper bits filled and delivers -2, an unsigned one 4094.
    u = (u >> shift) & mask;
    if (u & top) u |= sign;
    out[i] = ch.isSigned ? double(int64_t(u)) : double(u);
  }
}

}  // namespace

void CMdf4Reader::Extract(const CMdf4Channel& ch, const uint8_t* rec, int64_t count,
                          double* out) const {
  using Kind = CMdf4Channel::Kind;
  // The gathering loops copy the bytes of a record directly into native numbers and swap only the
  // big-endian ones, which is right only on a little-endian machine.
  static_assert(std::endian::native == std::endian::little);
  const size_t rs = ch.recordSize;
  const uint8_t* p = rec + ch.byteOffset;
  switch (ch.kind) {
    case Kind::Float64:
      ch.bigEndian ? GatherFloat<double, true>(p, rs, count, out)
                   : GatherFloat<double, false>(p, rs, count, out);
      break;
    case Kind::Float32:
      ch.bigEndian ? GatherFloat<float, true>(p, rs, count, out)
                   : GatherFloat<float, false>(p, rs, count, out);
      break;
    case Kind::Integer:
      ch.bigEndian ? GatherInteger<true>(ch, p, rs, count, out)
                   : GatherInteger<false>(ch, p, rs, count, out);
      break;
    default: return;
  }
  // The conversion is a pass of its own over the finished values, so the gathering loops need not
  // know of it.
  if (!ch.identity)
    for (int64_t i = 0; i < count; ++i) out[i] = out[i] * ch.factor + ch.offset;
}

int64_t CMdf4Reader::ReadRecords(CMdf4Channel& ch, Group& g, double* out, int64_t k) {
  // Channels read in turn over the same records: the group is decoded at once.
  const int64_t first = ch.cursor;
  // A different channel that starts at the same record as the last read turns the columns on, and
  // the same channel twice in a row turns them off. When channels A and B both read from 0 and A
  // then goes on at 1000, neither case applies and the setting stays.
  if (g.lastChannel != selected_ && g.lastFirst == first)
    g.interleaved = true;
  else if (g.lastChannel == selected_)
    g.interleaved = false;
  g.lastChannel = selected_;
  g.lastFirst = first;

  int64_t done = 0;
  while (done < k) {
    const int64_t p = first + done;
    // A read the columns hold only in part builds them from its start: the other channels
    // of the step start there too.
    const int64_t until = done == 0 ? first + k : p + 1;
    // On the first turn the columns must hold the whole request; on later turns the next record is
    // enough, so that a long read uses up what is there before it builds again.
    if (g.interleaved && ch.member >= 0 &&
        !(g.columnCount > 0 && p >= g.columnFirst && until <= g.columnFirst + g.columnCount)) {
      g.lastUse = ++useTick_;
      const int built = BuildColumns(g, p, k - done);
      if (built < 0) break;
      // The same turn goes on below with GetRecords, so a group too wide for columns still makes
      // progress.
      if (built == 0) g.interleaved = false;  // too wide for columns: one at a time
    }
    if (g.interleaved && g.columnCount > 0 && p >= g.columnFirst &&
        p < g.columnFirst + g.columnCount) {
      const int64_t n = std::min(k - done, g.columnFirst + g.columnCount - p);
      std::memcpy(out + done, g.columns.data() + ch.member * g.columnStride + (p - g.columnFirst),
                  size_t(n) * sizeof(double));
      done += n;
      continue;
    }
    int64_t got = 0;
    const uint8_t* rec = GetRecords(g, p, k - done, got);
    // An error ends the loop but keeps the samples already delivered; the count returned covers
    // just those.
    if (!rec) break;
    Extract(ch, rec, got, out + done);
    done += got;
  }
  return done;
}

// Returns how many samples were written from the cursor on, which may be fewer than n. 0 stands
// for the end of the channel as well as for an error, whose reason Fail has stored.
int CMdf4Reader::ReadSamples(double* out, int n) {
  if (n <= 0) return 0;
  if (selected_ < 0) {
    Fail("no channel selected");
    return 0;
  }
  if (fd_ < 0) {
    Fail("the file is not open");
    return 0;
  }
  CMdf4Channel& ch = channels_[size_t(selected_)];
  // The records left limit the request, so the paths below need not look out for the end of the
  // channel.
  const int64_t k = std::min<int64_t>(n, ch.recordCount - ch.cursor);
  if (k <= 0) return 0;
  using Kind = CMdf4Channel::Kind;
  int64_t done = 0;
  if (ch.kind == Kind::Virtual) {
    // The value of a virtual channel is its record number, passed through the conversion. With a
    // factor of 0.001, record 250 gives 0.25, the usual form of a computed time axis.
    for (int64_t i = 0; i < k; ++i) {
      const double raw = double(ch.cursor + i);
      out[i] = ch.identity ? raw : raw * ch.factor + ch.offset;
    }
    done = k;
  } else if (ch.kind == Kind::Unsupported) {
    std::fill(out, out + k, std::numeric_limits<double>::quiet_NaN());
    done = k;
  } else {
    done = ReadRecords(ch, groups_[size_t(ch.group)], out, k);
  }
  // The cursor moves only past samples that were delivered, so after an error halfway a further
  // call starts at the record that failed.
  ch.cursor += done;
  return static_cast<int>(done);
}
