/*
 * Supplies the helpers with which a CAN export picks its target, formats its fields and writes the
 * finished text. The text is built whole in memory first: Number, Identifier, Quoted and MessageId
 * turn table entries into tokens of the format, and WriteFile puts the result on the disk in one
 * go. The functions keep no state between calls, so their order is free except that ChooseFile has
 * to supply the path.
 */
#include "CanDatabase.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "Card.h"
#include "CardStrings.h"
#include "CommonDialogs.h"
#include "ResourceData.h"
#include "Log.h"
#include "SettingsForm.h"
#include "TextUtil.h"

namespace candb {

bool ChooseFile(fw::Wnd* owner, std::string& path) {
  fw::FileDialog dlg(false, "dbc", {}, fw::OFN_HIDEREADONLY | fw::OFN_OVERWRITEPROMPT,
                     "CAN dbc (*.dbc)|*.dbc||", owner);
  if (dlg.DoModal() != fw::IDOK) return false;
  path = dlg.GetPathName();
  return !path.empty();
}

bool WriteFile(const std::string& path, const std::string& text) {
  std::string reason;
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) {
    reason = std::strerror(errno);
  } else {
    // Truncated only once no other writer holds it.
    bool ok = ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::ftruncate(fd, 0) == 0;
    // A write may take just a part of the text or be interrupted by a signal, so the loop goes on
    // from the bytes already done. An empty text skips it and leaves an empty file.
    for (std::size_t done = 0; ok && done < text.size();) {
      const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0)
        ok = false;
      else
        done += static_cast<std::size_t>(n);
    }
    if (!ok) reason = std::strerror(errno);
    // A close can still report a failed write. Its reason counts only when no earlier step failed,
    // so the first error is the one told.
    if (::close(fd) != 0 && ok) {
      ok = false;
      reason = std::strerror(errno);
    }
    if (ok) return true;
  }
  fw::LogLine("CAN database %s not written: %s", path.c_str(), reason.c_str());
  CCard::Tell(CCardMessage::kError,
              FillText(CardText("Die CAN-Datei %s kann nicht geschrieben werden:\n%s",
                                "The CAN data base file %s cannot be written:\n%s"),
                       {path, reason}, "s"));
  return false;
}

std::string Number(std::string_view text) { return FormatC("%.12g", ParseNumberWithPrefix(text)); }

std::string Identifier(std::string_view text) {
  std::string out;
  for (char c : text) {
    const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    out += keep ? c : '_';
  }
  if (!out.empty() && out[0] >= '0' && out[0] <= '9') out.insert(out.begin(), '_');
  return out;
}

std::string Quoted(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c == '"') c = '\'';
  return StripControlChars(out);
}

std::uint32_t MessageId(int id) {
  // The mask keeps 29 bits, which also clears the sign bits of a negative id. 0x7FF stays as it
  // is, 0x800 becomes 0x80000800.
  const std::uint32_t v = static_cast<std::uint32_t>(id) & 0x1FFFFFFFu;
  return v > 0x7FFu ? v | 0x80000000u : v;
}

}  // namespace candb
