/*
 * Fills one channel description, CMdfFileInfo, from two sources: an outside library bound at run
 * time for MDF 3, and CMdf4Reader for MDF 4. On the MDF 3 path, opening a file loads the library
 * if needed, takes a handle and copies the channel list. Reads then pass the stored reference
 * numbers back with that handle. Handles from different CMdf3File objects share one process-wide
 * binding, whose user count decides whether a refused open may unload it. The MDF 4 functions keep
 * no state of their own: the caller's reader must stay open between listing and reading.
 */
#include "MdfImport.h"

#include "CodePage.h"
#include "Library.h"
#include "Log.h"
#include "Mdf4Reader.h"
#include "Paths.h"
#include "QzMdfApi.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <mutex>

namespace {

// The process-wide binding of QZMDF.DLL. Users are the files that hold a handle; the
// library is never unloaded under them.
struct MdfLibrary {
  // Held by OpenHandle and Close while they bind the library or change the user count. It is not
  // recursive, so neither may call the other while holding it.
  std::mutex mutex;
  fw::Library library;
  // Raised for each handle OpenHandle obtains and lowered when Close returns it.
  int users = 0;
  QZMDF_FileOpen fileOpen = nullptr;
  QZMDF_FileClose fileClose = nullptr;
  QZMDF_GetChannelInfo getChannelInfo = nullptr;
  QZMDF_GetWerte getWerte = nullptr;
};

MdfLibrary& Lib() {
  static MdfLibrary lib;
  return lib;
}

const char kMissing[] = "QZMDF.DLL oder MdfLibqz.dll fehlt";

std::string TrimEnd(const char* text, size_t size) {
  // strnlen bounds the scan, so a fixed-size field filled to its last byte needs no terminator.
  std::string s(text, strnlen(text, size));
  while (!s.empty() &&
         (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.pop_back();
  return s;
}

}  // namespace

void SplitMdfComment(std::string_view comment, std::vector<std::string>& lines) {
  const size_t mark = comment.find('\x01');
  std::string_view head = comment.substr(0, mark);
  // Stepping past each tab ends the loop even when the text ends in one: "a\t\tb" gives "a" and
  // "b", and an empty head gives no line.
  for (size_t from = 0; from <= head.size();) {
    size_t tab = head.find('\t', from);
    if (tab == std::string_view::npos) tab = head.size();
    if (tab > from) lines.emplace_back(head.substr(from, tab - from));
    from = tab + 1;
  }
  if (mark == std::string_view::npos) return;
  std::string line = "$MDFText:";
  // With its line breaks replaced, the text stays a single header line: "a", CR, LF, "b" is stored
  // as "$MDFText:a", 0x01, 0x02, "b", and only the CR LF added at the end is real.
  for (char c : comment.substr(mark + 1)) line += c == '\r' ? '\x01' : c == '\n' ? '\x02' : c;
  line += "\r\n";
  lines.push_back(std::move(line));
}

CMdf3File::~CMdf3File() { Close(); }

bool CMdf3File::OpenHandle(std::string* reason, bool* tellUser) {
  MdfLibrary& lib = Lib();
  std::lock_guard<std::mutex> lock(lib.mutex);
  if (!lib.library.IsLoaded()) {
    std::string why;
    if (!lib.library.Load("QZMDF.DLL", &why)) {
      fw::LogLine("%s", why.c_str());
      if (reason) *reason = kMissing;
      if (tellUser) *tellUser = true;
      return false;
    }
    lib.fileOpen = lib.library.Function<QZMDF_FileOpen>("MDF_FileOpen");
    lib.fileClose = lib.library.Function<QZMDF_FileClose>("MDF_FileClose");
    lib.getChannelInfo = lib.library.Function<QZMDF_GetChannelInfo>("MDF_GetChannelInfo");
    lib.getWerte = lib.library.Function<QZMDF_GetWerte>("MDF_GetWerte");
    if (!lib.fileOpen || !lib.fileClose || !lib.getChannelInfo || !lib.getWerte) {
      // An incomplete library is never called.
      std::string path = lib.library.Path();
      lib.library.Free();
      lib.fileOpen = nullptr;
      lib.fileClose = nullptr;
      lib.getChannelInfo = nullptr;
      lib.getWerte = nullptr;
      fw::LogLine("%s lacks one of the MDF_ entry points", path.c_str());
      if (reason) *reason = kMissing;
      if (tellUser) *tellUser = true;
      return false;
    }
  }
  const std::string native = fw::Cp1252ToUtf8(fw::NativePath(name_));
  const int h = lib.fileOpen(native.c_str());
  // Only positive handles are accepted, because handle_ uses 0 for "no handle".
  if (h <= 0) {
    // Other files may still hold handles into the library, so it is freed only when the count is
    // zero.
    if (lib.users == 0) lib.library.Free();
    if (reason) *reason = "QZMDF.DLL cannot read " + name_;
    return false;
  }
  handle_ = h;
  ++lib.users;
  return true;
}

bool CMdf3File::Open(const std::string& name, CMdfFileInfo& info, std::string* reason,
                     bool* tellUser) {
  if (tellUser) *tellUser = false;
  info = CMdfFileInfo();
  Close();
  // Kept after Close, so that ReadSamples can open the same file again.
  name_ = name;
  if (!OpenHandle(reason, tellUser)) return false;

  std::vector<QZMDF_CHANNELINFO> records(QZMDF_MAX_CHANNELS);
  std::vector<char> text(QZMDF_TEXT_SIZE + 1, 0);
  char timeText[QZMDF_TIME_SIZE + 1] = {};
  char dateText[QZMDF_TIME_SIZE + 1] = {};
  int n = Lib().getChannelInfo(handle_, records.data(), text.data(), timeText, dateText,
                               QZMDF_OPTIONS_ALL);
  if (n < 0) {
    if (reason) *reason = "QZMDF.DLL cannot list the channels of " + name;
    Close();
    return false;
  }
  // Bounds the library's count by both the records buffer and the channel table before it is used
  // as an index.
  n = std::min(n, std::min(QZMDF_MAX_CHANNELS, kMdfMaxChannels));
  // The buffers are one byte longer than promised: a text the library leaves open ends
  // here.
  SplitMdfComment(std::string_view(text.data(), strnlen(text.data(), QZMDF_TEXT_SIZE)),
                  info.headerLines);
  info.startTime = TrimEnd(timeText, QZMDF_TIME_SIZE);
  info.startDate = TrimEnd(dateText, QZMDF_TIME_SIZE);
  info.channels.resize(size_t(n));
  for (int i = 0; i < n; ++i) {
    const QZMDF_CHANNELINFO& r = records[size_t(i)];
    CMdfChannelInfo& c = info.channels[size_t(i)];
    c.name = TrimEnd(r.name, sizeof r.name);
    c.unit = TrimEnd(r.unit, sizeof r.unit);
    // A negative count becomes 0, which makes ReadSamples return at once for that channel.
    c.frameCount = std::max<int32_t>(r.valueCount, 0);
    c.sampleInterval = r.sampleInterval;
    c.ref1 = r.ref1;
    c.ref2 = r.ref2;
    c.kept = r.kept;
  }
  return true;
}

void CMdf3File::Close() {
  if (handle_ == 0) return;
  MdfLibrary& lib = Lib();
  std::lock_guard<std::mutex> lock(lib.mutex);
  lib.fileClose(handle_);
  handle_ = 0;
  --lib.users;
}

int CMdf3File::ReadSamples(const CMdfChannelInfo& channel, int64_t first, double* out, int count,
                           std::string* reason) {
  if (count <= 0 || first < 0 || first >= channel.frameCount) return 0;
  // The library takes the start index as an int, so a larger one must be refused before the cast
  // below.
  if (first > INT_MAX) {
    if (reason) *reason = "value index beyond the reach of QZMDF.DLL";
    return 0;
  }
  // The minimum is taken in 64 bits, before narrowing. With 1000 values, first 990 and count 64,
  // 10 are requested.
  count = int(std::min<int64_t>(count, channel.frameCount - first));
  // A reopened file is not listed again: the reference numbers from the earlier listing are used
  // with the new handle.
  if (handle_ == 0 && (name_.empty() || !OpenHandle(reason, nullptr))) return 0;
  if (values_.size() < size_t(count)) values_.resize(size_t(count));
  int got = Lib().getWerte(handle_, values_.data(), channel.ref1, channel.ref2, int(first), count);
  if (got < 0) {
    if (reason) *reason = "QZMDF.DLL cannot read the values of " + channel.name;
    return 0;
  }
  // Keeps the copy inside both buffers should the library report more than was requested.
  got = std::min(got, count);
  for (int i = 0; i < got; ++i) out[i] = values_[size_t(i)];
  return got;
}

// On failure info is left empty, even if the reader still has channels in its table.
bool OpenMdf4File(CMdf4Reader& reader, const std::string& name, CMdfFileInfo& info,
                  std::string* reason) {
  info = CMdfFileInfo();
  if (!reader.Open(name)) {
    if (reason) *reason = reader.GetLastError();
    return false;
  }
  const int n = std::min(reader.GetChannelCount(), kMdfMaxChannels);
  info.channels.resize(size_t(n));
  for (int i = 0; i < n; ++i) {
    CMdfChannelInfo& c = info.channels[size_t(i)];
    c.name = reader.GetChannelName(i);
    c.unit = reader.GetChannelUnit(i);
    c.frameCount = reader.GetRecordCount(i);
    c.masterChannel = reader.GetMasterChannel(i);
    c.sampleInterval = 1.0;
  }
  info.warnings = reader.GetWarnings();
  return true;
}

// Seeking before each read makes the result depend on first alone, not on where the channel's
// cursor was left. A return of 0 can mean the end or an error; the reader's GetLastError tells
// which.
int ReadMdf4Samples(CMdf4Reader& reader, int channel, int64_t first, double* out, int count) {
  if (!reader.SeekSample(first, channel)) return 0;
  return reader.ReadSamples(out, count);
}
