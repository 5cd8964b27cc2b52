/*
 * Builds vendor measurement files in memory and computes the physical values a reader should
 * deliver from them. A Build function asks the caller's raw function for each stored sample,
 * encodes it with the small byte helpers and puts it behind, or in a separate string from, the
 * header that describes it. The matching Expected function calls raw again and repeats the same
 * narrowing before scaling, so raw must return the same result for the same arguments. Encoding
 * and expectation therefore have to be changed together.
 */
#include "FormatWriters.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace vendorfmt {

namespace {

// Seventeen significant digits bring a double back unchanged when the text is read.
std::string Num(double v) {
  char b[64];
  std::snprintf(b, sizeof b, "%.17g", v);
  return b;
}

std::string Int(std::int64_t v) { return std::to_string(v); }

// Rounds to the nearest integer and keeps the low 16 bits, so -1 and 65535 give the same word
// FFFF. Whether it counts as signed is decided by the Expected functions.
std::uint16_t Word(double raw) {
  return static_cast<std::uint16_t>(static_cast<std::int64_t>(std::llround(raw)));
}

}  // namespace

std::string Le16(std::uint16_t v) {
  return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
}
std::string Le32(std::uint32_t v) {
  std::string s;
  for (int i = 0; i < 4; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
  return s;
}
// Goes through the integer bits, so the byte order does not depend on the host.
std::string LeFloat(float v) {
  std::uint32_t u;
  std::memcpy(&u, &v, 4);
  return Le32(u);
}
// Copies the bytes as they lie in memory, which is little-endian only on a little-endian host.
std::string LeDouble(double v) {
  std::string s(8, '\0');
  std::memcpy(s.data(), &v, 8);
  return s;
}
std::string Be16(std::uint16_t v) {
  return std::string{static_cast<char>(v >> 8), static_cast<char>(v & 0xFF)};
}
// A text of n or more characters fills the field without a terminating zero.
std::string Padded(const std::string& text, std::size_t n, char pad) {
  std::string s = text.substr(0, n);
  s.resize(n, pad);
  return s;
}

// ---- binary ".dat" -------------------------------------------------------------------------

std::string BuildDat(const DatFile& f) {
  const int n = static_cast<int>(f.channels.size());
  std::string s;
  s += Le16(static_cast<std::uint16_t>(f.version));
  // The sample code sits in the low three bits, the ring flag in bit 4 and the channel-wise flag
  // in bit 6: code 1 with both flags gives 0x51.
  s += Le16(
      static_cast<std::uint16_t>((f.code & 7) | (f.ring ? 0x10 : 0) | (f.channelWise ? 0x40 : 0)));
  s += Le16(static_cast<std::uint16_t>(n));
  s += Le32(static_cast<std::uint32_t>(f.frames));
  s += LeFloat(f.interval);
  s += Padded("s", 2);  // x-axis unit: the two bytes before the ring start
  s += Le32(static_cast<std::uint32_t>(f.ringStart));
  s += Le32(static_cast<std::uint32_t>(f.ringLength));
  // Brings the header to its 34 bytes: 6 for three words, 4 + 4 + 2 for frames, interval and axis
  // unit, 8 for the ring, and these 10.
  s += std::string(10, '\0');
  for (int i = 0; i < n; ++i) {
    const DatChannel& c = f.channels[static_cast<std::size_t>(i)];
    // The '\0' is added as a char and so contributes one byte; a "\0" literal would add nothing.
    // With both terminators the texts take 32 of the record's 70 bytes.
    std::string r = Padded(c.name, 20) + '\0' + Padded(c.unit, 10) + '\0';
    r += Le16(static_cast<std::uint16_t>(i));
    r += LeFloat(c.ampli) + LeFloat(c.offset) + LeFloat(10.0f) + LeFloat(-10.0f);
    r += std::string(11, '\0');
    // The digital flag must land at byte 61 of the record, so the fillers on both sides are part
    // of the layout.
    r += static_cast<char>(c.digital ? 0x40 : 0);
    r += std::string(8, '\0');
    s += r;
  }
  auto sample = [&](int ch, std::int64_t frame) {
    const double raw = f.raw(ch, frame);
    return f.code == 7 ? LeFloat(static_cast<float>(raw)) : Le16(Word(raw));
  };
  // Samples go out in physical order in both layouts. The ring fields are only stated in the
  // header; ExpectedDat does the mapping.
  if (f.channelWise) {
    for (int ch = 0; ch < n; ++ch)
      for (std::int64_t i = 0; i < f.frames; ++i) s += sample(ch, i);
  } else {
    for (std::int64_t i = 0; i < f.frames; ++i)
      for (int ch = 0; ch < n; ++ch) s += sample(ch, i);
  }
  return s + f.trailer;
}

double ExpectedDat(const DatFile& f, int channel, std::int64_t p) {
  std::int64_t frame = p;
  // Logical samples inside the ring start at ringStart and wrap once: with length 10 and start 7,
  // p = 2 reads frame 9 and p = 3 reads frame 0. Samples behind the ring stay in place. One
  // subtraction is enough while ringStart lies within the ring.
  if (f.ring && f.ringLength > 0 && p < f.ringLength) {
    frame = p + f.ringStart;
    if (frame >= f.ringLength) frame -= f.ringLength;
  }
  const DatChannel& c = f.channels[static_cast<std::size_t>(channel)];
  const double raw = f.raw(channel, frame);
  const double a = c.ampli, o = c.offset;
  if (f.code == 7) return static_cast<double>(static_cast<float>(raw)) * a + o;
  // Codes 0 and 2 keep 12 bits, so their values run from 0 to 4095. For the word FFFF that means
  // 4095, while code 1 takes it as signed and gives -1.
  const unsigned mask = f.code == 0 || f.code == 2 ? 0x0FFF : 0xFFFF;
  return static_cast<double>(static_cast<std::int16_t>(Word(raw) & mask)) * a + o;
}

// ---- TEAC ------------------------------------------------------------------------------------

std::string GpsRecord(int satellites, int latDeg, double latMin, char ns, int lonDeg, double lonMin,
                      char ew, int altitude, int speed, int direction) {
  std::string r(128, ' ');
  // Replaces as many characters as it writes, so the record keeps its 128 bytes and later columns
  // do not move.
  auto put = [&](std::size_t col, const std::string& text) { r.replace(col, text.size(), text); };
  char b[32];
  std::snprintf(b, sizeof b, "%d", satellites);
  put(4, b);
  std::snprintf(b, sizeof b, "%02d", latDeg);
  put(27, b);
  // Zero-padded to seven characters: 7.5 minutes becomes "07.5000" in columns 30 to 36, counted
  // from 0, clear of the hemisphere letter at 38.
  std::snprintf(b, sizeof b, "%07.4f", latMin);
  put(30, b);
  r[38] = ns;
  std::snprintf(b, sizeof b, "%03d", lonDeg);
  put(40, b);
  std::snprintf(b, sizeof b, "%07.4f", lonMin);
  put(44, b);
  r[52] = ew;
  std::snprintf(b, sizeof b, "%d", altitude);
  put(54, b);
  std::snprintf(b, sizeof b, "%d", speed);
  put(60, b);
  std::snprintf(b, sizeof b, "%d", direction);
  put(67, b);
  return r;
}

TeacFiles BuildTeac(const TeacSet& s) {
  TeacFiles out;
  const std::string& e = s.lineEnd;
  for (const std::string& l : s.extraLines) out.hdr += l + e;
  out.hdr += "DATASET test" + e;
  std::string series;
  for (std::size_t i = 0; i < s.series.size(); ++i) series += (i ? "," : "") + s.series[i];
  out.hdr += "SERIES " + series + e;
  out.hdr += "NUM_SERIES " + Int(static_cast<std::int64_t>(s.series.size())) + e;
  out.hdr += "STORAGE_MODE " + s.storage + e;
  out.hdr += "FILE_TYPE " + s.fileType + e;
  // An empty setting leaves out its whole line, which differs from a keyword without a value.
  if (!s.rate.empty()) out.hdr += "RATE " + s.rate + e;
  out.hdr += "NUM_SAMPS " + Int(s.frames) + e;
  if (!s.units.empty()) out.hdr += "VERT_UNITS " + s.units + e;
  if (!s.slopes.empty()) out.hdr += "SLOPE " + s.slopes + e;
  if (!s.offsets.empty()) out.hdr += "Y_OFFSET " + s.offsets + e;
  out.hdr += "HORZ_UNITS Sec" + e;
  out.hdr += "CAMERA_USE 0" + e;

  std::string gpsRecord;
  // No record has index -1, so the first frame fetches record 0.
  std::int64_t gpsIndex = -1;
  for (std::int64_t f = 0; f < s.frames; ++f) {
    for (std::size_t w = 0; w < s.series.size(); ++w) {
      if (s.series[w] == "GPS") {
        // A GPS record is spread over 32 frames, four bytes in each. Frame 37 carries bytes 20 to
        // 23 of record 1. The callback runs once per record, not once per frame.
        if (f / 32 != gpsIndex) {
          gpsIndex = f / 32;
          gpsRecord = s.gps ? s.gps(gpsIndex) : std::string();
          // Exactly 128 bytes are needed for the substr below; short or missing records are filled
          // with blanks.
          gpsRecord.resize(128, ' ');
        }
        out.dat += gpsRecord.substr(static_cast<std::size_t>(4 * (f % 32)), 4);
      } else if (s.series[w] == "CAN") {
        // CAN words do not come from raw: they are a fixed pattern plus the frame number, so frame
        // 3 holds 7E5A0003.
        out.dat += Le32(static_cast<std::uint32_t>(0x7E5A0000u + static_cast<std::uint32_t>(f)));
      } else {
        // The word index counts CAN and GPS columns too. In a series of a channel, GPS and a
        // channel, the last one asks raw for word 2.
        out.dat += Le32(static_cast<std::uint32_t>(s.raw(static_cast<int>(w), f)));
      }
    }
  }
  return out;
}

// ---- RPC III ---------------------------------------------------------------------------------

std::string RpcRecord(const std::string& key, const std::string& value) {
  return Padded(key, 32) + Padded(value, 96);
}

std::string BuildRpc(const RpcFile& f) {
  // Collected before anything is written, because the first three records state how many records
  // and blocks there are.
  std::vector<std::pair<std::string, std::string>> params;
  params.emplace_back("FILE_TYPE", f.fileType);
  for (const auto& x : f.extra) params.push_back(x);
  params.emplace_back("DATA_TYPE", "SHORT_INTEGER");
  params.emplace_back("TIME_TYPE", "RESPONSE");
  params.emplace_back("DELTA_T", Num(f.deltaT));
  if (f.writeChannels) params.emplace_back("CHANNELS", Int(f.channels));
  params.emplace_back("FRAMES", Int(f.frames));
  params.emplace_back("PTS_PER_FRAME", Int(f.ptsPerFrame));
  params.emplace_back("PTS_PER_GROUP", Int(f.ptsPerGroup));
  params.emplace_back("DATE", "01-JAN-2024 12:00:00");
  for (int c = 0; c < f.channels; ++c) {
    const std::string n = Int(c + 1);
    const std::size_t i = static_cast<std::size_t>(c);
    // Lists shorter than the channel count are allowed; the channels left over get default texts
    // and a scale of 1.
    params.emplace_back("DESC.CHAN_" + n, i < f.desc.size() ? f.desc[i] : "Channel " + n);
    params.emplace_back("UNITS.CHAN_" + n, i < f.units.size() ? f.units[i] : "N");
    params.emplace_back("SCALE.CHAN_" + n, Num(i < f.scales.size() ? f.scales[i] : 1.0));
    params.emplace_back("MAP.CHAN_" + n, n);
    params.emplace_back("UPPER_LIMIT.CHAN_" + n, "1");
    params.emplace_back("LOWER_LIMIT.CHAN_" + n, "-1");
  }
  // The count includes the three leading records, which are not in params.
  const int records = 3 + static_cast<int>(params.size());
  // Four records of 128 bytes fill a 512-byte block, rounded up. One channel with the default
  // settings has 18 records, hence 5 blocks and samples from byte 2560.
  const int blocks = f.headerBlocks > 0 ? f.headerBlocks : (records + 3) / 4;
  std::string s = RpcRecord("FORMAT", f.format) + RpcRecord("NUM_HEADER_BLOCKS", Int(blocks)) +
                  RpcRecord("NUM_PARAMS", Int(records));
  for (const auto& p : params) s += RpcRecord(p.first, p.second);
  // Zeros fill the header up to the block limit, where the samples must begin. A headerBlocks
  // value given by the caller sets that limit whatever the records need.
  s.resize(static_cast<std::size_t>(blocks) * 512, '\0');
  const bool be = f.format.rfind("BINARY_IEEE_BIG", 0) == 0;
  const std::int64_t points = static_cast<std::int64_t>(f.frames) * f.ptsPerFrame;
  const std::int64_t G = f.ptsPerGroup;
  // Rounds up to whole groups, which requires a positive ptsPerGroup. With the defaults, 256
  // points occupy one group of 1024.
  const std::int64_t groups = (points + G - 1) / G;
  for (std::int64_t g = 0; g < groups; ++g)
    for (int c = 0; c < f.channels; ++c)
      for (std::int64_t k = 0; k < G; ++k) {
        const std::int64_t i = g * G + k;
        // The tail of the last group is zero, and raw is not called for points beyond the end.
        const std::uint16_t w = i < points ? Word(f.raw(c, i)) : 0;
        s += be ? Be16(w) : Le16(w);
      }
  return s;
}

double ExpectedRpc(const RpcFile& f, int channel, std::int64_t i) {
  const std::size_t c = static_cast<std::size_t>(channel);
  const double scale = c < f.scales.size() ? f.scales[c] : 1.0;
  // The stored word is signed here, so a raw 65535 is expected as -1 times the scale.
  return static_cast<double>(static_cast<std::int16_t>(Word(f.raw(channel, i)))) * scale;
}

// ---- DIAdem ----------------------------------------------------------------------------------

const char* DiademExtension(DiademType type) {
  return type == DiademType::R64 ? ".r64" : type == DiademType::W16 ? ".w16" : ".r32";
}

namespace {
int DiademWidth(DiademType t) { return t == DiademType::R64 ? 8 : t == DiademType::W16 ? 2 : 4; }
}  // namespace

DiademFiles BuildDiadem(const DiademSet& s) {
  DiademFiles out;
  std::string text =
      "#BEGINGLOBALHEADER\r\n1,WINDOWS\r\n101,Test\r\n104,01-01-2024\r\n105,12:00:00\r\n";
  for (const std::string& l : s.extraLines) text += l + "\r\n";
  text += "#ENDGLOBALHEADER\r\n";
  const int width = DiademWidth(s.type);
  // The 1-based value index at which the next explicit channel starts unless it names its own.
  // Implicit channels store nothing and do not move it.
  std::int64_t next = 1;
  for (std::size_t c = 0; c < s.channels.size(); ++c) {
    const DiademChannel& ch = s.channels[c];
    text += "#BEGINCHANNELHEADER\r\n";
    text += "200," + ch.name + "\r\n201,Comment\r\n202," + ch.unit + "\r\n";
    text += std::string("210,") + (ch.implicit ? "IMPLIZIT" : "EXPLIZIT") + "\r\n";
    text += std::string("211,data") + DiademExtension(s.type) + "\r\n213,BLOCK\r\n";
    text += "220," + Int(ch.count) + "\r\n";
    if (!ch.implicit) {
      const std::int64_t first = ch.first > 0 ? ch.first : next;
      text += "221," + Int(first) + "\r\n";
      // Continues behind this channel even when its start was given. Two channels of 5 values get
      // 1 and 6; as 16-bit words the second starts at byte (6 - 1) * 2 = 10.
      next = first + ch.count;
      const std::size_t end = static_cast<std::size_t>((first - 1 + ch.count) * width);
      // The data only ever grows, because a channel may lie before one already written. Places no
      // channel fills stay zero.
      if (out.data.size() < end) out.data.resize(end, '\0');
      for (std::int64_t i = 0; i < ch.count; ++i) {
        const double raw = s.raw(static_cast<int>(c), i);
        std::string b = s.type == DiademType::R64   ? LeDouble(raw)
                        : s.type == DiademType::W16 ? Le16(Word(raw))
                                                    : LeFloat(static_cast<float>(raw));
        out.data.replace(static_cast<std::size_t>((first - 1 + i) * width), b.size(), b);
      }
    }
    text += "240," + Num(ch.offset) + "\r\n241," + Num(ch.factor) + "\r\n";
    text += "#ENDCHANNELHEADER\r\n";
  }
  if (!s.utf16) {
    out.header = text;
  } else {
    // The byte order mark and a zero behind each character make UTF-16 little-endian. One byte
    // becomes one code unit, which holds for ASCII and Latin-1 texts but not for UTF-8 sequences.
    out.header = "\xFF\xFE";
    for (char c : text) {
      out.header += c;
      out.header += '\0';
    }
  }
  return out;
}

double ExpectedDiadem(const DiademSet& s, int channel, std::int64_t i) {
  const DiademChannel& c = s.channels[static_cast<std::size_t>(channel)];
  if (c.implicit) {
    // All implicit channels share one step, the last non-zero factor among them, and the offset
    // does not enter. With steps 0.5 and 0.1, value 3 of either is 0.3.
    double dx = 1.0;
    for (const DiademChannel& o : s.channels)
      if (o.implicit && o.factor != 0.0) dx = o.factor;
    return static_cast<double>(i) * dx;
  }
  const double raw = s.raw(channel, i);
  // Float types are expected as stored, without factor and offset. The 16-bit type is scaled and
  // unsigned, so a raw -1 counts as 65535.
  switch (s.type) {
    case DiademType::R32: return static_cast<double>(static_cast<float>(raw));
    case DiademType::R64: return raw;
    case DiademType::W16: return static_cast<double>(Word(raw)) * c.factor + c.offset;
  }
  return 0.0;
}

// ---- imc FAMOS -------------------------------------------------------------------------------

std::string FamosKey(const std::string& name, int version, const std::string& fields) {
  // The length covers the fields only, without the comma before or the semicolon after: fields
  // "1,1,1" give "|CG,1,5,1,1,1;".
  return "|" + name + "," + Int(version) + "," + Int(static_cast<std::int64_t>(fields.size())) +
         "," + fields + ";";
}

namespace {
int FamosBytes(int format) { return format == 7 ? 4 : 2; }
}  // namespace

std::string BuildFamos(const FamosFile& f) {
  std::string s = "|CF,2,1,1;|CK,1,3,1,1;\r\n";
  for (const std::string& k : f.extraKeys) s += k + "\r\n";
  for (const auto& g : f.groups)
    s += FamosKey("CB", 1,
                  Int(g.first) + "," + Int(static_cast<std::int64_t>(g.second.size())) + "," +
                      g.second + ",0,") +
         "\r\n";
  // Lead and gap bytes are non-zero, so samples read from a wrong offset do not pass for zeros.
  std::string data(static_cast<std::size_t>(f.lead), '\x33');
  for (std::size_t c = 0; c < f.channels.size(); ++c) {
    const FamosChannel& ch = f.channels[c];
    const int bytes = FamosBytes(ch.format);
    // Taken before the buffer is appended: it is the buffer's offset within the data section, lead
    // included.
    const std::int64_t a = static_cast<std::int64_t>(data.size());
    const std::int64_t filled = ch.frames * bytes;
    std::string buffer(static_cast<std::size_t>(ch.gap), '\x55');
    if (ch.digital) {
      // Digital samples are packed eight to a byte from the lowest bit up: frame 10 sets bit 2 of
      // byte 1. Bytes beyond the packed bits stay zero.
      std::string bits(static_cast<std::size_t>(filled), '\0');
      for (std::int64_t i = 0; i < ch.frames; ++i)
        if (f.raw(static_cast<int>(c), i) != 0.0)
          bits[static_cast<std::size_t>(i / 8)] |= static_cast<char>(1 << (i % 8));
      buffer += bits;
    } else {
      for (std::int64_t i = 0; i < ch.frames; ++i) {
        const double raw = f.raw(static_cast<int>(c), i);
        buffer += ch.format == 7 ? LeFloat(static_cast<float>(raw)) : Le16(Word(raw));
      }
    }
    data += buffer;
    s += FamosKey("CG", 1, "1,1,1");
    if (ch.dx != 0.0) s += FamosKey("CD", 1, Num(ch.dx) + ",1,1,s");
    s += FamosKey("CC", 1, std::string("1,") + (ch.digital ? "2" : "1"));
    s += FamosKey("CP", 1,
                  "1," + Int(bytes) + "," + Int(ch.format) + "," + Int(8 * bytes) + ",0,0,1,0");
    // States offset, buffer size, gap and filled bytes. After a lead of 4, ten int16 frames with a
    // gap of 2 give 4, 22, 2 and 20, and the next buffer starts at 26.
    s += FamosKey("Cb", 1,
                  "1,0,1,1," + Int(a) + "," + Int(static_cast<std::int64_t>(buffer.size())) + "," +
                      Int(ch.gap) + "," + Int(filled) + ",0,0,0,0");
    // The unit is preceded by its length, so it may itself contain commas or semicolons; the name
    // in "CN" works the same way.
    s += FamosKey("CR", 1,
                  "1," + Num(ch.factor) + "," + Num(ch.offset) + ",1," +
                      Int(static_cast<std::int64_t>(ch.unit.size())) + "," + ch.unit);
    s += FamosKey("CN", 1,
                  Int(ch.group) + ",0,0," + Int(static_cast<std::int64_t>(ch.name.size())) + "," +
                      ch.name + ",0,");
    s += "\r\n";
  }
  // Comes last because data is complete only after the loop. The key length includes the "1,"
  // before the data, while buffer offsets count from behind it.
  if (f.writeCs) s += FamosKey("CS", 1, "1," + data);
  return s;
}

double ExpectedFamos(const FamosFile& f, int channel, std::int64_t i) {
  const FamosChannel& c = f.channels[static_cast<std::size_t>(channel)];
  const double raw = f.raw(channel, i);
  // Digital samples are 0 or 1 and floats are delivered as stored; factor and offset apply to the
  // integer formats alone. Format 3 is unsigned, the remaining one signed.
  if (c.digital) return raw != 0.0 ? 1.0 : 0.0;
  if (c.format == 7) return static_cast<double>(static_cast<float>(raw));
  if (c.format == 3) return static_cast<double>(Word(raw)) * c.factor + c.offset;
  return static_cast<double>(static_cast<std::int16_t>(Word(raw))) * c.factor + c.offset;
}

// ---- dcf ---------------------------------------------------------------------------------------

std::string BuildDcf(const std::vector<DcfChannel>& channels, const RawFn& raw, bool endRecord) {
  std::string s = "GTQZ" + Le32(1);
  for (std::size_t c = 0; c < channels.size(); ++c) {
    const DcfChannel& ch = channels[c];
    const int width = ch.type == 5 ? 8 : ch.type == 4 ? 4 : 2;
    std::string samples;
    for (std::int64_t i = 0; i < ch.frames; ++i) {
      const double v = raw(static_cast<int>(c), i);
      samples += ch.type == 5   ? LeDouble(v)
                 : ch.type == 4 ? LeFloat(static_cast<float>(v))
                                : Le16(Word(v));
    }
    // The record length includes the 112-byte header: ten int16 samples give 132. A reader adds it
    // to the record start to find the next record.
    std::string r = Le32(0) + Le32(static_cast<std::uint32_t>(112 + ch.frames * width));
    r += Le16(static_cast<std::uint16_t>(ch.type)) + std::string(14, '\0');
    r += LeDouble(ch.interval) + LeDouble(ch.ampli) + LeDouble(ch.offset) + LeDouble(-10.0) +
         LeDouble(10.0);
    // Each text is a length byte and a fixed field, 16 bytes for the unit and 32 for the name,
    // which completes the 112 bytes.
    r += static_cast<char>(ch.unit.size()) + Padded(ch.unit, 15);
    r += static_cast<char>(ch.name.size()) + Padded(ch.name, 31);
    s += r + samples;
  }
  // An end record is a header of zeros, so its length field is 0 as well.
  if (endRecord) s += std::string(112, '\0');
  return s;
}

double ExpectedDcf(const DcfChannel& c, int channel, std::int64_t i, const RawFn& raw) {
  const double v = raw(channel, i);
  // Amplification and offset are written for every type but enter the expected value only for
  // 16-bit samples.
  if (c.type == 5) return v;
  if (c.type == 4) return static_cast<double>(static_cast<float>(v));
  return static_cast<double>(static_cast<std::int16_t>(Word(v))) * c.ampli + c.offset;
}

}  // namespace vendorfmt
