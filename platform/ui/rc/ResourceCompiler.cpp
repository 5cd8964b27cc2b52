#include "ResourceCompiler.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "../Keys.h"
#include "CodePage.h"

namespace qzrc {

using fw::res::BlobKind;
using fw::res::Kind;
using fw::res::MenuItemType;

// ---------------------------------------------------------------------------------------
// Code page

// The table is platform/base's (CodePage.h); the compiler adds the strictness: a text
// that is no valid UTF-8 or holds a character outside the code page is an error.

bool Utf8ToCp1252Strict(const std::string& utf8, std::string& out, std::string& bad) {
  out.clear();
  const auto* s = reinterpret_cast<const unsigned char*>(utf8.data());
  std::size_t n = utf8.size();
  for (std::size_t i = 0; i < n;) {
    char32_t c;
    int len;
    if (s[i] < 0x80) {
      c = s[i];
      len = 1;
    } else if ((s[i] & 0xE0) == 0xC0) {
      c = s[i] & 0x1F;
      len = 2;
    } else if ((s[i] & 0xF0) == 0xE0) {
      c = s[i] & 0x0F;
      len = 3;
    } else if ((s[i] & 0xF8) == 0xF0) {
      c = s[i] & 0x07;
      len = 4;
    } else {
      bad = "invalid UTF-8";
      return false;
    }
    if (i + len > n) {
      bad = "invalid UTF-8";
      return false;
    }
    for (int k = 1; k < len; ++k) {
      if ((s[i + k] & 0xC0) != 0x80) {
        bad = "invalid UTF-8";
        return false;
      }
      c = (c << 6) | (s[i + k] & 0x3F);
    }
    static const char32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < kMin[len] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
      bad = "invalid UTF-8";
      return false;
    }
    const std::string one =
        fw::Utf8ToCp1252(std::string_view(utf8).substr(i, static_cast<std::size_t>(len)), '\0');
    if (one.size() != 1 || (one[0] == '\0' && c != 0)) {
      char buf[64];
      std::snprintf(buf, sizeof buf, "character U+%04X is not in the Windows-1252 code page",
                    static_cast<unsigned>(c));
      bad = buf;
      return false;
    }
    out.push_back(one[0]);
    i += len;
  }
  return true;
}

// ---------------------------------------------------------------------------------------
// Lines and tokens

struct Compiler::Token {
  enum Type { Word, String, Pipe, Char } type = Word;
  std::string text;  // String, Char: cp1252; Word: as written
};

struct Compiler::Line {
  int number = 0;
  std::vector<Token> tokens;
};

