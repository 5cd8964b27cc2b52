// Chapter 10 recordings of the ZAVaVoz 4 recorder (type 14), through the ZAVaVoz 4 API
// library (Ch10Library.h). The channel table comes from the header text the recorder
// stored with the recording, else from a header file (".khd") the user picks, else from
// the library's modules and channels. The values: the library extracts each channel's
// values into a file of the user's cache folder when the recording is opened; reads come
// from there, and Close removes the files.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <utility>

#include "Ch10Library.h"
#include "DataFile.h"
#include "Log.h"
#include "Paths.h"
#include "TextUtil.h"

namespace {

// The recorder's type codes of its 8-bit modules (VozaApi.h).
constexpr int kAnh100TypeCode = 8;
constexpr int kAnh101TypeCode = 9;

constexpr const char* kLibraryWrong =
    "Something wrong with the ch10.dll library.\nMaybe old Version or not in the Zarvesk folder ?";

// One chooser serves all CDataFile objects. As a local static it is built at the first call, so it
// can be set during static initialisation too.
CDataFile::Ch10HeaderChooser& Chooser() {
  static CDataFile::Ch10HeaderChooser chooser;
  return chooser;
}

}  // namespace

void CDataFile::SetCh10HeaderChooser(Ch10HeaderChooser chooser) { Chooser() = std::move(chooser); }

// Tries the sources of the channel table in order, then reopens the file and extracts the values.
// A bad header does not fail the open; an unbound library, an unreadable recording or a failed
// reopening does.
bool CDataFile::OpenCh10() {
  std::string bindMessage;
  if (!ch10::BindCh10Library(&bindMessage))
    return FailShown(bindMessage.empty() ? kLibraryWrong : bindMessage + "\n\n" + kLibraryWrong);
  const std::string path = GetFilePath();
  CFile64::Close();

  // Held until the return: ReadCh10LibraryChannels and ExtractCh10Values call the library without
  // locking and rely on this lock.
  std::lock_guard<std::mutex> lock(ch10::RecordingLock());
  const ch10::HeaderText header = ch10::ReadCh10HeaderText(fw::NativePath(path));
  if (!header.readable)
    return Fail("\"" + path + "\" is not a recording the ZAVaVoz 4 library can read");
  bool haveChannels = header.found && ReadCh10Header(header.text);
  if (!haveChannels && header.found)
    fw::LogLine("ch10: the header text of %s cannot be read: %s", path.c_str(), m_strError.c_str());
  if (!haveChannels && Chooser()) {
    // No usable header in the recording: the user may name its header file.
    const std::string chosen = Chooser()();
    // An empty name means no file was picked; the library's channels are then taken.
    if (!chosen.empty()) {
      std::ifstream in(fw::NativePath(chosen), std::ios::binary);
      std::string text;
      if (in) text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      haveChannels = in && !text.empty() && ReadCh10Header(text);
      if (!haveChannels)
        fw::LogLine("ch10: the header file %s cannot be read; the library's channels are taken",
                    chosen.c_str());
    }
  }
  if (!haveChannels) ReadCh10LibraryChannels();
  // A header that was turned down may have left its message. It must go before ExtractCh10Values,
  // which stores its own error here.
  m_strError.clear();

  if (!CFile64::Open(path, modeRead | shareDenyWrite)) return FailShown("Can't reopen ch10 file");
  // The outcome does not change the result: if extraction fails, the recording still opens with
  // its channels, but with zero frames.
  ExtractCh10Values();
  return true;
}

// Parses into an emptied table, so nothing of an earlier attempt mixes in, and empties it again on
// failure. The interval of 1.0 stands when the text sets none.
bool CDataFile::ReadCh10Header(const std::string& text) {
  for (CDataFileChannel& c : m_Channels) c.Reset();
  m_Header.Reset();
  m_Header.dSampleInterval = 1.0;
  SetReadText(text);
  if (ParseKdtHeader()) return true;
  for (CDataFileChannel& c : m_Channels) c.Reset();
  m_Header.Reset();
  return false;
}

