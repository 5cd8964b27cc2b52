/*
 * Keeps settings as a map of sections, each a map of keys to values, and moves them between memory
 * and an ini file. The named constructor and FromFile set the path and call Reload; the getters
 * and writers then touch just the map, so a change reaches the disk when Save is called and is
 * lost otherwise. Save quotes names and values that Reload's trimming and splitting would alter,
 * and Reload undoes that quoting. Text is 8-bit in memory and UTF-8 on disk, converted at those
 * two points.
 */
#include "Profile.h"

#include <atomic>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "CodePage.h"
#include "Paths.h"

// The file: values of the key itself first, then "[section]" blocks of "key=value" lines,
// UTF-8. Names and values that would not survive a plain line (line breaks, leading or
// trailing blanks, '=' in a key, ...) are written in double quotes with C escapes.
// Comment lines (';' or '#') are read over and not written back.

namespace fw {

namespace {

void SetReason(std::string* reason, const std::string& text) {
  if (reason) *reason = text;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string Trim(const std::string& s) {
  std::size_t b = 0, e = s.size();
  while (b < e && IsBlank(s[b])) ++b;
  while (e > b && IsBlank(s[e - 1])) --e;
  return s.substr(b, e - b);
}

// The cast matters where char is signed: bytes from 0x80 up would otherwise be negative and count
// as control characters.
bool HasControl(const std::string& s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return true;
  return false;
}

bool EdgeBlank(const std::string& s) {
  return !s.empty() && (IsBlank(s.front()) || IsBlank(s.back()));
}

std::string Quote(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    auto b = static_cast<unsigned char>(c);
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (b < 0x20 || b == 0x7F) {
          char hex[8];
          // Two digits even for small values, since Unquote takes exactly two: byte 0x01 becomes
          // \x01, and a digit after it stays text.
          std::snprintf(hex, sizeof hex, "\\x%02x", b);
          out += hex;
        } else {
          out += c;
        }
    }
  }
  return out + "\"";
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads a quoted text starting at s[pos] == '"'; pos ends after the closing quote.
// False when it is not closed.
bool Unquote(const std::string& s, std::size_t& pos, std::string& out) {
  out.clear();
  for (std::size_t i = pos + 1; i < s.size(); ++i) {
    char c = s[i];
    if (c == '"') {
      pos = i + 1;
      return true;
    }
    if (c != '\\' || i + 1 >= s.size()) {
      out += c;
      continue;
    }
    char e = s[++i];
    switch (e) {
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case 'x': {
        // The bounds are tested before a digit is read; a bad or cut-off pair leaves \x in the
        // text as it stands.
        int hi = i + 1 < s.size() ? HexDigit(s[i + 1]) : -1;
        int lo = i + 2 < s.size() ? HexDigit(s[i + 2]) : -1;
        if (hi >= 0 && lo >= 0) {
          out += static_cast<char>(hi * 16 + lo);
          i += 2;
        } else {
          out += "\\x";
        }
        break;
      }
      default: out += e;
    }
  }
  return false;
}

// Quotes a key that Reload would misread: '[' in front would start a section, ';' or '#' a
// comment, and an '=' would end the key early. The empty test comes first because front() needs a
// character.
std::string KeyText(const std::string& key) {
  bool quote = key.empty() || HasControl(key) || EdgeBlank(key) ||
               key.find('=') != std::string::npos || key.front() == '[' || key.front() == ';' ||
               key.front() == '#' || key.front() == '"';
  return quote ? Quote(key) : key;
}

// An '=' needs no quotes here, as Reload splits at the first one. A backslash stays single in an
// unquoted value, so C:\data is written as it is.
std::string ValueText(const std::string& value) {
  bool quote = HasControl(value) || EdgeBlank(value) || (!value.empty() && value.front() == '"');
  return quote ? Quote(value) : value;
}

std::string SectionText(const std::string& section) {
  // front() needs a non-empty name; Save writes the empty section without a header and does not
  // come here with it.
  bool quote = HasControl(section) || EdgeBlank(section) ||
               section.find(']') != std::string::npos || section.front() == '"';
  return "[" + (quote ? Quote(section) : section) + "]";
}

bool ValidUtf8(const std::string& s) {
  for (std::size_t i = 0; i < s.size();) {
    auto b = static_cast<unsigned char>(s[i]);
    int len = b < 0x80             ? 1
              : (b & 0xE0) == 0xC0 ? 2
              : (b & 0xF0) == 0xE0 ? 3
              : (b & 0xF8) == 0xF0 ? 4
                                   : 0;
    // Refuses two-byte forms of ASCII and a sequence cut off by the end. A Windows-1252 0xE9
    // before a plain letter fails in the loop below, as the letter is no continuation byte.
    if (len == 0 || (len == 2 && b < 0xC2) || i + static_cast<std::size_t>(len) > s.size())
      return false;
    for (int k = 1; k < len; ++k)
      if ((static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]) & 0xC0) != 0x80)
        return false;
    i += static_cast<std::size_t>(len);
  }
  return true;
}

