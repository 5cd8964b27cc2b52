// The ZAVaVoz 4 card's header for the recorder's own medium: after a programming, while
// the recorder reports a medium, the data-file header goes to the recorder packed (a
// record "c1:\n" + LZW without zero bytes) and stays on the PC as a ".khd" copy, so that a
// recording the PC did not take can be read with its channels later.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <vector>

#include "CardStrings.h"
#include "CardVOZA.h"
#include "Frame.h"
#include "Log.h"
#include "LzwCodec.h"
#include "Paths.h"
#include "StatusBar.h"
#include "TextUtil.h"

namespace {

constexpr const char* kRecordHead = "c1:\n";
constexpr const char* kZeroEscape = "DEAF";

void ShowInStatusBar(const std::string& text) {
  fw::FrameWnd* frame = fw::GetMainWnd();
  if (fw::StatusBar* bar = frame ? frame->GetStatusBar() : nullptr) bar->SetMessage(text);
}

}  // namespace

std::string CCardVOZA::PackMediaHeader(const std::string& header) {
  const std::size_t head = std::strlen(kRecordHead);
  // The coder's worst case, then four bytes for each packed byte at most.
  std::vector<std::uint8_t> packed(CLzwCodec::MaxPackedSize(header.size()) + 1);
  int n = 0;
  if (!header.empty()) {
    CLzwCodec codec;
    n = codec.Compress(reinterpret_cast<const std::uint8_t*>(header.data()),
                       static_cast<int>(header.size()), packed.data(),
                       static_cast<int>(packed.size()));
    if (n < 0) {
      fw::LogLine("ZAVaVoz 4: the media header cannot be packed: %s", codec.ErrorText().c_str());
      n = 0;
    }
  }
  std::vector<std::uint8_t> record(head + static_cast<std::size_t>(n));
  std::memcpy(record.data(), kRecordHead, head);
  std::memcpy(record.data() + head, packed.data(), static_cast<std::size_t>(n));
  return EscapeZeroBytes(record.data(), record.size());
}

std::string CCardVOZA::EscapeZeroBytes(const std::uint8_t* bytes, std::size_t length) {
  // One pass: the record grows by three bytes for each zero byte.
  std::string out;
  out.reserve(4 * length + 1);
  for (std::size_t i = 0; i < length; ++i) {
    if (bytes[i] == 0)
      out += kZeroEscape;
    else
      out += static_cast<char>(bytes[i]);
  }
  return out;
}

int CCardVOZA::GetMediaHeaderLimit() const {
  return ParseNumberWithPrefix(m_RecorderUnit.GetFirmware()) > 2.539999 ? 129024 : 30487;
}

bool CCardVOZA::WriteMediaHeaderCopy(const std::string& header, std::string& path) {
  const std::string folder = ZavaVoz4MediaFolder();
  const std::time_t now = std::time(nullptr);
  std::tm t{};
  localtime_r(&now, &t);
  path = fw::JoinPath(folder, FormatC("%4d%02d%02d_%02d%02d%02d.khd", t.tm_year + 1900,
                                      t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec));
  // Each line of the header ends in CR LF; the copy is written as text files were, every
  // line feed with a carriage return before it.
  std::string text;
  text.reserve(header.size() + header.size() / 16);
  for (char c : header) {
    if (c == '\n') text += '\r';
    text += c;
  }
  if (!fw::MakeFolders(folder)) return false;
  // A new file of our own under a temporary name, then renamed over the name: a link
  // planted under the name is replaced, never followed.
  std::string temp = path + ".XXXXXX";
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) return false;
  bool ok = true;
  for (std::size_t done = 0; ok && done < text.size();) {
    const ssize_t w = ::write(fd, text.data() + done, text.size() - done);
    ok = w > 0;
    if (ok) done += static_cast<std::size_t>(w);
  }
  ok = ::close(fd) == 0 && ok;
  if (ok) ok = ::rename(temp.c_str(), path.c_str()) == 0;
  if (!ok) ::unlink(temp.c_str());
  return ok;
}

void CCardVOZA::WriteMediaHeader() {
  g_Acq.StartTriggerAt = -1;
  g_Acq.StopTriggerAt = -1;
  WriteHeader();
  const std::string header = GetHeaderText();
  std::string path;
  if (!WriteMediaHeaderCopy(header, path)) {
    const std::string text =
        FillText(CardText("Die Kopie des Kanalkopfs \"%s\" l\xE4sst sich nicht schreiben: %s",
                          "The copy of the channel header \"%s\" cannot be written: %s"),
                 {path, std::strerror(errno)});
    fw::LogLine("ZAVaVoz 4: %s", text.c_str());
    ShowInStatusBar(text);
  }
  const std::string record = PackMediaHeader(header);
  if (static_cast<long long>(record.size()) > GetMediaHeaderLimit())
    Tell(CCardMessage::kWarning,
         "Channel definition is to big for ZAVaVoz4.\nThis means that in later analysis the "
         "channel name, units, CAN definition etc. are missing.\nStill you start the "
         "measurement. Your data is save stored.");
  if (m_pWriteLMFHeader) m_pWriteLMFHeader(record.c_str(), static_cast<int>(record.size()));
}
