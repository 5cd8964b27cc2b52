/*
 * Load keeps decoding behind two flags, loaded and damaged, and every Draw goes through it. Only
 * SetPath clears both, so a file rewritten under the same path keeps showing the picture already
 * decoded, and a damaged one is not tried again.
 */
#include "PictureFile.h"

#include <cstdio>

#include "Dc.h"
#include "Log.h"
#include "PaintPicture.h"
#include "Paths.h"

void CPictureFile::SetPath(const std::string& path) {
  if (path == m_strPath) return;
  m_strPath = path;
  m_bLoaded = m_bDamaged = false;
  m_strError.clear();
  m_Dib.Clear();
  m_Jpeg = JpegPicture();
}

bool CPictureFile::Load() {
  if (m_bLoaded) return true;
  if (m_bDamaged || m_strPath.empty()) return false;
  // A file that is not there (yet) is no fault: nothing is drawn.
  std::FILE* f = std::fopen(fw::NativePath(m_strPath).c_str(), "rb");
  if (!f) return false;
  m_bBmp = IsBmpName(m_strPath);
  ++m_nDecodes;
  bool ok;
  if (m_bBmp) {
    ok = m_Dib.Read(f);
    m_strError = ok ? std::string() : m_Dib.GetError();
    std::fclose(f);
  } else {
    // The decoder takes the path, not this handle; the open above only tells a missing file from a
    // damaged one.
    std::fclose(f);
    ok = DecodeJpegFile(m_strPath, m_Jpeg, &m_strError);
  }
  if (!ok) {
    m_bDamaged = true;
    if (m_strError.empty()) m_strError = "the picture cannot be read";
    fw::LogLine("display: the picture \"%s\" is not shown: %s", m_strPath.c_str(),
                m_strError.c_str());
    return false;
  }
  m_bLoaded = true;
  return true;
}

bool CPictureFile::Draw(fw::Dc* dc, const fw::Rect& r, int jpegStretchMode) {
  if (!dc || !Load()) return false;
  if (m_bBmp) return m_Dib.Draw(dc, r.left, r.top, r.Width(), r.Height());
  const int old = dc->SetStretchBltMode(jpegStretchMode);
  const bool ok = PaintPicture(m_Jpeg, dc, r.left, r.top, r.right, r.bottom);
  // The context is the caller's, so its former mode comes back even when painting failed.
  dc->SetStretchBltMode(old);
  return ok;
}