namespace {

std::string FolderOf(const std::string& path) {
  auto slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

bool FileExists(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return static_cast<bool>(in);
}

bool ParseInteger(const std::string& w, long long& v) {
  if (w.empty()) return false;
  std::size_t i = 0;
  bool neg = false;
  if (w[0] == '-' || w[0] == '+') {
    neg = w[0] == '-';
    i = 1;
  }
  if (i >= w.size()) return false;
  int base = 10;
  if (w.size() > i + 1 && w[i] == '0' && (w[i + 1] == 'x' || w[i + 1] == 'X')) {
    base = 16;
    i += 2;
    if (i >= w.size()) return false;
  }
  long long r = 0;
  for (; i < w.size(); ++i) {
    char c = w[i];
    int d;
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f')
      d = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F')
      d = c - 'A' + 10;
    else if ((c == 'u' || c == 'U' || c == 'l' || c == 'L') && i > 0)
      break;  // C suffixes in id headers
    else
      return false;
    r = r * base + d;
    if (r > 0xFFFFFFFFLL) return false;
  }
  for (; i < w.size(); ++i) {
    char c = w[i];
    if (c != 'u' && c != 'U' && c != 'l' && c != 'L') return false;
  }
  v = neg ? -r : r;
  return true;
}

bool IsIdentifier(const std::string& w) {
  if (w.empty() || !(std::isalpha(static_cast<unsigned char>(w[0])) || w[0] == '_')) return false;
  for (char c : w)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return false;
  return true;
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

void Compiler::Error(const std::string& file, int line, const std::string& message) {
  errors_.push_back(file + ":" + std::to_string(line) + ": error: " + message);
}

bool Compiler::ReadLines(const std::string& path, std::vector<Line>& lines) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    errors_.push_back(path + ": error: cannot open the file");
    return false;
  }
  deps_.insert(path);
  std::string raw;
  int number = 0;
  bool ok = true;
  while (std::getline(in, raw)) {
    ++number;
    if (!raw.empty() && raw.back() == '\r') raw.pop_back();
    if (number == 1 && raw.compare(0, 3, "\xEF\xBB\xBF") == 0) raw.erase(0, 3);
    Line line;
    line.number = number;
    std::size_t i = 0;
    bool lineOk = true;
    while (i < raw.size() && lineOk) {
      char c = raw[i];
      if (c == ' ' || c == '\t') {
        ++i;
      } else if (c == '#') {
        break;
      } else if (c == '|') {
        line.tokens.push_back({Token::Pipe, "|"});
        ++i;
      } else if (c == '"') {
        std::string utf8;
        ++i;
        bool closed = false;
        while (i < raw.size()) {
          char d = raw[i++];
          if (d == '"') {
            closed = true;
            break;
          }
          if (d == '\\') {
            if (i >= raw.size()) break;
            char e = raw[i++];
            switch (e) {
              case 'n': utf8 += '\n'; break;
              case 'r': utf8 += '\r'; break;
              case 't': utf8 += '\t'; break;
              case '\\': utf8 += '\\'; break;
              case '"': utf8 += '"'; break;
              default:
                Error(path, number, std::string("unknown escape \\") + e + " in a text");
                lineOk = false;
            }
            if (!lineOk) break;
          } else {
            utf8 += d;
          }
        }
        if (!lineOk) break;
        if (!closed) {
          Error(path, number, "text without its closing quote");
          lineOk = false;
          break;
        }
        std::string cp, bad;
        if (!Utf8ToCp1252Strict(utf8, cp, bad)) {
          Error(path, number, bad + " in the text \"" + utf8 + "\"");
          lineOk = false;
          break;
        }
        line.tokens.push_back({Token::String, cp});
      } else if (c == '\'') {
        // A typed character of an accelerator: 'x', '\'' or '\\'.
        std::size_t end = raw.find('\'', i + 1);
        if (i + 2 < raw.size() && raw[i + 1] == '\\') end = raw.find('\'', i + 3);
        if (end == std::string::npos) {
          Error(path, number, "character without its closing quote");
          lineOk = false;
          break;
        }
        std::string utf8 = raw.substr(i + 1, end - i - 1);
        if (utf8 == "\\'" || utf8 == "\\\\") utf8 = utf8.substr(1);
        std::string cp, bad;
        if (!Utf8ToCp1252Strict(utf8, cp, bad) || cp.size() != 1) {
          Error(path, number, "'" + utf8 + "' is not one character of the code page");
          lineOk = false;
          break;
        }
        line.tokens.push_back({Token::Char, cp});
        i = end + 1;
      } else {
        std::size_t start = i;
        while (i < raw.size() && raw[i] != ' ' && raw[i] != '\t' && raw[i] != '"' &&
               raw[i] != '|' && raw[i] != '#')
          ++i;
        line.tokens.push_back({Token::Word, raw.substr(start, i - start)});
      }
    }
    if (!lineOk) {
      ok = false;
      continue;
    }
    if (!line.tokens.empty()) lines.push_back(std::move(line));
  }
  return ok;
}

bool Compiler::Resolve(const std::string& from, const std::string& name, std::string& out) const {
  if (!name.empty() && name[0] == '/') {
    out = name;
    return FileExists(out);
  }
  std::string candidate = FolderOf(from) + "/" + name;
  if (FileExists(candidate)) {
    out = candidate;
    return true;
  }
  for (const auto& dir : includeDirs_) {
    candidate = dir + "/" + name;
    if (FileExists(candidate)) {
      out = candidate;
      return true;
    }
  }
  return false;
}

// Id headers shared with the C++ code: "#define NAME value" and
// "[inline] constexpr int|unsigned NAME = value;" lines; everything else is passed over.
bool Compiler::ReadIdHeader(const std::string& path, const std::string& from, int fromLine) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    Error(from, fromLine, "cannot open the id header " + path);
    return false;
  }
  deps_.insert(path);
  std::string raw;
  int number = 0;
  bool ok = true;
  while (std::getline(in, raw)) {
    ++number;
    std::istringstream ls(raw);
    std::vector<std::string> w;
    std::string t;
    while (ls >> t) {
      if (t.compare(0, 2, "//") == 0) break;
      w.push_back(t);
    }
    std::string name;
    std::vector<std::string> expr;
    if (w.size() >= 3 && w[0] == "#define") {
      name = w[1];
      expr.assign(w.begin() + 2, w.end());
    } else {
      std::size_t k = 0;
      if (k < w.size() && w[k] == "inline") ++k;
      if (k < w.size() && w[k] == "constexpr") {
        ++k;
        while (k < w.size() && (w[k] == "int" || w[k] == "unsigned" || w[k] == "std::uint32_t" ||
                                w[k] == "std::int32_t" || w[k] == "long"))
          ++k;
        if (k + 2 < w.size() && w[k + 1] == "=") {
          name = w[k];
          expr.assign(w.begin() + k + 2, w.end());
          if (!expr.empty() && !expr.back().empty() && expr.back().back() == ';') {
            expr.back().pop_back();
            if (expr.back().empty()) expr.pop_back();
          }
        } else if (k + 1 < w.size()) {
          // "NAME=value;" written without blanks
          std::string rest;
          for (std::size_t j = k; j < w.size(); ++j) rest += w[j];
          auto eq = rest.find('=');
          if (eq != std::string::npos) {
            name = rest.substr(0, eq);
            std::string v = rest.substr(eq + 1);
            if (!v.empty() && v.back() == ';') v.pop_back();
            expr.push_back(v);
          }
        }
      }
    }
    if (name.empty() || !IsIdentifier(name)) continue;
    // Value: a sum of numbers and known names, parentheses allowed.
    std::string joined;
    for (const auto& e : expr) joined += e;
    std::string clean;
    for (char c : joined)
      if (c != '(' && c != ')') clean += c;
    if (clean.empty()) continue;
    long long value = 0;
    bool valueOk = true;
    std::size_t i = 0;
    int sign = 1;
    while (i < clean.size() && valueOk) {
      if (clean[i] == '+' || clean[i] == '-') {
        sign = clean[i] == '-' ? -sign : sign;
        ++i;
        continue;
      }
      std::size_t j = i;
      while (j < clean.size() && clean[j] != '+' && clean[j] != '-') ++j;
      std::string term = clean.substr(i, j - i);
      long long v;
      if (ParseInteger(term, v)) {
        value += sign * v;
      } else if (symbols_.count(term)) {
        value += sign * symbols_.at(term);
      } else {
        valueOk = false;
      }
      sign = 1;
      i = j;
    }
    if (!valueOk) continue;  // not an integer id (a string, a macro with arguments, ...)
    auto it = symbols_.find(name);
    if (it != symbols_.end() && it->second != value) {
      Error(path, number,
            name + " is defined again with another value (" + std::to_string(it->second) +
                " before, " + std::to_string(value) + " here)");
      ok = false;
      continue;
    }
    symbols_[name] = value;
  }
  return ok;
}

bool Compiler::ReadBinary(const std::string& path, std::vector<unsigned char>& data,
                          std::string& why) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    why = "cannot open " + path;
    return false;
  }
  in.seekg(0, std::ios::end);
  std::streamoff size = in.tellg();
  in.seekg(0, std::ios::beg);
  if (size <= 0 || size > 16 * 1024 * 1024) {
    why = path + " is empty or larger than 16 MB";
    return false;
  }
  data.resize(static_cast<std::size_t>(size));
  in.read(reinterpret_cast<char*>(data.data()), size);
  if (!in) {
    why = "cannot read " + path;
    return false;
  }
  auto starts = [&](const char* sig, std::size_t n) {
    return data.size() >= n && std::memcmp(data.data(), sig, n) == 0;
  };
  if (!starts("\x89PNG", 4) && !starts("BM", 2) && !starts("\xFF\xD8\xFF", 3) &&
      !starts("GIF8", 4)) {
    why = path + " is no PNG, BMP, JPEG or GIF picture";
    return false;
  }
  deps_.insert(path);
  return true;
}

