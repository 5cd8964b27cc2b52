// qzrc: checks resource files (UTF-8 text, see docs/ui.md) and writes them as C++ tables
// of ResourceData.h with every text in Windows-1252.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "../ResourceData.h"

namespace qzrc {

struct TextPair {
  std::string de;  // cp1252
  std::string en;  // cp1252
  bool hasEn = false;
};

struct ControlDef {
  int id = 0;
  fw::res::Kind kind = fw::res::Kind::Static;
  TextPair text;
  int x = 0, y = 0, cx = 0, cy = 0;
  std::uint32_t style = 0;
  int line = 0;
};

struct DialogDef {
  int id = 0;
  TextPair caption;
  int x = 0, y = 0, cx = 0, cy = 0;
  std::uint32_t style = 0;
  int fontPoints = 8;
  std::string fontFace = "MS Shell Dlg";
  std::vector<ControlDef> controls;
};

struct MenuItemDef {
  int depth = 0;
  fw::res::MenuItemType type = fw::res::MenuItemType::Item;
  int id = 0;
  TextPair text;
  std::uint32_t flags = 0;
};

struct MenuDef {
  int id = 0;
  std::vector<MenuItemDef> items;
};

struct AccelDef {
  std::uint8_t flags = 0;
  std::uint16_t key = 0;
  int cmd = 0;
};

struct AccelTableDef {
  int id = 0;
  std::vector<AccelDef> entries;
};

struct BlobDef {
  int id = 0;
  fw::res::BlobKind kind = fw::res::BlobKind::Bitmap;
  std::vector<unsigned char> data;
  int hotX = 0, hotY = 0;
};

struct ToolbarDef {
  int id = 0;
  int buttonCx = 16, buttonCy = 15;
  int imageBlob = -1;
  std::vector<int> buttons;
};

// Everything read from the input files, checked.
struct Resources {
  std::vector<DialogDef> dialogs;
  std::map<int, TextPair> strings;
  std::vector<MenuDef> menus;
  std::vector<AccelTableDef> accels;
  std::vector<ToolbarDef> toolbars;
  std::vector<BlobDef> blobs;
};

class Compiler {
public:
  explicit Compiler(std::vector<std::string> includeDirs) : includeDirs_(std::move(includeDirs)) {}

  // Reads one resource file into the tables. False when it held errors (see Errors()).
  bool CompileFile(const std::string& path);
  // The C++ source of the tables; name identifies the module in messages.
  std::string GenerateSource(const std::string& name) const;

  const std::vector<std::string>& Errors() const { return errors_; }
  // Every file read so far (resource files, id headers, pictures), for the depfile.
  const std::set<std::string>& Dependencies() const { return deps_; }
  const Resources& Tables() const { return res_; }

private:
  struct Token;
  struct Line;
  bool ReadLines(const std::string& path, std::vector<Line>& lines);
  bool ParseFile(const std::string& path, const std::vector<Line>& lines);
  bool ReadIdHeader(const std::string& path, const std::string& from, int line);
  bool Resolve(const std::string& from, const std::string& name, std::string& out) const;
  bool ReadBinary(const std::string& path, std::vector<unsigned char>& data, std::string& why);

  void Error(const std::string& file, int line, const std::string& message);

  std::vector<std::string> includeDirs_;
  std::vector<std::string> errors_;
  std::set<std::string> deps_;
  std::map<std::string, long long> symbols_;
  Resources res_;

  friend class FileParser;
};

// Windows-1252 from UTF-8; false when the text is no valid UTF-8 or holds a character the
// code page lacks (bad gets a description).
bool Utf8ToCp1252Strict(const std::string& utf8, std::string& out, std::string& bad);

}  // namespace qzrc
