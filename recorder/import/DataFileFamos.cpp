// imc FAMOS files (type 7, ".raw"): a sequence of keys, each "|", two letters, ",", a
// version, ",", a length L, "," and L bytes of comma-separated fields, up to the key "|CS"
// whose fields are followed by the data section. Each channel's samples lie one after the
// other at its offset in that section and are read with the linear organisation of the
// own format (ReadLinear).
//
// A key whose fields break the rules of the table below fails Open with the message
// "Error: " and the key's text; every count and offset is checked against the file.
#include <algorithm>
#include <array>
#include <cstring>

#include "DataFile.h"
#include "TextUtil.h"

namespace {

constexpr std::size_t kKeyBuffer = 36944;  // longest key taken in whole
constexpr int kGroups = 256;               // group names exist for indexes 0 to 255
constexpr std::size_t kHeadLimit = 40;     // "XX,version,length," is never longer

// The fields of one key: numbers and texts given as a length and that many characters.
class FamosFields {
public:
  FamosFields(const std::string& text, std::size_t start) : s_(text), p_(start) {}

  // The next field as a number; false when there is none.
  bool Number(double& v) {
    std::string f;
    if (!Field(f)) return false;
    v = AtofC(f);
    return true;
  }
  bool Integer(std::int64_t& v) {
    std::string f;
    if (!Field(f)) return false;
    const char* b = f.c_str();
    while (*b == ' ') ++b;
    char* end = nullptr;
    v = std::strtoll(b, &end, 10);
    return end != b;
  }
  bool Skip(int n = 1) {
    std::string f;
    for (int i = 0; i < n; ++i)
      if (!Field(f)) return false;
    return true;
  }
  // A length field followed by that many characters (which may hold commas).
  bool Text(std::string& out) {
    std::int64_t n = 0;
    if (!Integer(n) || n < 0 || static_cast<std::size_t>(n) > s_.size() - p_) return false;
    out = s_.substr(p_, static_cast<std::size_t>(n));
    p_ += static_cast<std::size_t>(n);
    if (p_ < s_.size() && s_[p_] == ',') ++p_;
    return true;
  }

private:
  bool Field(std::string& f) {
    if (p_ >= s_.size() || s_[p_] == ';') return false;
    std::size_t e = p_;
    while (e < s_.size() && s_[e] != ',' && s_[e] != ';') ++e;
    f = s_.substr(p_, e - p_);
    p_ = e < s_.size() && s_[e] == ',' ? e + 1 : e;
    return true;
  }

  const std::string& s_;
  std::size_t p_;
};

// Bytes of the file one at a time through a buffer.
class ByteSource {
public:
  ByteSource(std::function<std::int64_t(std::int64_t, void*, std::size_t)> read,
             std::int64_t length)
      : read_(std::move(read)), length_(length), buf_(65536) {}
  // -1 at the end of the file or on an error.
  int Get() {
    if (pos_ >= length_) return -1;
    if (pos_ < start_ || pos_ >= start_ + fill_) {
      const std::int64_t n = read_(pos_, buf_.data(), buf_.size());
      if (n <= 0) return -1;
      start_ = pos_;
      fill_ = n;
    }
    return buf_[static_cast<std::size_t>(pos_++ - start_)];
  }
  // Skips n bytes; false when the file ends first.
  bool Skip(std::int64_t n) {
    if (n > length_ - pos_) return false;
    pos_ += n;
    return true;
  }
  std::int64_t Position() const { return pos_; }

private:
  std::function<std::int64_t(std::int64_t, void*, std::size_t)> read_;
  std::int64_t length_;
  std::vector<std::uint8_t> buf_;
  std::int64_t start_ = 0, fill_ = 0, pos_ = 0;
};

// A key text for a message: binary bytes would make it unreadable and long.
std::string Shown(const std::string& key) {
  std::string s;
  for (char c : key.substr(0, 80)) s += static_cast<unsigned char>(c) < 0x20 ? '.' : c;
  if (key.size() > 80) s += "...";
  return s;
}

}  // namespace

