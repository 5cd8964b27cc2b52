// The file, colour and font dialogs, with the filters and flags the system passes.
// Every one goes through the dialog hooks (MessageBox.h), so tests can answer them.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "Color.h"
#include "Gdi.h"

namespace fw {

class Wnd;
class Dc;

constexpr unsigned OFN_READONLY = 0x00000001;
constexpr unsigned OFN_OVERWRITEPROMPT = 0x00000002;
constexpr unsigned OFN_HIDEREADONLY = 0x00000004;
constexpr unsigned OFN_NOCHANGEDIR = 0x00000008;
constexpr unsigned OFN_ALLOWMULTISELECT = 0x00000200;
constexpr unsigned OFN_PATHMUSTEXIST = 0x00000800;
constexpr unsigned OFN_FILEMUSTEXIST = 0x00001000;
constexpr unsigned OFN_EXPLORER = 0x00080000;

class FileDialog {
public:
  // filter: "Name (*.x)|*.x|Other (*.y;*.z)|*.y;*.z||"; paths may be stored Windows paths.
  FileDialog(bool open, const std::string& defExt = {}, const std::string& fileName = {},
             unsigned flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
             const std::string& filter = {}, Wnd* parent = nullptr);
  void SetInitialDir(const std::string& dir) { initialDir_ = dir; }
  void SetTitle(const std::string& title) { title_ = title; }
  // IDOK or IDCANCEL.
  int DoModal();
  std::string GetPathName() const { return paths_.empty() ? std::string() : paths_.front(); }
  std::vector<std::string> GetPathNames() const { return paths_; }
  std::string GetFileName() const;   // name with extension
  std::string GetFileExt() const;    // without the dot
  std::string GetFileTitle() const;  // name without extension

  // The pairs (description, patterns) of a filter string.
  static std::vector<std::pair<std::string, std::string>> ParseFilter(const std::string& filter);

private:
  bool open_;
  std::string defExt_, fileName_, filter_, initialDir_, title_;
  unsigned flags_;
  Wnd* parent_;
  std::vector<std::string> paths_;
};

constexpr unsigned CC_RGBINIT = 0x1;
constexpr unsigned CC_FULLOPEN = 0x2;

class ColorDialog {
public:
  explicit ColorDialog(ColorRef init = 0, unsigned flags = CC_RGBINIT, Wnd* parent = nullptr);
  int DoModal();
  ColorRef GetColor() const { return color_; }

private:
  ColorRef color_;
  unsigned flags_;
  Wnd* parent_;
};

constexpr unsigned CF_SCREENFONTS = 0x1;
constexpr unsigned CF_PRINTERFONTS = 0x2;
constexpr unsigned CF_INITTOLOGFONTSTRUCT = 0x40;

class FontDialog {
public:
  explicit FontDialog(const LogFont* init = nullptr, unsigned flags = CF_SCREENFONTS,
                      Dc* printer = nullptr, Wnd* parent = nullptr);
  int DoModal();
  void GetCurrentFont(LogFont* lf) const { *lf = lf_; }
  const LogFont& GetLogFont() const { return lf_; }
  // Size in tenths of a point (screen resolution).
  int GetSize() const;

private:
  LogFont lf_;
  unsigned flags_;
  Wnd* parent_;
};

}  // namespace fw
