// CDib and the picture files of the display: bitmaps of every pixel depth read and drawn,
// each damaged header refused, and pictures decoded once however often they are drawn.
#include <gtest/gtest.h>

#include <QImage>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Dc.h"
#include "Dib.h"
#include "PictureFile.h"
#include "TestWorld.h"

namespace {

// Low byte first, the order a bitmap file uses, whatever the byte order of the machine. The string
// is not grown: at + 1 must already lie inside it.
void Put16(std::string& s, std::size_t at, std::uint16_t v) {
  s[at] = static_cast<char>(v & 0xFF);
  s[at + 1] = static_cast<char>(v >> 8);
}
// As Put16 with four bytes: 1000 (0x3E8) becomes E8 03 00 00. The damage cases also use it to
// overwrite single header fields of a finished file.
void Put32(std::string& s, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + static_cast<std::size_t>(i)] = static_cast<char>(v >> (8 * i));
}

using Rgb = std::uint32_t;  // 0xRRGGBB

// A bitmap file of w x h pixels: pixel(x, y) gives each pixel's colour (y from the top);
// for 1, 4 and 8 bits the palette is given and pixel gives indices.
struct BmpLayout {
  int bits = 24;
  int w = 4, h = 2;
  std::vector<Rgb> palette;       // the colour table as written
  std::uint32_t clrUsed = 0;      // biClrUsed as written
  std::uint32_t headerSize = 40;  // biSize (longer for later header versions)
  bool writeSizeImage = false;
  std::function<std::uint32_t(int x, int y)> pixel;
};

// Builds the file in memory: 14 bytes of file header, the info header, the colour table, then the
// rows. The string starts zero-filled, so fields not written here, such as the compression at
// offset 30, read as 0. b.pixel must be set, since calling an empty std::function throws.
std::string MakeBmp(const BmpLayout& b) {
  // Rows are padded to a multiple of four bytes. Three pixels of 24 bits are 72 bits: (72 + 31) /
  // 32 = 3, times 4 gives 12 bytes a row instead of 9.
  const int stride = (b.bits * b.w + 31) / 32 * 4;
  const std::size_t tableAt = 14 + b.headerSize;
  // The table has four bytes an entry and the pixels follow it directly. With a 40-byte header and
  // eight colours that is 14 + 40 + 32 = 86; a 108-byte header moves them to 154.
  const std::size_t offBits = tableAt + b.palette.size() * 4;
  std::string s(offBits + static_cast<std::size_t>(stride * b.h), '\0');
  s[0] = 'B';
  s[1] = 'M';
  Put32(s, 2, static_cast<std::uint32_t>(s.size()));
  Put32(s, 10, static_cast<std::uint32_t>(offBits));
  Put32(s, 14, b.headerSize);
  Put32(s, 18, static_cast<std::uint32_t>(b.w));
  Put32(s, 22, static_cast<std::uint32_t>(b.h));
  Put16(s, 26, 1);
  Put16(s, 28, static_cast<std::uint16_t>(b.bits));
  // Zero is allowed for an uncompressed bitmap and makes the reader work the size out from width,
  // height and depth.
  Put32(s, 34, b.writeSizeImage ? static_cast<std::uint32_t>(stride * b.h) : 0);
  Put32(s, 46, b.clrUsed);
  // Entries are stored blue, green, red and a fourth byte that stays zero, so the 0xRRGGBB value
  // is taken apart from its low end.
  for (std::size_t i = 0; i < b.palette.size(); ++i) {
    const Rgb c = b.palette[i];
    s[tableAt + 4 * i] = static_cast<char>(c & 0xFF);
    s[tableAt + 4 * i + 1] = static_cast<char>((c >> 8) & 0xFF);
    s[tableAt + 4 * i + 2] = static_cast<char>((c >> 16) & 0xFF);
  }
  for (int y = 0; y < b.h; ++y) {
    // Rows are stored bottom-up.
    const std::size_t row = offBits + static_cast<std::size_t>(stride * (b.h - 1 - y));
    for (int x = 0; x < b.w; ++x) {
      const std::uint32_t v = b.pixel(x, y);
      switch (b.bits) {
        // The leftmost pixel is the highest bit, so x = 0 goes to bit 7 and x = 3 to bit 4.
        // Several pixels share a byte, hence the OR into what is already there; it relies on the
        // bytes having started at zero.
        case 1: s[row + x / 8] = static_cast<char>(s[row + x / 8] | (v & 1) << (7 - x % 8)); break;
        case 4:
          // Two pixels a byte: even x takes the high four bits, odd x the low four.
          s[row + x / 2] = static_cast<char>(s[row + x / 2] | (v & 15) << (x % 2 ? 0 : 4));
          break;
        case 8: s[row + x] = static_cast<char>(v); break;
        case 24:
        case 32: {
          // Pixel 2 starts 6 bytes into the row at 24 bits and 8 bytes at 32. The fourth byte of a
          // 32-bit pixel stays zero.
          const std::size_t at = row + static_cast<std::size_t>(x * b.bits / 8);
          s[at] = static_cast<char>(v & 0xFF);
          s[at + 1] = static_cast<char>((v >> 8) & 0xFF);
          s[at + 2] = static_cast<char>((v >> 16) & 0xFF);
          break;
        }
      }
    }
  }
  return s;
}

