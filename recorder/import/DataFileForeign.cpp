// Helpers shared by the foreign binary formats of the data-file reader (binary ".dat", TEAC,
// RPC III, DIAdem, imc FAMOS, dcf): companion files, the read-ahead window of interleaved
// files, the linear reads of FAMOS and dcf files and their check against the file.
#include <algorithm>
#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include "DataFile.h"
#include "Paths.h"
#include "TextUtil.h"

namespace {

// Interleaved files: the window read ahead at a miss. Reading every channel of a step of
// 8,192 frames in turn then costs one system call for all of them.
constexpr std::int64_t kWindowBytes = 4 << 20;

bool IsRegularFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

std::string CDataFile::FindCompanionFile(const std::string& name, const char* ext) {
  const std::string native = fw::NativePath(name);
  if (native.size() < 4) return {};
  const std::string wanted = native.substr(0, native.size() - 4) + ext;
  if (IsRegularFile(wanted)) return wanted;
  // Files copied from other systems keep the letter case their writer chose ("X.HDR").
  const std::size_t slash = wanted.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : wanted.substr(0, slash);
  const std::string leaf = slash == std::string::npos ? wanted : wanted.substr(slash + 1);
  if (leaf.empty()) return {};
  DIR* dir = ::opendir(folder.empty() ? "/" : folder.c_str());
  if (dir == nullptr) return {};
  std::vector<std::string> matches;
  while (const dirent* e = ::readdir(dir))
    if (::strcasecmp(e->d_name, leaf.c_str()) == 0) matches.emplace_back(e->d_name);
  ::closedir(dir);
  // Several spellings: the same one every time.
  std::sort(matches.begin(), matches.end());
  for (const std::string& m : matches) {
    const std::string path = (folder.empty() ? std::string() : folder) + "/" + m;
    if (IsRegularFile(path)) return path;
  }
  return {};
}

void CDataFile::ResetForeignState() {
  m_nFileLength = 0;
  m_Window.clear();
  m_Window.shrink_to_fit();
  m_nWindowStart = -1;
  m_nWindowLength = 0;
  m_nRpcGroup = 0;
  m_bRpcBigEndian = false;
  m_nTeacGpsRecord = -1;
  m_nTeacGpsChannel = -1;
  m_dTeacGpsValue = 0.0;
}

const std::uint8_t* CDataFile::WindowBytes(std::int64_t offset, std::size_t count,
                                           std::size_t* got) {
  *got = 0;
  const std::int64_t n = static_cast<std::int64_t>(count);
  if (offset < 0) return m_Window.data();
  if (m_nWindowStart < 0 || offset < m_nWindowStart ||
      offset + n > m_nWindowStart + m_nWindowLength) {
    const std::int64_t want = std::max(n, kWindowBytes);
    const std::int64_t length = std::min(want, std::max<std::int64_t>(0, m_nFileLength - offset));
    if (length <= 0) return m_Window.data();
    if (m_Window.size() < static_cast<std::size_t>(length)) m_Window.resize(static_cast<std::size_t>(length));
    const std::int64_t read = ReadAt(offset, m_Window.data(), static_cast<std::size_t>(length));
    if (read < 0) {
      m_nWindowStart = -1;
      m_nWindowLength = 0;
      return m_Window.data();
    }
    m_nWindowStart = offset;
    m_nWindowLength = read;
  }
  const std::int64_t have = std::min(n, m_nWindowStart + m_nWindowLength - offset);
  *got = static_cast<std::size_t>(std::max<std::int64_t>(0, have));
  return m_Window.data() + (offset - m_nWindowStart);
}

int CDataFile::ReadLinearChannel(double* out, int channel, int count, int bit) {
  CDataFileChannel& c = m_Channels[static_cast<std::size_t>(channel)];
  const std::int64_t pos = c.nPosition;
  if (pos >= c.nFrames) return 0;
  const int n = static_cast<int>(std::min<std::int64_t>(count, c.nFrames - pos));
  const int got = ReadLinear(out, channel, pos, n, bit);
  c.nPosition += got;
  return got;
}

bool CDataFile::CheckLinearChannels() {
  for (int i = 0; i < m_Header.nChannels; ++i) {
    const CDataFileChannel& c = m_Channels[static_cast<std::size_t>(i)];
    const int code = EffectiveCode(c);
    const std::int64_t frames = c.nFrames;
    if (frames < 0) return Fail(FormatC("Channel %d of the file has a negative sample count", i + 1));
    if (frames == 0) continue;
    // Packed bits take a byte for eight samples, the others their width each.
    std::int64_t need = frames / 8 + (frames % 8 != 0), end = 0;
    const bool overflow =
        code != scDigital && __builtin_mul_overflow(frames, CodeWidth(code), &need);
    if (overflow || c.nDataOffset < 0 || __builtin_add_overflow(c.nDataOffset, need, &end) ||
        end > m_nFileLength)
      return Fail(FormatC("Channel %d claims %lld samples that the file does not hold: the "
                          "file is cut short or damaged",
                          i + 1, static_cast<long long>(frames)));
  }
  return true;
}