bool CDataFile::OpenFamos() {
  ResetForeignState();
  m_Header.nSampleCode = scInt16;
  m_Fmt.nFileLength = GetLength();
  if (m_Fmt.nFileLength < 0) return Fail(GetErrorText());

  ByteSource in([this](std::int64_t at, void* p, std::size_t n) { return ReadAt(at, p, n); },
                m_Fmt.nFileLength);
  std::array<std::string, kGroups> groups;
  std::vector<int> bytesPerValue;  // per channel, from its "CP" key
  double dx = 0.0;
  int channel = -1;
  std::string key;

  auto error = [&]() { return FailShown("Error: " + Shown(key)); };

  // Uses a complete key; false (with the message) when it breaks the rules.
  auto use = [&](int version, std::size_t fieldsAt) -> bool {
    if (key.size() < 2 || key[0] != 'C') return true;
    FamosFields f(key, fieldsAt);
    const char kind = key[1];
    if (kind == 'B') {  // group: index, name
      if (version != 1) return true;
      std::int64_t index = 0;
      std::string name;
      if (!f.Integer(index) || !f.Text(name)) return error();
      if (index >= 0 && index < kGroups) groups[static_cast<std::size_t>(index)] = name + "_";
      return true;
    }
    if (kind == 'D') {  // the sample interval of what follows
      double v = 0.0;
      if (f.Number(v)) dx = v;
      return true;
    }
    if (kind != 'C' && kind != 'P' && kind != 'b' && kind != 'R' && kind != 'N') return true;
    if (version != 1) return error();
    if (kind == 'C') {  // next channel: component index, analog (1) or digital (2)
      std::int64_t component = 0, analog = 1;
      if (!f.Integer(component) || component != 1) return error();
      f.Integer(analog);
      if (channel + 1 >= kMaxChannels) return error();
      ++channel;
      bytesPerValue.push_back(0);
      CDataFileChannel& c = m_Channels[static_cast<std::size_t>(channel)];
      if (analog == 2) c.nSampleCode = scDigital;
      return true;
    }
    if (channel < 0) return error();  // a channel key before any "CC"
    CDataFileChannel& c = m_Channels[static_cast<std::size_t>(channel)];
    if (kind == 'P') {
      // buffer reference, bytes per value, number format, sign bits, mask, offset, direct
      // sequence number, index distance
      std::int64_t bytes = 0, format = 0, offset = 0, direct = 0, distance = 0;
      if (!f.Skip() || !f.Integer(bytes) || !f.Integer(format) || !f.Skip(2) ||
          !f.Integer(offset) || !f.Integer(direct) || !f.Integer(distance))
        return error();
      if (bytes != 2 && bytes != 4) return error();
      int code = 0;
      if (format == 4)
        code = scInt16;
      else if (format == 7)
        code = scReal;
      else if (format == 3)
        code = scUInt16;
      else
        return error();
      // The width must be the format's, or every sample after the first would be misread.
      if (CodeWidth(code) != bytes || offset != 0 || direct != 1 || distance != 0) return error();
      bytesPerValue[static_cast<std::size_t>(channel)] = static_cast<int>(bytes);
      if (c.nSampleCode != scDigital) c.nSampleCode = code;
      return true;
    }
    if (kind == 'b') {
      // buffer count, user info bytes, buffer reference, sample-key index, offset of the
      // buffer (a), buffer size, offset of the first sample in it (b), filled bytes (c)
      std::int64_t buffers = 0, a = 0, b = 0, filled = 0;
      if (!f.Integer(buffers) || buffers != 1 || !f.Skip(3) || !f.Integer(a) || !f.Skip() ||
          !f.Integer(b) || !f.Integer(filled))
        return error();
      const int width = bytesPerValue[static_cast<std::size_t>(channel)];
      if (width <= 0 || a < 0 || b < 0 || filled < 0 ||
          __builtin_add_overflow(a, b, &c.nDataOffset))
        return error();
      c.nFrames = filled / width;
      c.dSampleInterval = dx;
      return true;
    }
    if (kind == 'R') {  // transformation flag, factor, offset, calibration flag, unit
      double factor = 1.0, offset = 0.0;
      std::string unit;
      if (!f.Skip() || !f.Number(factor) || !f.Number(offset) || !f.Skip() || !f.Text(unit))
        return error();
      c.dAmplification = factor;
      c.dOffset = offset;
      c.strUnit = unit;
      return true;
    }
    // 'N': group index, two numbers, name
    std::int64_t group = 0;
    std::string name;
    if (!f.Integer(group) || !f.Skip(2) || !f.Text(name)) return error();
    c.strName =
        (group > 0 && group < kGroups ? groups[static_cast<std::size_t>(group)] : std::string()) +
        name;
    return true;
  };

  for (;;) {
    int b = in.Get();
    if (b < 0) return Fail("The FAMOS file ends before its data section (\"|CS\")");
    if (b != '|') continue;
    // "XX,version,length," and then length bytes.
    key.clear();
    int commas = 0;
    while (commas < 3) {
      b = in.Get();
      if (b < 0) return Fail("The FAMOS file ends before its data section (\"|CS\")");
      key += static_cast<char>(b);
      if (b == ',') ++commas;
      if (key.size() > kHeadLimit) return error();
    }
    const std::size_t c1 = key.find(','), c2 = key.find(',', c1 + 1);
    const int version = AtoiC(std::string_view(key).substr(c1 + 1));
    char* end = nullptr;
    const std::string lengthText = key.substr(c2 + 1);
    const long long length = std::strtoll(lengthText.c_str(), &end, 10);
    if (end == lengthText.c_str() || length < 0) return error();
    const std::size_t fieldsAt = key.size();

    if (key.compare(0, 2, "CS") == 0) {
      // The data section begins behind the fourth comma (after the section index).
      bool comma = false;
      for (long long i = 0; i < length && !comma && key.size() <= kHeadLimit; ++i) {
        b = in.Get();
        if (b < 0) return Fail("The FAMOS file ends inside its \"|CS\" key");
        key += static_cast<char>(b);
        comma = b == ',';
      }
      if (!comma) return error();
      const std::int64_t dataStart = in.Position();
      const int count = channel + 1;
      for (int i = 0; i < count; ++i) {
        CDataFileChannel& c = m_Channels[static_cast<std::size_t>(i)];
        if (c.dSampleInterval == 0.0) c.dSampleInterval = dx;
        if (__builtin_add_overflow(c.nDataOffset, dataStart, &c.nDataOffset))
          return Fail(FormatC("The data of channel %d lies beyond the end of the file", i + 1));
        c.nPosition = 0;
      }
      m_Header.nChannels = count;
      m_Header.dSampleInterval = dx;
      m_nDataStart = dataStart;
      return CheckLinearChannels();
    }

    const bool wanted = key[0] == 'C' && std::strchr("BDCPbRN", key[1]) != nullptr;
    if (!wanted) {
      if (!in.Skip(length)) return Fail("The FAMOS file ends before its data section (\"|CS\")");
      continue;
    }
    if (static_cast<unsigned long long>(length) > kKeyBuffer) return error();
    for (long long i = 0; i < length; ++i) {
      b = in.Get();
      if (b < 0) return Fail("The FAMOS file ends before its data section (\"|CS\")");
      key += static_cast<char>(b);
    }
    if (!use(version, fieldsAt)) return false;
  }
}