// A failed write is recorded as a test failure, but the path is still returned and the caller goes
// on to its own checks.
std::string Save(const std::string& name, const std::string& bytes) {
  const std::string path = qztest::MakeTempDir("dib") + "/" + name;
  EXPECT_TRUE(qztest::WriteFile(path, bytes));
  return path;
}

// QImage::pixel also returns the alpha byte, which is 0xFF for an RGB32 image. It is masked off so
// that the result can be compared with plain 0xRRGGBB values.
Rgb At(const QImage& img, int x, int y) { return img.pixel(x, y) & 0xFFFFFF; }

// Each component within tolerance of the other's.
bool Near(Rgb a, Rgb b, int tolerance) {
  // The components are made signed before they are subtracted; an unsigned difference would wrap
  // round when b's is the larger. The limit itself still counts as near: with tolerance 40, 0x80
  // and 0xA8 match.
  for (int shift : {0, 8, 16})
    if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) >
        tolerance)
      return false;
  return true;
}

// Eight different colours, one for each pixel of a 4 x 2 bitmap, so a swapped, mirrored or shifted
// pixel shows up. None is black, the colour the target images are filled with before drawing.
const std::vector<Rgb> kColors = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00,
                                  0x00FFFF, 0xFF00FF, 0x808080, 0x102030};

}  // namespace