void CDataFile::ReadCh10LibraryChannels() {
  for (CDataFileChannel& c : m_Channels) c.Reset();
  m_Header.Reset();
  const int modules = ch10::Proc<QZ_CH10_GETMODULECOUNT>(ch10::kDatCh10GetModuleCount)();
  const int rate = ch10::Proc<QZ_CH10_GETSAMPLERATE>(ch10::kDatCh10GetSampleRate)();
  // A rate of 1000 gives 0.001; a rate of zero or below falls back to 1.0 instead of dividing by
  // it.
  const double interval = rate > 0 ? 1.0 / rate : 1.0;
  m_Header.dSampleInterval = interval;
  int n = 0;
  for (int m = 0; m < modules && n < kMaxChannels; ++m) {
    const int channels = ch10::Proc<QZ_CH10_GETMAXCHANNELS>(ch10::kDatCh10GetMaxChannels)(m);
    const int width = ch10::Proc<QZ_CH10_GETDATAWIDTH>(ch10::kDatCh10GetDataWidth)(m);
    // An "ANH100" or "ANH101" resolves 8 bits: +-127.5 counts span its range.
    const int type = ch10::Proc<QZ_CH10_GETMODULETYPE>(ch10::kDatCh10GetModuleType)(m);
    const bool eightBits = type == kAnh100TypeCode || type == kAnh101TypeCode;
    for (int k = 0; k < channels && n < kMaxChannels; ++k) {
      // Inactive channels take no table entry, so the table index n differs from k; nModule and
      // nModuleChannel keep the place that ExtractCh10Values needs.
      if (ch10::Proc<QZ_CH10_GETCHANNELACTIVE>(ch10::kDatCh10GetChannelActive)(m, k) == 0) continue;
      CDataFileChannel& c = m_Channels[static_cast<std::size_t>(n++)];
      c.strName = FormatC("Mod%d:%d", m, k);
      c.strUnit = "V";
      c.dOffset = 0.0;
      // The range becomes a factor per count. A range of 5 gives 5 / 127.5 = 0.0392 with 8 bits
      // and 5 / 32768 = 0.000153 with two-byte values. The 8-bit test comes first, whatever width
      // the module reports.
      c.dAmplification = ch10::Proc<QZ_CH10_GETINPRANGE>(ch10::kDatCh10GetInpRange)(m, k);
      if (eightBits)
        c.dAmplification /= 127.5;
      else if (width == 2)
        c.dAmplification *= 0.000030517578125;  // 2^-15
      else if (width == 4)
        c.dAmplification *= 0.0000000004656612873077393;  // 2^-31
      c.dSampleInterval = interval;
      c.nModule = m;
      c.nModuleChannel = k;
    }
  }
  m_Header.nChannels = n;
}

