// Helpers shared by the foreign binary formats of the data-file reader (binary ".dat", TEAC,
// RPC III, DIAdem, imc FAMOS, dcf): companion files, the linear reads of FAMOS and dcf
// files and their check against the file. The interleaved formats read through the
// read-ahead view of DataFileView.cpp (ViewBytes), which the file length at Open bounds.
#include <algorithm>
#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include "DataFile.h"
#include "Paths.h"
#include "TextUtil.h"

namespace {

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
  m_nRpcGroup = 0;
  m_bRpcBigEndian = false;
  m_nTeacGpsRecord = -1;
  m_nTeacGpsChannel = -1;
  m_dTeacGpsValue = 0.0;
}

int CDataFile::ReadLinearChannel(double* out, int channel, int count, int bit) {
  CDataFileChannel& c = m_Channels[static_cast<std::size_t>(channel)];
  const int n = SamplesLeft(channel, count);
  if (n == 0) return 0;
  const int got = ReadLinear(out, channel, c.nPosition, n, bit);
  c.nPosition += got;
  return got;
}

bool CDataFile::CheckLinearChannels() {
  for (int i = 0; i < m_Header.nChannels; ++i) {
    const CDataFileChannel& c = m_Channels[static_cast<std::size_t>(i)];
    const int code = EffectiveCode(c);
    const std::int64_t frames = c.nFrames;
    if (frames < 0)
      return Fail(FormatC("Channel %d of the file has a negative sample count", i + 1));
    if (frames == 0) continue;
    // Packed bits take a byte for eight samples, the others their width each.
    std::int64_t need = frames / 8 + (frames % 8 != 0), end = 0;
    const bool overflow =
        code != scDigital && __builtin_mul_overflow(frames, CodeWidth(code), &need);
    if (overflow || c.nDataOffset < 0 || __builtin_add_overflow(c.nDataOffset, need, &end) ||
        end > m_Fmt.nFileLength)
      return Fail(
          FormatC("Channel %d claims %lld samples that the file does not hold: the "
                  "file is cut short or damaged",
                  i + 1, static_cast<long long>(frames)));
  }
  return true;
}