// Each case is written to a file, read by CDib and drawn twice, at its own size and ten times
// larger. The depths from 4 bits up share one colour pattern, so their results must agree however
// the pixels are stored.
TEST(Dib, EveryDepthDrawsItsPixelsOneToOneAndStretched) {
  struct Case {
    const char* what;
    BmpLayout layout;
    int colorCount;  // entries the bitmap takes
  };
  // Numbers the pixels 0 to 7 row by row, so (2, 1) gives 2 + 4 = 6. The direct variant looks the
  // same number up in kColors and returns the colour itself.
  const auto indexed = [](int x, int y) { return static_cast<std::uint32_t>((x + 4 * y) % 8); };
  const auto direct = [](int x, int y) {
    return kColors[static_cast<std::size_t>((x + 4 * y) % 8)];
  };
  // The eight colours keep their indices at the front and the other 248 entries are black, so an
  // index read wrongly from further up the table draws black.
  std::vector<Rgb> full256(256, 0x000000);
  for (std::size_t i = 0; i < kColors.size(); ++i) full256[i] = kColors[i];
  std::vector<Case> cases;
  {
    BmpLayout b;  // two colours: alternate them
    b.bits = 1;
    b.palette = {0xFF0000, 0x0000FF};
    b.pixel = [](int x, int y) { return static_cast<std::uint32_t>((x + y) % 2); };
    cases.push_back({"1 bit, full table", b, 2});
  }
  {
    BmpLayout b;
    b.bits = 4;
    b.palette = kColors;  // 8 of 16: biClrUsed says so
    b.clrUsed = 8;
    b.pixel = indexed;
    cases.push_back({"4 bits, eight colours used", b, 8});
  }
  {
    BmpLayout b;
    b.bits = 8;
    b.palette = full256;  // biClrUsed 0: all 256 entries
    b.pixel = indexed;
    cases.push_back({"8 bits, 256 entries", b, 256});
  }
  {
    BmpLayout b;
    b.bits = 8;
    b.palette = kColors;
    b.clrUsed = 8;
    b.headerSize = 108;  // a later header: the table follows it
    b.pixel = indexed;
    cases.push_back({"8 bits behind a 108-byte header", b, 8});
  }
  {
    BmpLayout b;
    b.bits = 24;
    b.pixel = direct;
    cases.push_back({"24 bits", b, 0});
  }
  {
    BmpLayout b;
    b.bits = 24;
    // The two entries push the pixels from offset 54 to 62. A reader that assumed they follow the
    // header would draw the table as pixels; the offset in the file header has to be used.
    b.palette = {0x111111, 0x222222};  // a table a true-colour bitmap may carry: unused
    b.clrUsed = 2;
    b.writeSizeImage = true;
    b.pixel = direct;
    cases.push_back({"24 bits with a table and its image size", b, 2});
  }
  {
    BmpLayout b;
    b.bits = 32;
    b.pixel = direct;
    cases.push_back({"32 bits", b, 0});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = Save("p.bmp", MakeBmp(c.layout));
    // A new CDib for each case, so nothing read before can make a later case pass.
    CDib dib;
    ASSERT_TRUE(dib.ReadFile(path)) << dib.GetError();
    EXPECT_EQ(dib.GetWidth(), 4);
    EXPECT_EQ(dib.GetHeight(), 2);
    EXPECT_EQ(dib.GetColorCount(), c.colorCount);
    // Up to 8 bits the layout's pixel function gives an index and the colour comes from the
    // palette; above that the value is the colour already.
    const auto expected = [&](int x, int y) {
      const std::uint32_t v = c.layout.pixel(x, y);
      return c.layout.bits <= 8 ? c.layout.palette[v] : v;
    };
    QImage one(4, 2, QImage::Format_RGB32);
    one.fill(Qt::black);
    {
      // The inner scope destroys the Dc before the image's pixels are read back.
      fw::Dc dc(&one);
      ASSERT_TRUE(dib.Draw(&dc, 0, 0, 4, 2));
    }
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 4; ++x) EXPECT_EQ(At(one, x, y), expected(x, y)) << x << "," << y;
    // Stretched ten times, smoothly: the middle of every block keeps about its pixel's
    // colour, and where two blocks meet the colours are blended.
    QImage big(40, 20, QImage::Format_RGB32);
    big.fill(Qt::black);
    {
      fw::Dc dc(&big);
      ASSERT_TRUE(dib.Draw(&dc, 0, 0, 40, 20));
    }
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 4; ++x)
        EXPECT_TRUE(Near(At(big, 10 * x + 5, 10 * y + 5), expected(x, y), 40))
            << x << "," << y << ": " << std::hex << At(big, 10 * x + 5, 10 * y + 5);
    // Column 10 is the first of the second block. Plain pixel repetition would give exactly the
    // colour of pixel (1, 0) there, so this check fails unless the stretch blends. An even mix of
    // red and green is about 128 away from both in two components, well over the 40 allowed.
    const Rgb seam = At(big, 10, 5);
    EXPECT_FALSE(Near(seam, expected(0, 0), 40) || Near(seam, expected(1, 0), 40))
        << std::hex << seam;
  }
}

