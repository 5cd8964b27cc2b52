// The drawing half of the picture helpers, on the drawing context.
#include "PaintPicture.h"

#include "Dc.h"

bool PaintPicture(const JpegPicture& picture, fw::Dc* dc, int left, int top, int right,
                  int bottom) {
  // StretchDIBits is not reached with an empty picture, so the sizes in the header below are
  // positive before the height is negated.
  if (dc == nullptr || picture.width <= 0 || picture.height <= 0) return false;
  fw::BitmapInfoHeader header;
  header.biWidth = picture.width;
  header.biHeight = -picture.height;  // rows top-down: the picture is shown upright
  // The bits are passed on unconverted, so they must already be laid out as 24-bit pixels in
  // top-down rows.
  header.biBitCount = 24;
  header.biSizeImage = static_cast<std::uint32_t>(picture.bits.size());
  const int rows = dc->StretchDIBits(left, top, right - left, bottom - top, 0, 0, picture.width,
                                     picture.height, picture.bits.data(), picture.bits.size(),
                                     &header, nullptr, 0, fw::DIB_RGB_COLORS, fw::SRCCOPY);
  return rows > 0;
}

bool PaintPictureFile(const std::string& path, fw::Dc* dc, int left, int top, int right, int bottom,
                      std::string* reason) {
  // Checked before decoding, so that no file is read in vain and the reason names the context
  // instead of the general drawing failure below.
  if (dc == nullptr) {
    if (reason) *reason = "no drawing context";
    return false;
  }
  JpegPicture picture;
  if (!DecodeJpegFile(path, picture, reason)) return false;
  if (!PaintPicture(picture, dc, left, top, right, bottom)) {
    if (reason) *reason = "the picture could not be drawn";
    return false;
  }
  return true;
}