// A profile name is one file in the folder, never a path.
std::string FileNameOf(const std::string& name) {
  std::string out = name;
  for (char& c : out)
    if (c == '/' || c == '\\' || c == '\0') c = '_';
  if (out.empty() || out == "." || out == "..") out = "_" + out;
  return out;
}

}  // namespace

Profile::Profile(const std::string& name) {
  path_ = JoinPath(ConfigFolder(), FileNameOf(name) + ".ini");
  Reload();
}

Profile Profile::FromFile(const std::string& path) {
  Profile p;
  p.path_ = path;
  p.Reload();
  return p;
}

std::string Profile::GetString(const std::string& section, const std::string& key,
                               const std::string& def) const {
  auto s = sections_.find(section);
  if (s == sections_.end()) return def;
  auto k = s->second.find(key);
  return k == s->second.end() ? def : k->second;
}

int Profile::GetInt(const std::string& section, const std::string& key, int def) const {
  auto s = sections_.find(section);
  if (s == sections_.end()) return def;
  auto k = s->second.find(key);
  if (k == s->second.end()) return def;
  // "+7" gives 7, its sign skipped because from_chars takes no '+'. "12px" gives 12, as reading
  // stops at the first other character; "px" gives def, and so does 3000000000, which fits v but
  // not an int.
  std::string text = Trim(k->second);
  const char* b = text.c_str();
  const char* e = b + text.size();
  if (b != e && *b == '+') ++b;
  long long v = 0;
  auto [end, ec] = std::from_chars(b, e, v);
  if (ec != std::errc() || end == b || v < INT_MIN || v > INT_MAX) return def;
  return static_cast<int>(v);
}

bool Profile::Has(const std::string& section, const std::string& key) const {
  auto s = sections_.find(section);
  return s != sections_.end() && s->second.count(key) != 0;
}

void Profile::WriteString(const std::string& section, const std::string& key,
                          const std::string& value) {
  sections_[section][key] = value;
}

void Profile::WriteInt(const std::string& section, const std::string& key, int value) {
  sections_[section][key] = std::to_string(value);
}

void Profile::Remove(const std::string& section, const std::string& key) {
  auto s = sections_.find(section);
  if (s == sections_.end()) return;
  s->second.erase(key);
  if (s->second.empty()) sections_.erase(s);
}

// Keys come in the map's sorted order, not in that of the file; an unknown section gives an empty
// list.
std::vector<std::string> Profile::Keys(const std::string& section) const {
  std::vector<std::string> keys;
  auto s = sections_.find(section);
  if (s != sections_.end())
    for (auto& [k, v] : s->second) keys.push_back(k);
  return keys;
}

