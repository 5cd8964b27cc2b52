/*
 * Builds a program's icon, MIME description and desktop entry in memory and stores them under the
 * user's data folder, touching the disk only where the bytes differ. RegisterDesktopFileType
 * drives the work: the id names all three files, and WriteIfDifferent compares and replaces each
 * one. A changed flag shared by the three writes decides whether the database tools run at the
 * end. A failed write does not stop the later ones, but it makes the result false.
 */
#include "DesktopFiles.h"

#include <QBuffer>
#include <QImage>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "Launcher.h"
#include "Log.h"
#include "Paths.h"
#include "ResourceData.h"
#include "Resources.h"

namespace fw {

namespace {

// A file that is missing or can't be opened reads as an empty string, so non-empty content then
// counts as different and gets written.
std::string ReadWhole(const std::string& path) {
  std::string out;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    std::fclose(f);
  }
  return out;
}

bool MakeFolders(const std::string& folder, std::string* reason) {
  std::string part;
  // The loop runs up to and including the size so that the last folder is made without a trailing
  // slash: "/a/b" tries "/a", then "/a/b". The empty part before a leading slash is skipped.
  for (std::size_t i = 0; i <= folder.size(); ++i) {
    if (i < folder.size() && folder[i] != '/') continue;
    part = folder.substr(0, i);
    if (part.empty()) continue;
    if (::mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) {
      if (reason) *reason = part + ": " + std::strerror(errno);
      return false;
    }
  }
  return true;
}

// Writes the file whole (a temporary file renamed over it) unless it holds that already.
bool WriteIfDifferent(const std::string& path, const std::string& content, bool* changed,
                      std::string* reason) {
  // Leaves *changed as it was, so one flag can collect the outcome of several calls.
  if (ReadWhole(path) == content) return true;
  const std::size_t slash = path.rfind('/');
  if (slash != std::string::npos && !MakeFolders(path.substr(0, slash), reason)) return false;
  // In the same folder as the target, so the rename stays within one file system; the process id
  // keeps two running instances from sharing a temporary file.
  const std::string temp = path + ".new" + std::to_string(::getpid());
  FILE* f = std::fopen(temp.c_str(), "wb");
  if (!f) {
    if (reason) *reason = temp + ": " + std::strerror(errno);
    return false;
  }
  const bool written = std::fwrite(content.data(), 1, content.size(), f) == content.size();
  // The close comes first so that the file is closed even after a short write, and so that errors
  // in flushing buffered data are noticed before the rename.
  if (std::fclose(f) != 0 || !written || std::rename(temp.c_str(), path.c_str()) != 0) {
    if (reason) *reason = path + ": " + std::strerror(errno);
    std::remove(temp.c_str());
    return false;
  }
  if (changed) *changed = true;
  return true;
}

// Text inside an XML element or attribute.
std::string XmlText(const std::string& s) {
  // Each input character is looked at once, so the ampersands added here are not escaped again.
  // Single quotes pass unchanged, so attributes need double quotes around them.
  std::string out;
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// A desktop entry's string value: no line breaks, backslashes doubled.
std::string EntryValue(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '\n' || c == '\r') continue;
    if (c == '\\') out += '\\';
    out += c;
  }
  return out;
}

// Runs an update tool of the desktop databases where it is installed, and waits for it.
void RunTool(const char* tool, const std::string& folder) {
  if (::access(tool, X_OK) != 0) return;
  std::string why;
  const int pid = StartProgram(tool, {folder}, &why);
  // A negative pid skips the wait. Failure is only logged, as the files themselves are already
  // written.
  if (pid < 0 || WaitForProgram(pid, 20000) != 0)
    LogLine("ui: %s %s did not succeed %s", tool, folder.c_str(), why.c_str());
}

}  // namespace

std::string XdgDataHome() {
  const char* v = std::getenv("XDG_DATA_HOME");
  // A relative or empty value is passed over in favour of the default.
  if (v && *v == '/') return v;
  return JoinPath(HomeFolder(), ".local/share");
}