// ---------------------------------------------------------------------------------------
// Parser of one file

class FileParser {
public:
  using Token = Compiler::Token;
  using Line = Compiler::Line;

  FileParser(Compiler& c, const std::string& path, const std::vector<Line>& lines)
      : c_(c), path_(path), lines_(lines) {}

  bool Run() {
    while (pos_ < lines_.size()) {
      const Line& l = lines_[pos_++];
      const auto& t = l.tokens;
      std::string kw = Word(t, 0);
      if (kw == "include") {
        Include(l);
      } else if (kw == "dialog") {
        DialogBlock(l);
      } else if (kw == "strings") {
        StringsBlock(l);
      } else if (kw == "menu") {
        MenuBlock(l);
      } else if (kw == "accelerators") {
        AccelBlock(l);
      } else if (kw == "toolbar") {
        ToolbarBlock(l);
      } else if (kw == "bitmap" || kw == "cursor" || kw == "icon") {
        BlobLine(l, kw);
      } else if (kw == "end") {
        Err(l, "\"end\" without a block to close");
      } else {
        Err(l, "unknown keyword \"" + TokenText(t[0]) +
                   "\" (expected include, dialog, strings, menu, accelerators, toolbar, "
                   "bitmap, cursor or icon)");
      }
    }
    return ok_;
  }

private:
  static std::string Word(const std::vector<Token>& t, std::size_t i) {
    return i < t.size() && t[i].type == Token::Word ? t[i].text : std::string();
  }
  static std::string TokenText(const Token& t) {
    return t.type == Token::String ? "\"" + t.text + "\"" : t.text;
  }
  void Err(const Line& l, const std::string& m) {
    c_.Error(path_, l.number, m);
    ok_ = false;
  }

  bool Number(const Line& l, std::size_t i, const char* what, long long& v) {
    const auto& t = l.tokens;
    if (i >= t.size() || t[i].type != Token::Word) {
      Err(l, std::string("missing ") + what);
      return false;
    }
    const std::string& w = t[i].text;
    if (ParseInteger(w, v)) return true;
    // NAME, NAME+n, NAME-n
    std::size_t op = w.find_first_of("+-", 1);
    std::string name = w.substr(0, op);
    long long offset = 0;
    if (op != std::string::npos && !ParseInteger(w.substr(op), offset)) {
      Err(l, std::string("\"") + w + "\" is no number for the " + what);
      return false;
    }
    if (!IsIdentifier(name)) {
      Err(l, std::string("\"") + w + "\" is no number for the " + what);
      return false;
    }
    auto it = c_.symbols_.find(name);
    if (it == c_.symbols_.end()) {
      Err(l, "unknown name \"" + name + "\" for the " + what +
                 " (define it in an id header and include that header)");
      return false;
    }
    v = it->second + offset;
    return true;
  }

  bool Id(const Line& l, std::size_t i, const char* what, int& id) {
    long long v;
    if (!Number(l, i, what, v)) return false;
    if (v < -1 || v > 0xFFFF) {
      Err(l, std::string("the ") + what + " " + std::to_string(v) + " is outside 0..65535");
      return false;
    }
    id = static_cast<int>(v);
    return true;
  }

  bool Coord(const Line& l, std::size_t i, const char* what, bool size, int& out) {
    long long v;
    if (!Number(l, i, what, v)) return false;
    if (v < (size ? 0 : -32768) || v > 32767) {
      Err(l, std::string("the ") + what + " " + std::to_string(v) +
                 (size ? " is outside 0..32767" : " is outside -32768..32767"));
      return false;
    }
    out = static_cast<int>(v);
    return true;
  }

  // TEXT := "de" [ | "en" ]; i is moved past it.
  bool Text(const Line& l, std::size_t& i, TextPair& text, const char* what) {
    const auto& t = l.tokens;
    if (i >= t.size() || t[i].type != Token::String) {
      Err(l, std::string("missing ") + what + " (a text in double quotes)");
      return false;
    }
    text.de = t[i++].text;
    if (i < t.size() && t[i].type == Token::Pipe) {
      ++i;
      if (i >= t.size() || t[i].type != Token::String) {
        Err(l, std::string("missing English ") + what + " after '|'");
        return false;
      }
      text.en = t[i++].text;
      text.hasEn = true;
    }
    return true;
  }

  bool End(const Line& l, std::size_t i) {
    if (i < l.tokens.size()) {
      Err(l, "unexpected \"" + TokenText(l.tokens[i]) + "\" at the end of the line");
      return false;
    }
    return true;
  }

  bool Filename(const Line& l, std::size_t i, std::string& resolved) {
    const auto& t = l.tokens;
    if (i >= t.size() || t[i].type != Token::String) {
      Err(l, "missing file name (in double quotes)");
      return false;
    }
    if (!c_.Resolve(path_, t[i].text, resolved)) {
      Err(l, "cannot find the file \"" + t[i].text + "\"");
      return false;
    }
    return true;
  }

  void Include(const Line& l) {
    std::string file;
    if (!Filename(l, 1, file) || !End(l, 2)) return;
    if (!c_.ReadIdHeader(file, path_, l.number)) ok_ = false;
  }

  // ---- dialogs

  struct FlagDef {
    const char* word;
    std::uint32_t set;
    std::uint32_t clear;
  };