bool Profile::Reload(std::string* reason) {
  if (path_.empty()) {
    SetReason(reason, "the profile has no file");
    return false;
  }
  int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) {
      sections_.clear();  // no file yet: an empty profile
      return true;
    }
    SetReason(reason, path_ + ": " + std::strerror(errno));
    return false;
  }
  std::string bytes;
  char buf[16384];
  ssize_t n;
  while ((n = ::read(fd, buf, sizeof buf)) > 0) bytes.append(buf, static_cast<std::size_t>(n));
  int err = errno;
  ::close(fd);
  if (n < 0) {
    SetReason(reason, path_ + ": " + std::strerror(err));
    return false;
  }
  if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) bytes.erase(0, 3);
  // Files of our own are UTF-8; one copied from an old installation is already 8-bit.
  std::string text = ValidUtf8(bytes) ? Utf8ToCp1252(bytes) : bytes;

  std::map<std::string, std::map<std::string, std::string>> sections;
  std::string section;
  std::size_t pos = 0;
  // The <= is harmless for a text ending in a line break: it adds one pass with an empty line,
  // which is skipped. Then pos is size + 1 and the loop ends.
  while (pos <= text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::size_t b = 0;
    while (b < line.size() && IsBlank(line[b])) ++b;
    line.erase(0, b);
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    if (line[0] == '[') {
      std::size_t q = 1;
      std::string name;
      if (line.size() > 1 && line[1] == '"' && Unquote(line, q, name)) {
        section = name;
      } else {
        // For [abc] close is 4, so 3 characters are taken from position 1. Without a ']' the rest
        // of the line is the name.
        std::size_t close = line.rfind(']');
        section = Trim(line.substr(
            1, close == std::string::npos || close < 1 ? std::string::npos : close - 1));
      }
      continue;
    }
    std::string key;
    std::size_t eq;
    if (line[0] == '"') {
      std::size_t q = 0;
      if (!Unquote(line, q, key)) continue;
      eq = line.find('=', q);
      if (eq == std::string::npos || !Trim(line.substr(q, eq - q)).empty()) continue;
    } else {
      eq = line.find('=');
      if (eq == std::string::npos) continue;
      key = Trim(line.substr(0, eq));
    }
    std::string value = Trim(line.substr(eq + 1));
    if (!value.empty() && value[0] == '"') {
      std::size_t q = 0;
      std::string unq;
      // Quotes come off when they enclose the whole value; "a" b keeps them as plain text.
      if (Unquote(value, q, unq) && Trim(value.substr(q)).empty()) value = unq;
    }
    // A repeated key takes the last value, and a section that appears twice is merged.
    sections[section][key] = value;
  }
  // The old values are replaced here, after the whole file was read and parsed, so the failures
  // above leave them in place.
  sections_ = std::move(sections);
  return true;
}

bool Profile::Save(std::string* reason) const {
  if (path_.empty()) {
    SetReason(reason, "the profile has no file");
    return false;
  }
  // Write through a link to the file it names, and keep the link.
  std::string target = path_;
  struct stat st;
  bool exists = ::lstat(path_.c_str(), &st) == 0;
  if (exists && S_ISLNK(st.st_mode)) {
    if (char* real = ::realpath(path_.c_str(), nullptr)) {
      target = real;
      std::free(real);
    }
    exists = ::stat(target.c_str(), &st) == 0;
  }
  std::size_t slash = target.rfind('/');
  // x.ini gives "." and /x.ini gives "/", since cutting at slash 0 would leave an empty name.
  std::string folder = slash == std::string::npos ? "." : target.substr(0, slash == 0 ? 1 : slash);
  if (!fw::MakeFolders(folder)) {
    SetReason(reason, "cannot create the folder " + folder + ": " + std::strerror(errno));
    return false;
  }

  std::string text;
  auto writeSection = [&](const std::map<std::string, std::string>& keys) {
    for (auto& [k, v] : keys) text += KeyText(k) + "=" + ValueText(v) + "\n";
  };
  // The empty section has to come first: lines after a header belong to that header's section when
  // read back.
  if (auto own = sections_.find(""); own != sections_.end()) writeSection(own->second);
  for (auto& [name, keys] : sections_) {
    if (name.empty()) continue;
    if (!text.empty()) text += "\n";
    text += SectionText(name) + "\n";
    writeSection(keys);
  }
  std::string bytes = Cp1252ToUtf8(text);

  static std::atomic<unsigned> counter{0};
  // The temporary file lies beside the target because rename cannot cross file systems; process id
  // and counter keep simultaneous saves apart.
  std::string tmp = target + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd < 0) {
    SetReason(reason, "cannot write " + tmp + ": " + std::strerror(errno));
    return false;
  }
  // The new file takes the old one's place, so it also takes over its permission bits.
  if (exists) ::fchmod(fd, st.st_mode & 07777);
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  bool ok = true;
  while (left > 0) {
    ssize_t w = ::write(fd, p, left);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      ok = false;
      break;
    }
    p += w;
    left -= static_cast<std::size_t>(w);
  }
  // Flushed before the rename, so that after a crash the name does not stand for a file whose
  // content had not reached the disk.
  if (ok && ::fsync(fd) != 0) ok = false;
  // Taken now because the close and unlink below may change errno.
  int err = errno;
  if (::close(fd) != 0 && ok) {
    ok = false;
    err = errno;
  }
  // rename swaps the file in one step: a reader gets the old content or the new, and a failure up
  // to here leaves the old file as it was.
  if (ok && ::rename(tmp.c_str(), target.c_str()) != 0) {
    ok = false;
    err = errno;
  }
  if (!ok) {
    ::unlink(tmp.c_str());
    SetReason(reason, "cannot write " + target + ": " + std::strerror(err));
    return false;
  }
  // The rename is a change to the folder, so the folder is flushed as well; a failure here is not
  // reported.
  int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}

}  // namespace fw
