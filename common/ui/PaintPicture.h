// Painting JPEG pictures (common/Picture.h) stretched into a rectangle, upright.
#pragma once

#include <string>

#include "Picture.h"

namespace fw {
class Dc;
}

// Paints a decoded picture stretched into the rectangle. False, drawing nothing, for an
// empty picture or a context that cannot draw.
bool PaintPicture(const JpegPicture& picture, fw::Dc* dc, int left, int top, int right, int bottom);
// Decodes the file and paints it. False, drawing nothing, when the file cannot be read or
// decoded (with the reason).
bool PaintPictureFile(const std::string& path, fw::Dc* dc, int left, int top, int right, int bottom,
                      std::string* reason = nullptr);
