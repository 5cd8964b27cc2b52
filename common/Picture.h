// JPEG pictures (module pictures, the navigator's background, the display's backgrounds
// and picture objects): header and decoding into a 24-bit BGR bitmap. Painting them is
// in common/ui (PaintPicture.h).
//
// A damaged or unsupported file is a false result with the reason, never the end of the
// program: the decoder's errors come back to us instead of exiting.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// Pictures larger than this many bytes of bitmap are refused before anything is
// allocated for them.
constexpr std::size_t kMaxPictureBytes = 256u << 20;

struct JpegPicture {
  int width = 0;
  int height = 0;
  int stride = 0;  // bytes per row: width x 3 rounded up to a multiple of 4
  // Rows top-down, each pixel blue, green, red.
  std::vector<std::uint8_t> bits;
};

// Width, height and colour channels from the file's header; false with the reason.
bool ReadJpegHeader(const std::string& path, int* width, int* height, int* channels,
                    std::string* reason = nullptr);
// Decodes the whole picture. Grey, YCbCr, RGB and CMYK/YCCK pictures are converted to
// BGR; anything else is refused with the reason.
bool DecodeJpegFile(const std::string& path, JpegPicture& picture, std::string* reason = nullptr);
// From the header; (0, 0) when it cannot be read.
std::pair<int, int> GetPictureSize(const std::string& path);
