/*
 * Loads an uncompressed bitmap file into a header, a colour table and a pixel block, and stretches
 * it onto a drawing context. Read works on local copies and checks each size before it allocates
 * or copies by it; the members are filled only after the last read has succeeded. Every refusal
 * goes through Fail, which empties the bitmap and records the reason. Draw relies on this: pixels
 * that are present belong to a checked header.
 */
#include "Dib.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "Paths.h"
#include "Picture.h"

namespace {

constexpr std::uint16_t kMagic = 0x4D42;  // "BM"
constexpr std::uint32_t kFileHeaderSize = 14;
constexpr std::uint32_t kInfoHeaderSize = 40;
// What a bitmap can be drawn at (the drawing context refuses larger ones).
constexpr std::int32_t kMaxSide = 32767;

// Assembles a little-endian value byte by byte, so neither the alignment of p nor the byte order
// of the machine matters.
std::uint32_t U32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

bool ReadAll(std::FILE* f, void* to, std::size_t n) { return std::fread(to, 1, n, f) == n; }

}  // namespace

bool IsBmpName(const std::string& name) {
  // Starting at 1 means a bare ".bmp" does not count, while the extension may stand anywhere
  // later: "a.bmp.old" matches.
  for (std::size_t i = 1; i + 4 <= name.size(); ++i) {
    std::string part = name.substr(i, 4);
    std::transform(part.begin(), part.end(), part.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (part == ".bmp") return true;
  }
  return false;
}

void CDib::Clear() {
  m_Header = fw::BitmapInfoHeader();
  m_Colors.clear();
  m_Colors.shrink_to_fit();
  m_Bits.clear();
  m_Bits.shrink_to_fit();
}

// Returns false so that a caller can refuse and leave in one statement.
bool CDib::Fail(const char* text) {
  Clear();
  m_strError = text;
  return false;
}

bool CDib::ReadFile(const std::string& path) {
  std::FILE* f = std::fopen(fw::NativePath(path).c_str(), "rb");
  if (!f) return Fail(kReadError);
  const bool ok = Read(f);
  std::fclose(f);
  return ok;
}

bool CDib::Read(std::FILE* f) {
  Clear();
  m_strError.clear();
  if (!f || std::fseek(f, 0, SEEK_END) != 0) return Fail(kReadError);
  const long end = std::ftell(f);
  if (end < 0 || std::fseek(f, 0, SEEK_SET) != 0) return Fail(kReadError);
  const std::uint64_t fileSize = static_cast<std::uint64_t>(end);

  std::uint8_t fh[kFileHeaderSize];
  if (!ReadAll(f, fh, sizeof fh)) return Fail(kReadError);
  if ((fh[0] | fh[1] << 8) != kMagic) return Fail(kInvalid);
  // The pixels lie behind both headers and inside the file.
  const std::uint32_t offBits = U32(fh + 10);
  // The lower bound of 54 leaves at least 40 bytes for info below, enough for the information
  // header; the upper bound keeps fileSize - offBits from wrapping.
  if (offBits < kFileHeaderSize + kInfoHeaderSize || offBits > fileSize) return Fail(kInvalid);

  // The information header and the colour table: everything up to the pixels.
  std::vector<std::uint8_t> info(offBits - kFileHeaderSize);
  if (!ReadAll(f, info.data(), info.size())) return Fail(kReadError);
  fw::BitmapInfoHeader h;
  std::memcpy(&h, info.data(), sizeof h);
  // Later header versions are longer; the colour table follows the header, whatever its size.
  if (h.biSize < kInfoHeaderSize || h.biSize > info.size()) return Fail(kInvalid);
  // A negative height, which marks rows stored from the top down, is refused too.
  if (h.biWidth <= 0 || h.biHeight <= 0 || h.biWidth > kMaxSide || h.biHeight > kMaxSide)
    return Fail(kInvalid);
  if (h.biPlanes != 1 || h.biCompression != fw::BI_RGB) return Fail(kInvalid);
  const int bits = h.biBitCount;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
    return Fail(kInvalid);
  // Rows are padded to whole 4-byte units: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 = 4
  // units, so 16 bytes.
  const std::uint64_t stride = (static_cast<std::uint64_t>(bits) * h.biWidth + 31) / 32 * 4;
  const std::uint64_t needed = stride * static_cast<std::uint64_t>(h.biHeight);
  // As the drawing makes a picture of 4 bytes a pixel: the JPEG decoder's limit.
  if (static_cast<std::uint64_t>(h.biWidth) * static_cast<std::uint64_t>(h.biHeight) * 4 >
      kMaxPictureBytes)
    return Fail(kInvalid);
  // A stated size smaller than the rows would leave the drawing short of pixels.
  const std::uint64_t imageSize = h.biSizeImage != 0 ? h.biSizeImage : needed;
  if (imageSize < needed || imageSize > fileSize - offBits) return Fail(kInvalid);

  std::uint32_t entries = h.biClrUsed;
  // A count of zero means the full table for the depth; above 8 bits the pixels hold their colours
  // directly and need none.
  if (entries == 0) entries = bits == 1 ? 2 : bits == 4 ? 16 : bits == 8 ? 256 : 0;
  // Cannot wrap, since biSize was checked against info.size() above.
  const std::uint64_t tableEntries = (info.size() - h.biSize) / sizeof(fw::RgbQuad);
  if (entries > tableEntries) return Fail(kInvalid);
  if (bits <= 8 && entries == 0) return Fail(kInvalid);

  std::vector<fw::RgbQuad> colors(entries);
  if (entries) std::memcpy(colors.data(), info.data() + h.biSize, entries * sizeof(fw::RgbQuad));
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(imageSize));
  // No seek is needed: the file header and info together took exactly offBits bytes, so the stream
  // stands at the first pixel.
  if (!ReadAll(f, pixels.data(), pixels.size())) return Fail(kReadError);

  // The kept header describes what is in memory: the plain 40-byte form without later extensions,
  // and the real size and colour count where the file may have stated zero.
  h.biSize = kInfoHeaderSize;
  h.biSizeImage = static_cast<std::uint32_t>(imageSize);
  h.biClrUsed = entries;
  m_Header = h;
  m_Colors = std::move(colors);
  m_Bits = std::move(pixels);
  return true;
}

bool CDib::Draw(fw::Dc* dc, int x, int y, int width, int height) const {
  if (IsEmpty() || !dc) return false;
  const int old = dc->SetStretchBltMode(fw::HALFTONE);
  const int rows = dc->StretchDIBits(x, y, width, height, 0, 0, m_Header.biWidth, m_Header.biHeight,
                                     m_Bits.data(), m_Bits.size(), &m_Header, GetColors(),
                                     GetColorCount(), fw::DIB_RGB_COLORS, fw::SRCCOPY);
  dc->SetStretchBltMode(old);
  return rows > 0;
}