// The size field is left at 0, so the 24 has to come from the padded rows; counting 3 x 3 bytes a
// row would give 18.
TEST(Dib, ThreeByTwoWithoutImageSizeTakesPaddedRows) {
  BmpLayout b;
  b.w = 3;
  b.pixel = [](int, int) { return 0x123456u; };
  CDib dib;
  ASSERT_TRUE(dib.ReadFile(Save("small.bmp", MakeBmp(b))));
  EXPECT_EQ(dib.GetImageSize(), 24u);  // 12 bytes a row, two rows
  EXPECT_EQ(dib.GetColorCount(), 0);
}

// Starts each time from the same good file and changes one thing, so a refusal can be put down to
// that change alone. After it the bitmap must be empty and Draw must report failure.
TEST(Dib, EveryDamagedHeaderIsRefused) {
  BmpLayout b;
  b.bits = 8;
  b.palette = kColors;
  b.clrUsed = 8;
  b.pixel = [](int x, int) { return static_cast<std::uint32_t>(x); };
  const std::string good = MakeBmp(b);  // offBits 14 + 40 + 32 = 86, 8 bytes of pixels
  struct Case {
    const char* what;
    std::function<void(std::string&)> damage;
    const char* error;
  };
  // The values sit close to the limits of the 94-byte file. Pixels at 53 start one byte before the
  // headers end at 54. Nine colours need 54 + 36 = 90 bytes and an 80-byte header ends at 94, both
  // past the pixels at 86. An image size of 4 is one row of the two. Cutting at 70 ends the file
  // between 54 and 86, inside the table.
  const std::vector<Case> cases = {
      {"a GIF picture", [](std::string& s) { s.replace(0, 6, "GIF89a"); }, CDib::kInvalid},
      {"shorter than the file header", [](std::string& s) { s.resize(10); }, CDib::kReadError},
      {"pixels inside the headers", [](std::string& s) { Put32(s, 10, 53); }, CDib::kInvalid},
      {"pixels beyond the file", [](std::string& s) { Put32(s, 10, 1000); }, CDib::kInvalid},
      {"negative height", [](std::string& s) { Put32(s, 22, static_cast<std::uint32_t>(-2)); },
       CDib::kInvalid},
      {"no width", [](std::string& s) { Put32(s, 18, 0); }, CDib::kInvalid},
      {"too wide to draw", [](std::string& s) { Put32(s, 18, 40000); }, CDib::kInvalid},
      {"image size beyond the file", [](std::string& s) { Put32(s, 34, 100000); }, CDib::kInvalid},
      {"image size short of the rows", [](std::string& s) { Put32(s, 34, 4); }, CDib::kInvalid},
      {"more colours than the table holds", [](std::string& s) { Put32(s, 46, 9); },
       CDib::kInvalid},
      {"a short header version", [](std::string& s) { Put32(s, 14, 12); }, CDib::kInvalid},
      {"a header longer than the space before the pixels", [](std::string& s) { Put32(s, 14, 80); },
       CDib::kInvalid},
      {"seven bits a pixel", [](std::string& s) { Put16(s, 28, 7); }, CDib::kInvalid},
      {"compressed", [](std::string& s) { Put32(s, 30, 1); }, CDib::kInvalid},
      {"two planes", [](std::string& s) { Put16(s, 26, 2); }, CDib::kInvalid},
      {"rows cut off", [](std::string& s) { s.resize(s.size() - 3); }, CDib::kInvalid},
      {"ends inside the colour table", [](std::string& s) { s.resize(70); }, CDib::kInvalid},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh copy, so the damages do not add up from case to case.
    std::string bytes = good;
    c.damage(bytes);
    CDib dib;
    EXPECT_FALSE(dib.ReadFile(Save("bad.bmp", bytes)));
    EXPECT_EQ(dib.GetError(), c.error);
    EXPECT_TRUE(dib.IsEmpty());
    // The image is declared before the Dc that draws on it and is therefore destroyed after it.
    QImage img(4, 4, QImage::Format_RGB32);
    fw::Dc dc(&img);
    EXPECT_FALSE(dib.Draw(&dc, 0, 0, 4, 4));
  }
  CDib dib;
  EXPECT_FALSE(dib.ReadFile(qztest::MakeTempDir("dib") + "/missing.bmp"));
}

