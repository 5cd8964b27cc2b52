/*
 * Creates small two-coloured JPEG files with libjpeg, then reads their headers, decodes them and
 * paints them through the picture functions. WriteJpeg puts each file into a temporary folder and
 * returns its path, and ExpectNear compares one decoded pixel with the colour that went in. The
 * damaged files are made by cutting or patching the bytes of a good one.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include <jpeglib.h>

#include "PaintPicture.h"
#include "TestWorld.h"

#include <QImage>
#include "Dc.h"

namespace {

// Writes a small JPEG: a left (or top) half in colour a and a right (or bottom) half in
// colour b (one value per component, in the file's colour space).
std::string WriteJpeg(const std::string& name, int w, int h, int components, J_COLOR_SPACE space,
                      const std::vector<int>& a, const std::vector<int>& b,
                      bool topBottom = false) {
  std::string path = qztest::MakeTempDir("jpg") + "/" + name;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  // The error manager has to be in place before jpeg_create_compress, which can already report
  // errors through it.
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  jpeg_stdio_dest(&c, f);
  c.image_width = static_cast<JDIMENSION>(w);
  c.image_height = static_cast<JDIMENSION>(h);
  c.input_components = components;
  c.in_color_space = space;
  // The defaults depend on the input colour space, so that must be set first, and the quality call
  // then changes tables set up here.
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 95, TRUE);
  jpeg_start_compress(&c, TRUE);
  std::vector<JSAMPLE> row(static_cast<size_t>(w * components));
  // jpeg_write_scanlines advances next_scanline, so the loop needs no counter of its own.
  while (c.next_scanline < c.image_height) {
    int y = static_cast<int>(c.next_scanline);
    for (int x = 0; x < w; ++x) {
      // Integer halves: with a width of 33, columns 0 to 15 get colour a and 16 to 32 colour b.
      bool first = topBottom ? y < h / 2 : x < w / 2;
      for (int k = 0; k < components; ++k)
        row[static_cast<size_t>(x * components + k)] = static_cast<JSAMPLE>(first ? a[k] : b[k]);
    }
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&c, &r, 1);
  }
  // Writes out the data still buffered, so it must come before the object is destroyed and the
  // file closed.
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  std::fclose(f);
  return path;
}

// JPEG is lossy even at quality 95, hence the tolerance of 12 a channel. The expected values are
// given in the order of the bytes in memory: blue, green, red.
void ExpectNear(const std::uint8_t* bgr, int b, int g, int r, const char* what) {
  EXPECT_NEAR(bgr[0], b, 12) << what;
  EXPECT_NEAR(bgr[1], g, 12) << what;
  EXPECT_NEAR(bgr[2], r, 12) << what;
}

}  // namespace

TEST(Picture, HeaderAndDecodeToPaddedBgrRows) {
  std::string path = WriteJpeg("rgb.jpg", 33, 10, 3, JCS_RGB, {255, 0, 0}, {0, 0, 255});
  int w = 0, h = 0, ch = 0;
  ASSERT_TRUE(ReadJpegHeader(path, &w, &h, &ch));
  EXPECT_EQ(w, 33);
  EXPECT_EQ(h, 10);
  EXPECT_EQ(ch, 3);
  EXPECT_EQ(GetPictureSize(path), std::make_pair(33, 10));

  JpegPicture pic;
  std::string reason;
  ASSERT_TRUE(DecodeJpegFile(path, pic, &reason)) << reason;
  EXPECT_EQ(pic.stride, 100);  // 99 bytes padded to 4
  ASSERT_EQ(pic.bits.size(), 1000u);
  // Row 5, column 2 starts at byte 5 * 100 + 6 = 506. Both samples lie well away from the colour
  // edge at column 16, where compression blurs.
  ExpectNear(&pic.bits[5 * 100 + 3 * 2], 0, 0, 255, "red on the left, stored blue-green-red");
  ExpectNear(&pic.bits[5 * 100 + 3 * 30], 255, 0, 0, "blue on the right");
}

TEST(Picture, GreyAndCmykAreConverted) {
  // One object takes both decodes, so the second must replace what the first left in it.
  JpegPicture pic;
  std::string reason;
  std::string grey = WriteJpeg("g.jpg", 16, 8, 1, JCS_GRAYSCALE, {40}, {200});
  ASSERT_TRUE(DecodeJpegFile(grey, pic, &reason)) << reason;
  ExpectNear(&pic.bits[2 * pic.stride + 3], 40, 40, 40, "grey left");
  ExpectNear(&pic.bits[2 * pic.stride + 3 * 12], 200, 200, 200, "grey right");

  // Full cyan on the left, no ink (white) on the right, stored inverted as in files with
  // an Adobe marker (which the writer adds to every CMYK picture).
  std::string cmyk =
      WriteJpeg("c.jpg", 16, 8, 4, JCS_CMYK, {0, 255, 255, 255}, {255, 255, 255, 255});
  ASSERT_TRUE(DecodeJpegFile(cmyk, pic, &reason)) << reason;
  // Cyan is white without red, which gives 255, 255, 0 in blue, green, red order.
  ExpectNear(&pic.bits[2 * pic.stride + 3], 255, 255, 0, "cyan");
  ExpectNear(&pic.bits[2 * pic.stride + 3 * 12], 255, 255, 255, "white");
}

TEST(Picture, DamagedFilesFailWithAReason) {
  std::string dir = qztest::MakeTempDir("bad");
  std::string good = WriteJpeg("ok.jpg", 64, 64, 3, JCS_RGB, {10, 20, 30}, {200, 100, 0});
  std::string bytes = qztest::ReadFile(good);

  struct Case {
    const char* what;
    std::string content;
  } cases[] = {
      {"empty file", ""},
      {"no JPEG at all", "\x89PNG\r\n\x1a\n not a jpeg"},
      {"header cut", bytes.substr(0, 20)},
  };
  // The 20 bytes of the cut header hold the start marker (2) and the JFIF segment (18), so the
  // picture's size is not reached. A failed decode must leave no pixels behind, and the size then
  // reads as 0 by 0.
  for (const Case& c : cases) {
    std::string path = dir + "/bad.jpg";
    ASSERT_TRUE(qztest::WriteFile(path, c.content));
    JpegPicture pic;
    std::string reason;
    EXPECT_FALSE(DecodeJpegFile(path, pic, &reason)) << c.what;
    EXPECT_FALSE(reason.empty()) << c.what;
    EXPECT_TRUE(pic.bits.empty()) << c.what;
    EXPECT_EQ(GetPictureSize(path), std::make_pair(0, 0)) << c.what;
  }
  JpegPicture pic;
  EXPECT_FALSE(DecodeJpegFile(dir + "/missing.jpg", pic));

  // A cut picture body decodes with the rest filled (the decoder's own warning), no crash.
  std::string cut = dir + "/cut.jpg";
  ASSERT_TRUE(qztest::WriteFile(cut, bytes.substr(0, bytes.size() / 2)));
  // The return value is not checked; the call just has to come back.
  DecodeJpegFile(cut, pic);

  // Sizes that would need gigabytes are refused before anything is allocated.
  std::string huge = bytes;
  // FF C0 starts the frame header: two bytes of marker, two of length, one of precision, then
  // height and width with the high byte first. That puts the height at offset 5 and the width at
  // 7, and 0xFDE8 is 65000.
  size_t sof = huge.find("\xFF\xC0");
  ASSERT_NE(sof, std::string::npos);
  huge[sof + 5] = '\xFD';  // height 65000
  huge[sof + 6] = '\xE8';
  huge[sof + 7] = '\xFD';  // width 65000
  huge[sof + 8] = '\xE8';
  std::string hugePath = dir + "/huge.jpg";
  ASSERT_TRUE(qztest::WriteFile(hugePath, huge));
  // Reading the size still works for such a file; it is the decoding that refuses, as 65000 *
  // 65000 * 3 bytes are about 12.7 GB.
  EXPECT_EQ(GetPictureSize(hugePath), std::make_pair(65000, 65000));
  std::string reason;
  EXPECT_FALSE(DecodeJpegFile(hugePath, pic, &reason));
  EXPECT_NE(reason.find("too large"), std::string::npos) << reason;
}

TEST(Picture, PaintStretchedAndUpright) {
  // Red on the top half, blue on the bottom.
  std::string path = WriteJpeg("p.jpg", 20, 20, 3, JCS_RGB, {255, 0, 0}, {0, 0, 255}, true);
  QImage image(40, 30, QImage::Format_RGB32);
  image.fill(Qt::white);
  {
    // The inner block ends the drawing context before the image's pixels are read.
    fw::Dc dc(&image);
    ASSERT_TRUE(PaintPictureFile(path, &dc, 0, 0, 40, 30));
    std::string reason;
    EXPECT_FALSE(PaintPictureFile("/no/such.jpg", &dc, 0, 0, 40, 30, &reason));
    EXPECT_FALSE(reason.empty());
  }
  // Rows 4 and 26 are far from the colour edge at row 15. An unpainted white spot has red and blue
  // at 255 and would fail the limits of 60, and an upside-down picture would swap the two colours.
  QColor top = image.pixelColor(20, 4), bottom = image.pixelColor(20, 26);
  EXPECT_GT(top.red(), 200);
  EXPECT_LT(top.blue(), 60);
  EXPECT_GT(bottom.blue(), 200);
  EXPECT_LT(bottom.red(), 60);
}