  bool Flags(const Line& l, std::size_t i, const std::vector<FlagDef>& table, std::uint32_t& style,
             const std::string& what) {
    bool good = true;
    for (; i < l.tokens.size(); ++i) {
      const Token& t = l.tokens[i];
      if (t.type != Token::Word) {
        Err(l, "unexpected " + TokenText(t) + " among the style flags");
        return false;
      }
      std::string w = Lower(t.text);
      bool found = false;
      for (const auto& f : table) {
        if (w == f.word) {
          style = (style & ~f.clear) | f.set;
          found = true;
          break;
        }
      }
      if (!found) {
        std::string known;
        for (const auto& f : table) known += std::string(known.empty() ? "" : ", ") + f.word;
        Err(l, "unknown style flag \"" + t.text + "\" for " + what + " (known: " + known + ")");
        good = false;
      }
    }
    return good;
  }

  static std::vector<FlagDef> CommonFlags() {
    return {{"tabstop", fw::WS_TABSTOP, 0}, {"notabstop", 0, fw::WS_TABSTOP},
            {"group", fw::WS_GROUP, 0},     {"disabled", fw::WS_DISABLED, 0},
            {"hidden", 0, fw::WS_VISIBLE},  {"border", fw::WS_BORDER, 0},
            {"noborder", 0, fw::WS_BORDER}, {"vscroll", fw::WS_VSCROLL, 0},
            {"hscroll", fw::WS_HSCROLL, 0}};
  }

  bool KindOf(const std::string& w, Kind& k, std::uint32_t& style, std::vector<FlagDef>& flags) {
    using namespace fw;
    flags = CommonFlags();
    style = WS_CHILD | WS_VISIBLE;
    if (w == "static") {
      k = Kind::Static;
      flags.insert(flags.end(), {{"left", SS_LEFT, 3},
                                 {"center", SS_CENTER, 3},
                                 {"right", SS_RIGHT, 3},
                                 {"vcenter", SS_CENTERIMAGE, 0},
                                 {"sunken", SS_SUNKEN, 0},
                                 {"notify", SS_NOTIFY, 0}});
    } else if (w == "edit") {
      k = Kind::Edit;
      style |= WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL;
      flags.insert(flags.end(), {{"left", ES_LEFT, 3},
                                 {"center", ES_CENTER, 3},
                                 {"right", ES_RIGHT, 3},
                                 // Many lines wrap at the edit's width, unless it
                                 // scrolls sideways (hscroll).
                                 {"multiline", ES_MULTILINE | ES_AUTOVSCROLL, ES_AUTOHSCROLL},
                                 {"wantreturn", ES_WANTRETURN, 0},
                                 {"readonly", ES_READONLY, 0},
                                 {"number", ES_NUMBER, 0},
                                 {"password", ES_PASSWORD, 0}});
    } else if (w == "button") {
      k = Kind::Button;
      style |= WS_TABSTOP | BS_PUSHBUTTON;
      flags.insert(flags.end(), {{"default", BS_DEFPUSHBUTTON, BS_TYPEMASK},
                                 {"ownerdraw", BS_OWNERDRAW, BS_TYPEMASK},
                                 {"multiline", BS_MULTILINE, 0}});
    } else if (w == "check") {
      k = Kind::Check;
      style |= WS_TABSTOP | BS_AUTOCHECKBOX;
      flags.insert(flags.end(),
                   {{"3state", BS_AUTO3STATE, BS_TYPEMASK}, {"multiline", BS_MULTILINE, 0}});
    } else if (w == "radio") {
      k = Kind::Radio;
      style |= BS_AUTORADIOBUTTON;
      flags.insert(flags.end(), {{"multiline", BS_MULTILINE, 0}});
    } else if (w == "group") {
      k = Kind::Group;
      style |= BS_GROUPBOX;
    } else if (w == "combo") {
      k = Kind::Combo;
      style |= WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST;
      flags.insert(flags.end(), {{"droplist", CBS_DROPDOWNLIST, CBS_TYPEMASK},
                                 {"dropdown", CBS_DROPDOWN | CBS_AUTOHSCROLL, CBS_TYPEMASK},
                                 {"simple", CBS_SIMPLE | CBS_AUTOHSCROLL, CBS_TYPEMASK},
                                 {"sort", CBS_SORT, 0},
                                 {"ownerdraw", CBS_OWNERDRAWFIXED, 0}});
    } else if (w == "list") {
      k = Kind::List;
      style |= WS_TABSTOP | WS_VSCROLL | WS_BORDER | LBS_NOTIFY;
      flags.insert(flags.end(), {{"sort", LBS_SORT, 0},
                                 {"multisel", LBS_MULTIPLESEL, LBS_EXTENDEDSEL},
                                 {"extsel", LBS_EXTENDEDSEL, LBS_MULTIPLESEL},
                                 {"multicolumn", LBS_MULTICOLUMN, 0}});
    } else if (w == "listview") {
      k = Kind::ListView;
      style |= WS_TABSTOP | WS_BORDER | LVS_REPORT;
      flags.insert(flags.end(), {{"report", LVS_REPORT, 0},
                                 {"singlesel", LVS_SINGLESEL, 0},
                                 {"showselalways", LVS_SHOWSELALWAYS, 0},
                                 {"nosortheader", LVS_NOSORTHEADER, 0},
                                 {"noheader", LVS_NOCOLUMNHEADER, 0}});
    } else if (w == "trackbar") {
      k = Kind::TrackBar;
      style |= WS_TABSTOP;
      flags.insert(flags.end(), {{"vert", TBS_VERT, 0},
                                 {"autoticks", TBS_AUTOTICKS, 0},
                                 {"noticks", TBS_NOTICKS, 0},
                                 {"both", TBS_BOTH, 0}});
    } else {
      return false;
    }
    return true;
  }