// The second file has the right signature but ends after four bytes. The same CDib reads both, so
// pixels kept from the first would leave it not empty.
TEST(Dib, ABadReadEmptiesAGoodBitmap) {
  BmpLayout b;
  b.pixel = [](int, int) { return 0xFF0000u; };
  CDib dib;
  ASSERT_TRUE(dib.ReadFile(Save("good.bmp", MakeBmp(b))));
  EXPECT_FALSE(dib.ReadFile(Save("bad.bmp", "BMxx")));
  EXPECT_TRUE(dib.IsEmpty());
}

// One CPictureFile goes through three paths in turn. Its decode count runs on across SetPath, so
// the expected values are totals: 1 after the good picture, 2 after the damaged one.
TEST(PictureFile, DecodedOnceDamagedReportedOnceMissingDrawsNothing) {
  const std::string dir = qztest::MakeTempDir("pictures");
  QImage red(16, 8, QImage::Format_RGB32);
  red.fill(QColor(255, 0, 0));
  const std::string jpg = dir + "/Plan.JPG";  // the case of the name is kept
  ASSERT_TRUE(red.save(QString::fromStdString(jpg), "JPEG", 100));
  QImage img(32, 16, QImage::Format_RGB32);
  CPictureFile picture;
  picture.SetPath(jpg);
  // The image is blackened before each draw, so the colour checked after the loop comes from the
  // fifth draw and proves that the kept picture still draws, not just that the first one did.
  for (int i = 0; i < 5; ++i) {
    img.fill(Qt::black);
    fw::Dc dc(&img);
    ASSERT_TRUE(picture.Draw(&dc, fw::Rect(0, 0, 32, 16), fw::COLORONCOLOR));
  }
  EXPECT_EQ(picture.GetDecodeCount(), 1);
  // Checked against bounds and not for equality, because JPEG does not keep colours exactly.
  const Rgb c = At(img, 16, 8);
  EXPECT_GT(qRed(c), 240);
  EXPECT_LT(qGreen(c), 16);

  // A damaged file: decoded once, never again until the path changes.
  const std::string bad = Save("Broken.jpg", "\xFF\xD8\xFF\xE0 not a picture");
  // The new path must drop the good picture: if the red one were kept, the draws below would
  // succeed.
  picture.SetPath(bad);
  for (int i = 0; i < 3; ++i) {
    fw::Dc dc(&img);
    EXPECT_FALSE(picture.Draw(&dc, fw::Rect(0, 0, 32, 16), fw::HALFTONE));
  }
  EXPECT_TRUE(picture.IsDamaged());
  EXPECT_FALSE(picture.GetError().empty());
  EXPECT_EQ(picture.GetDecodeCount(), 2);

  // A missing file is no fault and is looked for again: once there, it is drawn.
  const std::string later = dir + "/later.bmp";
  picture.SetPath(later);
  {
    fw::Dc dc(&img);
    EXPECT_FALSE(picture.Draw(&dc, fw::Rect(0, 0, 32, 16), fw::HALFTONE));
  }
  EXPECT_FALSE(picture.IsDamaged());
  EXPECT_TRUE(picture.GetError().empty());
  BmpLayout b;
  b.pixel = [](int, int) { return 0x0000FFu; };
  // The file appears while the path stays set. SetPath is not called again, so the next draw has
  // to look for the file by itself.
  ASSERT_TRUE(qztest::WriteFile(later, MakeBmp(b)));
  // Earlier draws left red in the image; after this the blue below can come only from the new
  // file.
  img.fill(Qt::black);
  {
    fw::Dc dc(&img);
    EXPECT_TRUE(picture.Draw(&dc, fw::Rect(0, 0, 32, 16), fw::HALFTONE));
  }
  // An exact comparison works here: the bitmap is stored without loss and has a single colour, so
  // smoothing changes nothing.
  EXPECT_EQ(At(img, 16, 8), 0x0000FFu);
}
