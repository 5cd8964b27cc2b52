// CPictureFile: a picture file that is drawn stretched again and again (the combined
// page's background, a picture object). It is read once when its path changes, a ".bmp"
// name through CDib and any other through the JPEG decoder (with its error handling and
// size limit), and kept decoded. A file that cannot be opened draws nothing and is tried
// again at the next draw (it may come); a damaged one draws nothing and is reported once
// (the log) until the path changes.
#pragma once

#include <string>

#include "Dib.h"
#include "Geometry.h"
#include "Picture.h"

namespace fw {
class Dc;
}

class CPictureFile {
public:
  // A new path (stored or native); the picture is read at the next Load or Draw.
  void SetPath(const std::string& path);
  const std::string& GetPath() const { return m_strPath; }
  // Reads the picture now when it was not read yet. False when there is none to draw:
  // no path, a file that does not open (GetError() empty) or a damaged one (its reason).
  bool Load();
  // Draws the picture stretched into the rectangle; false when there is nothing to draw.
  // A bitmap is drawn with smooth scaling, a JPEG picture with the stretch mode given.
  bool Draw(fw::Dc* dc, const fw::Rect& rect, int jpegStretchMode);
  bool IsDamaged() const { return m_bDamaged; }
  const std::string& GetError() const { return m_strError; }
  // How many times the file was decoded (once per path, when it is readable).
  int GetDecodeCount() const { return m_nDecodes; }

private:
  std::string m_strPath;
  bool m_bLoaded = false;
  bool m_bDamaged = false;
  bool m_bBmp = false;
  CDib m_Dib;
  JpegPicture m_Jpeg;
  std::string m_strError;
  int m_nDecodes = 0;
};