  void DialogBlock(const Line& head) {
    using namespace fw;
    DialogDef d;
    std::size_t i = 2;
    bool good = Id(head, 1, "dialog id", d.id) && Text(head, i, d.caption, "dialog caption") &&
                Coord(head, i, "dialog x", false, d.x) &&
                Coord(head, i + 1, "dialog y", false, d.y) &&
                Coord(head, i + 2, "dialog width", true, d.cx) &&
                Coord(head, i + 3, "dialog height", true, d.cy);
    d.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
    if (good) {
      std::vector<FlagDef> flags = {
          {"child", WS_CHILD, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME},
          {"popup", WS_POPUP, WS_CHILD},
          {"nocaption", 0, WS_CAPTION | WS_SYSMENU},
          {"resizable", WS_THICKFRAME, DS_MODALFRAME},
          {"center", DS_CENTER, 0},
          {"visible", WS_VISIBLE, 0},
          {"vscroll", WS_VSCROLL, 0},
          {"hscroll", WS_HSCROLL, 0}};
      good = Flags(head, i + 4, flags, d.style, "a dialog");
    }
    bool closed = false;
    bool fontSeen = false;
    std::set<int> ids;
    while (pos_ < lines_.size()) {
      const Line& l = lines_[pos_++];
      std::string kw = Word(l.tokens, 0);
      if (kw == "end") {
        End(l, 1);
        closed = true;
        break;
      }
      if (kw == "font") {
        long long pts;
        if (fontSeen) {
          Err(l, "the dialog has a font line already");
        } else if (!d.controls.empty()) {
          Err(l, "the font line must come before the controls");
        } else if (Number(l, 1, "font size", pts)) {
          if (pts < 1 || pts > 72) {
            Err(l, "font size " + std::to_string(pts) + " is outside 1..72");
          } else if (l.tokens.size() < 3 || l.tokens[2].type != Token::String ||
                     l.tokens[2].text.empty()) {
            Err(l, "missing font face (in double quotes)");
          } else if (End(l, 3)) {
            d.fontPoints = static_cast<int>(pts);
            d.fontFace = l.tokens[2].text;
          }
        }
        fontSeen = true;
        continue;
      }
      if (kw == "dialog" || kw == "strings" || kw == "menu" || kw == "accelerators" ||
          kw == "toolbar" || kw == "include" || kw == "bitmap" || kw == "cursor" || kw == "icon") {
        Err(l, "\"" + kw + "\" inside a dialog: the dialog at line " + std::to_string(head.number) +
                   " lacks its \"end\"");
        --pos_;
        return;
      }
      // ID KIND TEXT X Y W H flags
      ControlDef c;
      c.line = l.number;
      if (!Id(l, 0, "control id", c.id)) continue;
      std::string kindWord = Lower(Word(l.tokens, 1));
      std::vector<FlagDef> flags;
      if (!KindOf(kindWord, c.kind, c.style, flags)) {
        Err(l, "unknown control kind \"" + (l.tokens.size() > 1 ? TokenText(l.tokens[1]) : "") +
                   "\" (known: static, edit, button, check, radio, group, combo, list, "
                   "listview, trackbar)");
        continue;
      }
      std::size_t j = 2;
      if (!Text(l, j, c.text, "control caption")) continue;
      if (!Coord(l, j, "control x", false, c.x) || !Coord(l, j + 1, "control y", false, c.y) ||
          !Coord(l, j + 2, "control width", true, c.cx) ||
          !Coord(l, j + 3, "control height", true, c.cy))
        continue;
      if (!Flags(l, j + 4, flags, c.style, "a " + kindWord)) continue;
      if ((c.kind == Kind::List || c.kind == Kind::ListView || c.kind == Kind::TrackBar) &&
          (!c.text.de.empty() || c.text.hasEn)) {
        Err(l, "a " + kindWord + " has no caption; write \"\"");
        continue;
      }
      if (c.id > 0 && !ids.insert(c.id).second) {
        Err(l, "control id " + std::to_string(c.id) + " is used twice in dialog " +
                   std::to_string(d.id));
        continue;
      }
      if (c.id == 0 && c.kind != Kind::Static && c.kind != Kind::Group) {
        Err(l, "control id 0 is only for static texts and group boxes (use -1 for them)");
        continue;
      }
      // Controls may reach over the edge (callers move some), but one that starts
      // outside the dialog is a typo.
      if (c.x >= d.cx || c.y >= d.cy || c.x + c.cx <= 0 || c.y + c.cy <= 0) {
        Err(l, "control " + std::to_string(c.id) + " lies outside the dialog (" +
                   std::to_string(d.cx) + " x " + std::to_string(d.cy) + ")");
        continue;
      }
      d.controls.push_back(std::move(c));
    }
    if (!closed) {
      Err(head, "the dialog has no \"end\"");
      return;
    }
    // A run of radio buttons in tab order is one group; make the group marks explicit.
    // Tab reaches a group through its first button.
    for (std::size_t k = 0; k < d.controls.size(); ++k) {
      bool radio = d.controls[k].kind == Kind::Radio;
      bool prevRadio = k > 0 && d.controls[k - 1].kind == Kind::Radio;
      if (radio != prevRadio || (radio && k == 0)) d.controls[k].style |= WS_GROUP;
      if (radio && (d.controls[k].style & WS_GROUP)) d.controls[k].style |= WS_TABSTOP;
    }
    if (!good) return;
    for (const auto& other : c_.res_.dialogs) {
      if (other.id == d.id) {
        Err(head, "dialog " + std::to_string(d.id) + " is defined twice");
        return;
      }
    }
    c_.res_.dialogs.push_back(std::move(d));
  }

  // ---- strings

  void StringsBlock(const Line& head) {
    End(head, 1);
    while (pos_ < lines_.size()) {
      const Line& l = lines_[pos_++];
      std::string kw = Word(l.tokens, 0);
      if (kw == "end") {
        End(l, 1);
        return;
      }
      int id;
      if (!Id(l, 0, "string id", id)) continue;
      if (id <= 0) {
        Err(l, "string ids start at 1");
        continue;
      }
      TextPair text;
      std::size_t i = 1;
      if (!Text(l, i, text, "string") || !End(l, i)) continue;
      if (!c_.res_.strings.emplace(id, text).second) {
        Err(l, "string " + std::to_string(id) + " is defined twice");
      }
    }
    Err(head, "the string table has no \"end\"");
  }

  // ---- menus