// Only the program is quoted; args are appended raw so that field codes keep working. "/opt/a
// b/50%" with "%f" gives "/opt/a b/50%%" %f, the quotes included.
std::string DesktopExecLine(const std::string& program, const std::string& args) {
  // The program's path in double quotes, with the characters the quoting reserves escaped.
  std::string quoted = "\"";
  for (char c : program) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    if (c == '%') {
      quoted += "%%";
      continue;
    }
    quoted += c;
  }
  quoted += '"';
  return args.empty() ? quoted : quoted + " " + args;
}

bool RegisterDesktopFileType(const DesktopFileType& t, std::string* reason, bool* changedOut) {
  // Refused before anything is written, and *changedOut is not set on this path.
  if (t.id.empty() || t.executable.empty() || t.executable[0] != '/') {
    if (reason) *reason = "no program path for the desktop entry";
    return false;
  }
  const std::string data = XdgDataHome();
  bool changed = false;
  bool ok = true;
  std::string why;

  bool haveIcon = false;
  // No icon number, or an image that can't be loaded, is no failure: the entry just gets no Icon
  // line. Only a failed write clears ok.
  if (t.iconResource) {
    QImage icon = LoadResourceImage(res::BlobKind::Icon, t.iconResource);
    if (!icon.isNull()) {
      QByteArray png;
      QBuffer buffer(&png);
      buffer.open(QIODevice::WriteOnly);
      icon.scaled(64, 64, Qt::KeepAspectRatio, Qt::SmoothTransformation).save(&buffer, "PNG");
      haveIcon = WriteIfDifferent(
          data + "/icons/hicolor/64x64/apps/" + t.id + ".png",
          std::string(png.constData(), static_cast<std::size_t>(png.size())), &changed, &why);
      ok = ok && haveIcon;
    }
  }

  std::string glob = t.extension;
  // ".tvr" becomes "*.tvr"; an extension without the leading dot is used as the pattern unchanged.
  if (!glob.empty() && glob[0] == '.') glob = "*" + glob;
  const std::string mime =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
      "  <mime-type type=\"" +
      XmlText(t.mimeType) +
      "\">\n"
      "    <comment>" +
      XmlText(t.typeComment) +
      "</comment>\n"
      "    <glob pattern=\"" +
      XmlText(glob) +
      "\"/>\n"
      "  </mime-type>\n"
      "</mime-info>\n";
  const bool mimeOk =
      WriteIfDifferent(data + "/mime/packages/" + t.id + ".xml", mime, &changed, &why);
  ok = ok && mimeOk;

  // Exec passes through two layers of escaping: a $ in the path becomes \$ from the quoting, then
  // \\$ from the string value rule.
  std::string entry =
      "[Desktop Entry]\n"
      "Type=Application\n"
      "Name=" +
      EntryValue(t.name) +
      "\n"
      "Comment=" +
      EntryValue(t.comment) +
      "\n"
      "Exec=" +
      EntryValue(DesktopExecLine(t.executable, "%f")) +
      "\n"
      "TryExec=" +
      EntryValue(t.executable) + "\n";
  // A bare name without folder or ending, which desktops look up in the icon theme folders.
  if (haveIcon) entry += "Icon=" + t.id + "\n";
  entry += "MimeType=" + t.mimeType +
           ";\n"
           "Terminal=false\n"
           "Categories=Science;Engineering;\n";
  // This opens a second group, so it has to come last: keys added after it would belong to the
  // print action.
  if (!t.printSwitch.empty())
    entry += "Actions=Print;\n\n[Desktop Action Print]\nName=Drucken\nName[en]=Print\nExec=" +
             EntryValue(DesktopExecLine(t.executable, t.printSwitch + " %f")) + "\n";
  // The call stands left of the && so that the entry is written even when an earlier step failed.
  ok = WriteIfDifferent(data + "/applications/" + t.id + ".desktop", entry, &changed, &why) && ok;

  // Run after all the writes, so each tool runs at most once and sees the finished files.
  if (changed) {
    RunTool("/usr/bin/update-mime-database", data + "/mime");
    RunTool("/usr/bin/update-desktop-database", data + "/applications");
  }
  if (changedOut) *changedOut = changed;
  // Each failing write overwrites why, so the last failure is the one reported.
  if (!ok && reason) *reason = why;
  return ok;
}

}  // namespace fw