// Works in two passes: channels are registered with a file each, one conversion follows, and then
// the frame counts are set. A channel that drops out on the way keeps zero frames and no value
// file.
void CDataFile::ExtractCh10Values() {
  // The member holds one folder path, so the folder of an earlier extraction must go before the
  // path is replaced.
  RemoveCh10Values();
  const int count = GetChannelCount();
  for (int i = 0; i < count; ++i) m_Channels[static_cast<std::size_t>(i)].nFrames = 0;
  m_Header.nFrames = 0;
  const std::string cache = fw::UserCacheFolder();
  // mkdtemp writes the unique name over the six X in this string, so folder holds the real path
  // afterwards.
  std::string folder = fw::JoinPath(cache, "ch10-XXXXXX");
  if (!fw::MakeFolders(cache) || ::mkdtemp(folder.data()) == nullptr) {
    m_strError = "The values of the recording cannot be extracted: no folder in " + cache;
    fw::LogLine("ch10: %s", m_strError.c_str());
    return;
  }
  // Stored before the export starts, so RemoveCh10Values finds the folder even when the extraction
  // fails.
  m_strCh10Folder = folder;
  std::vector<int> named;
  std::set<std::pair<int, int>> places;
  for (int i = 0; i < count; ++i) {
    CDataFileChannel& c = m_Channels[static_cast<std::size_t>(i)];
    if (c.nModule < 0 || c.nModuleChannel < 0) continue;
    // The recording holds one value a place: a second header channel of the place (the
    // counter of an "Analog+RPM" row) would only repeat the first one's values.
    if (!places.insert({c.nModule, c.nModuleChannel}).second) {
      fw::LogLine("ch10: %s has no values of its own in the recording (module %d, channel %d)",
                  c.strName.c_str(), c.nModule, c.nModuleChannel);
      continue;
    }
    const std::string file = fw::JoinPath(folder, FormatC("%d.val", i));
    if (ch10::Proc<QZ_CH10_EXPORTSETCHANNEL>(ch10::kDatExportSetChannel)(
            c.nModule, c.nModuleChannel, file.c_str()) < 0)
      continue;
    c.strValueFile = file;
    c.nValueWidth = ch10::Proc<QZ_CH10_GETDATAWIDTH>(ch10::kDatCh10GetDataWidth)(c.nModule);
    named.push_back(i);
  }
  // With no channel registered the conversion is skipped and the count is 0; the export is ended
  // in either case, also after a negative result.
  const std::int64_t frames =
      named.empty() ? 0
                    : ch10::Proc<QZ_CH10_EXPORTCONVERTCHANNELS>(ch10::kDatExportConvertChannels)();
  ch10::Proc<QZ_CH10_EXPORTDONE>(ch10::kDatExportDone)();
  if (frames < 0) {
    m_strError = "The library could not extract the values of the recording";
    fw::LogLine("ch10: %s", m_strError.c_str());
  }
  for (int i : named) {
    CDataFileChannel& c = m_Channels[static_cast<std::size_t>(i)];
    // ReadCh10Samples converts two-byte and four-byte values; a channel of another width loses its
    // file name and so reads as empty.
    if (frames < 0 || (c.nValueWidth != 2 && c.nValueWidth != 4)) {
      c.strValueFile.clear();
      continue;
    }
    c.nFrames = frames;
    m_Header.nFrames = std::max(m_Header.nFrames, frames);
  }
}

// Empties the folder first, since rmdir removes just an empty one. Clearing the path makes a
// second call do nothing.
void CDataFile::RemoveCh10Values() {
  if (m_strCh10Folder.empty()) return;
  if (DIR* d = ::opendir(m_strCh10Folder.c_str())) {
    while (dirent* e = ::readdir(d))
      if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
        ::unlink(fw::JoinPath(m_strCh10Folder, e->d_name).c_str());
    ::closedir(d);
  }
  ::rmdir(m_strCh10Folder.c_str());
  m_strCh10Folder.clear();
}

int CDataFile::ReadCh10Samples(double* out, int channel, int count, int bit) {
  CDataFileChannel& c = m_Channels[static_cast<std::size_t>(channel)];
  const int n = SamplesLeft(channel, count);
  if (n == 0 || c.strValueFile.empty()) return 0;
  const int fd = ::open(c.strValueFile.c_str(), O_RDONLY | O_CLOEXEC);
  // The comma drops the result of Fail, so the caller gets 0 samples and the message is kept.
  if (fd < 0) return Fail("Cannot read the values of channel " + c.strName), 0;
  const std::size_t bytes = static_cast<std::size_t>(n) * static_cast<std::size_t>(c.nValueWidth);
  // The buffer grows but does not shrink, so repeated reads of one size allocate once.
  if (m_ReadBuf.size() < bytes) m_ReadBuf.resize(bytes);
  const ssize_t got =
      ::pread(fd, m_ReadBuf.data(), bytes, static_cast<off_t>(c.nPosition * c.nValueWidth));
  ::close(fd);
  if (got < 0) return Fail("Cannot read the values of channel " + c.strName), 0;
  // Bytes of an incomplete last value are dropped: 7 bytes of width 2 give 3 values.
  const int values =
      static_cast<int>(static_cast<std::size_t>(got) / static_cast<std::size_t>(c.nValueWidth));
  ConvertRaw(m_ReadBuf.data(), values, c.nValueWidth == 4 ? scInt32 : scInt16, c, bit, out);
  // Moves on by the values really read, so after a short read the next call continues at the first
  // one not delivered.
  c.nPosition += values;
  return values;
}