  void MenuBlock(const Line& head) {
    MenuDef m;
    if (!Id(head, 1, "menu id", m.id) || !End(head, 2)) {
      SkipBlock();
      return;
    }
    int depth = 0;
    bool closed = false;
    while (pos_ < lines_.size()) {
      const Line& l = lines_[pos_++];
      std::string kw = Word(l.tokens, 0);
      if (kw == "end") {
        End(l, 1);
        if (depth == 0) {
          closed = true;
          break;
        }
        --depth;
      } else if (kw == "popup") {
        MenuItemDef it;
        it.type = MenuItemType::Popup;
        it.depth = depth;
        std::size_t i = 1;
        std::uint32_t flags = 0;
        if (Text(l, i, it.text, "popup caption") &&
            Flags(l, i, {{"grayed", fw::res::MF_GRAYED, 0}}, flags, "a popup")) {
          it.flags = flags;
          m.items.push_back(it);
        }
        if (++depth > 8) {
          Err(l, "menus nest at most 8 deep");
          SkipBlock();
          return;
        }
      } else if (kw == "item") {
        MenuItemDef it;
        it.depth = depth;
        std::size_t i = 2;
        std::uint32_t flags = 0;
        if (Id(l, 1, "command id", it.id) && Text(l, i, it.text, "item caption") &&
            Flags(l, i, {{"checked", fw::res::MF_CHECKED, 0}, {"grayed", fw::res::MF_GRAYED, 0}},
                  flags, "a menu item")) {
          if (it.id <= 0) {
            Err(l, "menu command ids start at 1");
          } else {
            it.flags = flags;
            m.items.push_back(it);
          }
        }
      } else if (kw == "separator") {
        End(l, 1);
        MenuItemDef it;
        it.type = MenuItemType::Separator;
        it.depth = depth;
        m.items.push_back(it);
      } else {
        Err(l, "expected popup, item, separator or end in a menu");
      }
    }
    if (!closed) {
      Err(head, "the menu has no \"end\" (every popup needs one too)");
      return;
    }
    for (const auto& other : c_.res_.menus) {
      if (other.id == m.id) {
        Err(head, "menu " + std::to_string(m.id) + " is defined twice");
        return;
      }
    }
    c_.res_.menus.push_back(std::move(m));
  }

  // ---- accelerators

  bool KeyName(const std::string& name, std::uint16_t& vk) {
    using namespace fw;
    std::string n = Lower(name);
    static const std::pair<const char*, std::uint16_t> kNames[] = {
        {"back", VK_BACK},         {"backspace", VK_BACK},
        {"tab", VK_TAB},           {"enter", VK_RETURN},
        {"return", VK_RETURN},     {"esc", VK_ESCAPE},
        {"escape", VK_ESCAPE},     {"space", VK_SPACE},
        {"pgup", VK_PRIOR},        {"pageup", VK_PRIOR},
        {"pgdn", VK_NEXT},         {"pagedown", VK_NEXT},
        {"end", VK_END},           {"home", VK_HOME},
        {"left", VK_LEFT},         {"up", VK_UP},
        {"right", VK_RIGHT},       {"down", VK_DOWN},
        {"ins", VK_INSERT},        {"insert", VK_INSERT},
        {"del", VK_DELETE},        {"delete", VK_DELETE},
        {"add", VK_ADD},           {"subtract", VK_SUBTRACT},
        {"multiply", VK_MULTIPLY}, {"divide", VK_DIVIDE},
        {"decimal", VK_DECIMAL},   {"pause", VK_PAUSE}};
    for (const auto& [k, v] : kNames) {
      if (n == k) {
        vk = v;
        return true;
      }
    }
    if (n.size() >= 2 && n[0] == 'f' && std::isdigit(static_cast<unsigned char>(n[1]))) {
      long long f;
      if (ParseInteger(n.substr(1), f) && f >= 1 && f <= 24) {
        vk = static_cast<std::uint16_t>(VK_F1 + f - 1);
        return true;
      }
      return false;
    }
    if (n.size() == 1 && std::isalnum(static_cast<unsigned char>(n[0]))) {
      vk = static_cast<std::uint16_t>(std::toupper(static_cast<unsigned char>(n[0])));
      return true;
    }
    if (n.size() == 7 && n.compare(0, 6, "numpad") == 0 &&
        std::isdigit(static_cast<unsigned char>(n[6]))) {
      vk = static_cast<std::uint16_t>(VK_NUMPAD0 + (n[6] - '0'));
      return true;
    }
    return false;
  }

  void AccelBlock(const Line& head) {
    AccelTableDef a;
    if (!Id(head, 1, "accelerator table id", a.id) || !End(head, 2)) {
      SkipBlock();
      return;
    }
    bool closed = false;
    while (pos_ < lines_.size()) {
      const Line& l = lines_[pos_++];
      if (l.tokens.empty()) continue;
      if (Word(l.tokens, 0) == "end") {
        End(l, 1);
        closed = true;
        break;
      }
      AccelDef e;
      const Token& k = l.tokens[0];
      if (k.type == Token::Char) {
        e.key = static_cast<unsigned char>(k.text[0]);
      } else if (k.type == Token::Word) {
        std::string written = k.text;
        e.flags = fw::res::FVIRTKEY;
        std::string key = written;
        bool good = true;
        for (;;) {
          auto plus = key.find('+');
          if (plus == std::string::npos || plus == 0 || plus + 1 >= key.size()) break;
          std::string mod = Lower(key.substr(0, plus));
          if (mod == "ctrl" || mod == "strg")
            e.flags |= fw::res::FCONTROL;
          else if (mod == "shift")
            e.flags |= fw::res::FSHIFT;
          else if (mod == "alt")
            e.flags |= fw::res::FALT;
          else {
            Err(l, "unknown modifier \"" + key.substr(0, plus) + "\" in \"" + written +
                       "\" (Ctrl, Shift, Alt)");
            good = false;
            break;
          }
          key = key.substr(plus + 1);
        }
        if (!good) continue;
        if (!KeyName(key, e.key)) {
          Err(l, "unknown key \"" + key + "\" in \"" + written + "\"");
          continue;
        }
      } else {
        Err(l, "expected a key (such as Ctrl+N, F8 or '+') at the start of the line");
        continue;
      }
      if (!Id(l, 1, "command id", e.cmd) || !End(l, 2)) continue;
      bool twice = false;
      for (const auto& other : a.entries)
        twice = twice || (other.flags == e.flags && other.key == e.key);
      if (twice) {
        Err(l, "the key " + TokenText(k) + " is bound twice in this table");
        continue;
      }
      a.entries.push_back(e);
    }
    if (!closed) {
      Err(head, "the accelerator table has no \"end\"");
      return;
    }
    for (const auto& other : c_.res_.accels) {
      if (other.id == a.id) {
        Err(head, "accelerator table " + std::to_string(a.id) + " is defined twice");
        return;
      }
    }
    c_.res_.accels.push_back(std::move(a));
  }

  // ---- tool bars

  void ToolbarBlock(const Line& head) {
    ToolbarDef t;
    bool good = Id(head, 1, "tool bar id", t.id) &&
                Coord(head, 2, "button width", true, t.buttonCx) &&
                Coord(head, 3, "button height", true, t.buttonCy);
    std::string image;
    if (good && head.tokens.size() > 4) {
      good = Filename(head, 4, image) && End(head, 5);
    }
    if (!good) {
      SkipBlock();
      return;
    }
    bool closed = false;
    while (pos_ < lines_.size()) {
      const Line& l = lines_[pos_++];
      std::string kw = Word(l.tokens, 0);
      if (kw == "end") {
        End(l, 1);
        closed = true;
        break;
      } else if (kw == "button") {
        int id;
        if (Id(l, 1, "command id", id) && End(l, 2)) {
          if (id <= 0)
            Err(l, "tool bar command ids start at 1");
          else
            t.buttons.push_back(id);
        }
      } else if (kw == "separator") {
        End(l, 1);
        t.buttons.push_back(0);
      } else {
        Err(l, "expected button, separator or end in a tool bar");
      }
    }
    if (!closed) {
      Err(head, "the tool bar has no \"end\"");
      return;
    }
    for (const auto& other : c_.res_.toolbars) {
      if (other.id == t.id) {
        Err(head, "tool bar " + std::to_string(t.id) + " is defined twice");
        return;
      }
    }
    if (!image.empty()) {
      BlobDef b;
      b.kind = BlobKind::ToolbarImage;
      std::string why;
      if (!c_.ReadBinary(image, b.data, why)) {
        Err(head, why);
        return;
      }
      t.imageBlob = static_cast<int>(c_.res_.blobs.size());
      c_.res_.blobs.push_back(std::move(b));
    }
    c_.res_.toolbars.push_back(std::move(t));
  }

  // ---- pictures

  void BlobLine(const Line& l, const std::string& kw) {
    BlobDef b;
    b.kind = kw == "bitmap" ? BlobKind::Bitmap : kw == "cursor" ? BlobKind::Cursor : BlobKind::Icon;
    std::string file;
    if (!Id(l, 1, (kw + " id").c_str(), b.id) || !Filename(l, 2, file)) return;
    if (b.kind == BlobKind::Cursor) {
      if (!Coord(l, 3, "hot spot x", true, b.hotX) || !Coord(l, 4, "hot spot y", true, b.hotY) ||
          !End(l, 5))
        return;
    } else if (!End(l, 3)) {
      return;
    }
    for (const auto& other : c_.res_.blobs) {
      if (other.kind == b.kind && other.id == b.id) {
        Err(l, kw + " " + std::to_string(b.id) + " is defined twice");
        return;
      }
    }
    std::string why;
    if (!c_.ReadBinary(file, b.data, why)) {
      Err(l, why);
      return;
    }
    c_.res_.blobs.push_back(std::move(b));
  }

  void SkipBlock() {
    int depth = 0;
    while (pos_ < lines_.size()) {
      std::string kw = Word(lines_[pos_++].tokens, 0);
      if (kw == "popup") ++depth;
      if (kw == "end" && depth-- == 0) return;
    }
  }

  Compiler& c_;
  std::string path_;
  const std::vector<Line>& lines_;
  std::size_t pos_ = 0;
  bool ok_ = true;
};

bool Compiler::ParseFile(const std::string& path, const std::vector<Line>& lines) {
  FileParser p(*this, path, lines);
  return p.Run();
}

bool Compiler::CompileFile(const std::string& path) {
  if (symbols_.empty()) {
    for (auto [n, v] : {std::pair<const char*, int>{"IDOK", fw::IDOK},
                        {"IDCANCEL", fw::IDCANCEL},
                        {"IDABORT", fw::IDABORT},
                        {"IDRETRY", fw::IDRETRY},
                        {"IDIGNORE", fw::IDIGNORE},
                        {"IDYES", fw::IDYES},
                        {"IDNO", fw::IDNO},
                        {"IDC_STATIC", fw::IDC_STATIC}})
      symbols_[n] = v;
  }
  std::vector<Line> lines;
  bool ok = ReadLines(path, lines);
  return ParseFile(path, lines) && ok;
}

// ---------------------------------------------------------------------------------------
// Output

namespace {

std::string Literal(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7F && c != '?') {
      out += static_cast<char>(c);
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\%03o", c);
      out += buf;
    }
  }
  return out + "\"";
}

std::string TextInit(const TextPair& t) {
  return "{" + Literal(t.de) + ", " + (t.hasEn ? Literal(t.en) : std::string("nullptr")) + "}";
}

std::string Hex(std::uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%08Xu", v);
  return buf;
}

const char* KindName(Kind k) {
  switch (k) {
    case Kind::Static: return "Kind::Static";
    case Kind::Edit: return "Kind::Edit";
    case Kind::Button: return "Kind::Button";
    case Kind::Check: return "Kind::Check";
    case Kind::Radio: return "Kind::Radio";
    case Kind::Group: return "Kind::Group";
    case Kind::Combo: return "Kind::Combo";
    case Kind::List: return "Kind::List";
    case Kind::ListView: return "Kind::ListView";
    case Kind::TrackBar: return "Kind::TrackBar";
  }
  return "Kind::Static";
}

const char* BlobKindName(BlobKind k) {
  switch (k) {
    case BlobKind::Bitmap: return "BlobKind::Bitmap";
    case BlobKind::Cursor: return "BlobKind::Cursor";
    case BlobKind::Icon: return "BlobKind::Icon";
    case BlobKind::ToolbarImage: return "BlobKind::ToolbarImage";
  }
  return "BlobKind::Bitmap";
}

}  // namespace

std::string Compiler::GenerateSource(const std::string& name) const {
  std::ostringstream o;
  o << "// Generated by qzrc from the resource files of " << name << ". Do not edit.\n"
    << "#include \"ResourceData.h\"\n\n"
    << "namespace {\n\nusing namespace fw::res;\n\n";

  for (const auto& d : res_.dialogs) {
    if (d.controls.empty()) continue;
    o << "const Control kControls" << d.id << "[] = {\n";
    for (const auto& c : d.controls) {
      o << "    {" << c.id << ", " << KindName(c.kind) << ", " << TextInit(c.text) << ", " << c.x
        << ", " << c.y << ", " << c.cx << ", " << c.cy << ", " << Hex(c.style) << "},\n";
    }
    o << "};\n";
  }
  if (!res_.dialogs.empty()) {
    o << "\nconst Dialog kDialogs[] = {\n";
    for (const auto& d : res_.dialogs) {
      o << "    {" << d.id << ", " << TextInit(d.caption) << ", " << d.x << ", " << d.y << ", "
        << d.cx << ", " << d.cy << ", " << Hex(d.style) << ", " << d.fontPoints << ", "
        << Literal(d.fontFace) << ", "
        << (d.controls.empty() ? std::string("nullptr") : "kControls" + std::to_string(d.id))
        << ", " << d.controls.size() << "},\n";
    }
    o << "};\n";
  }
  if (!res_.strings.empty()) {
    o << "\nconst String kStrings[] = {\n";
    for (const auto& [id, t] : res_.strings) o << "    {" << id << ", " << TextInit(t) << "},\n";
    o << "};\n";
  }
  for (const auto& m : res_.menus) {
    if (m.items.empty()) continue;
    o << "\nconst MenuItem kMenuItems" << m.id << "[] = {\n";
    for (const auto& it : m.items) {
      const char* type = it.type == MenuItemType::Popup  ? "MenuItemType::Popup"
                         : it.type == MenuItemType::Item ? "MenuItemType::Item"
                                                         : "MenuItemType::Separator";
      o << "    {" << it.depth << ", " << type << ", " << it.id << ", " << TextInit(it.text) << ", "
        << Hex(it.flags) << "},\n";
    }
    o << "};\n";
  }
  if (!res_.menus.empty()) {
    o << "\nconst Menu kMenus[] = {\n";
    for (const auto& m : res_.menus)
      o << "    {" << m.id << ", "
        << (m.items.empty() ? std::string("nullptr") : "kMenuItems" + std::to_string(m.id)) << ", "
        << m.items.size() << "},\n";
    o << "};\n";
  }
  for (const auto& a : res_.accels) {
    if (a.entries.empty()) continue;
    o << "\nconst Accel kAccel" << a.id << "[] = {\n";
    for (const auto& e : a.entries)
      o << "    {" << static_cast<int>(e.flags) << ", " << e.key << ", " << e.cmd << "},\n";
    o << "};\n";
  }
  if (!res_.accels.empty()) {
    o << "\nconst AccelTable kAccels[] = {\n";
    for (const auto& a : res_.accels)
      o << "    {" << a.id << ", "
        << (a.entries.empty() ? std::string("nullptr") : "kAccel" + std::to_string(a.id)) << ", "
        << a.entries.size() << "},\n";
    o << "};\n";
  }
  for (const auto& t : res_.toolbars) {
    if (t.buttons.empty()) continue;
    o << "\nconst int kToolbarButtons" << t.id << "[] = {";
    for (std::size_t i = 0; i < t.buttons.size(); ++i) o << (i ? ", " : "") << t.buttons[i];
    o << "};\n";
  }
  if (!res_.toolbars.empty()) {
    o << "\nconst Toolbar kToolbars[] = {\n";
    for (const auto& t : res_.toolbars)
      o << "    {" << t.id << ", " << t.buttonCx << ", " << t.buttonCy << ", " << t.imageBlob
        << ", "
        << (t.buttons.empty() ? std::string("nullptr") : "kToolbarButtons" + std::to_string(t.id))
        << ", " << t.buttons.size() << "},\n";
    o << "};\n";
  }
  for (std::size_t i = 0; i < res_.blobs.size(); ++i) {
    const auto& b = res_.blobs[i];
    o << "\nconst unsigned char kBlobData" << i << "[] = {";
    for (std::size_t k = 0; k < b.data.size(); ++k) {
      if (k % 20 == 0) o << "\n   ";
      o << " " << static_cast<int>(b.data[k]) << ",";
    }
    o << "\n};\n";
  }
  if (!res_.blobs.empty()) {
    o << "\nconst Blob kBlobs[] = {\n";
    for (std::size_t i = 0; i < res_.blobs.size(); ++i) {
      const auto& b = res_.blobs[i];
      o << "    {" << b.id << ", " << BlobKindName(b.kind) << ", kBlobData" << i << ", "
        << b.data.size() << ", " << b.hotX << ", " << b.hotY << "},\n";
    }
    o << "};\n";
  }
  auto table = [&](bool any, const char* n, std::size_t count) {
    o << "    " << (any ? n : "nullptr") << ", " << (any ? count : 0) << ",\n";
  };
  o << "\nconst Module kModule = {\n    " << Literal(name) << ",\n";
  table(!res_.dialogs.empty(), "kDialogs", res_.dialogs.size());
  table(!res_.strings.empty(), "kStrings", res_.strings.size());
  table(!res_.menus.empty(), "kMenus", res_.menus.size());
  table(!res_.accels.empty(), "kAccels", res_.accels.size());
  table(!res_.toolbars.empty(), "kToolbars", res_.toolbars.size());
  table(!res_.blobs.empty(), "kBlobs", res_.blobs.size());
  o << "};\n\nconst Registration kRegistration(&kModule);\n\n}  // namespace\n";
  return o.str();
}

}  // namespace qzrc
