// The data-file reader object: opening by name, the file type, channel texts, counts,
// intervals, header values, positions and the sample reads with their conversion. The
// dispatch points of the file types are OpenByType, ReadByType and ReadFramesAt.
#include "DataFile.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <unistd.h>

#include "DataFileText.h"
#include "Mdf4Reader.h"
#include "MdfImport.h"
#include "Paths.h"
#include "TextUtil.h"

namespace {

// Extensions in the order they are tried, and their types.
struct TypeEntry {
  const char* ext;
  int type;
};
// The first match wins. The extensions must be in lower case, because GetTypeFromName lowers the
// name's extension before it compares.
constexpr TypeEntry kTypes[] = {
    {"rpc", CDataFile::ftRpc},         {"rsp", CDataFile::ftRpc},
    {"rsp1", CDataFile::ftRpc},        {"r32", CDataFile::ftDiademR32},
    {"r64", CDataFile::ftDiademR64},   {"w16", CDataFile::ftDiademW16},
    {"bus", CDataFile::ftBus},         {"kdt", CDataFile::ftKdt},
    {"raw", CDataFile::ftFamos},       {"dcf", CDataFile::ftDcf},
    {"txt", CDataFile::ftText},        {"asc", CDataFile::ftText},
    {"csv", CDataFile::ftText},        {"mdf", CDataFile::ftMdf3},
    {"mf4", CDataFile::ftMdf4},        {"dmd", CDataFile::ftAsciiHeader},
    {"tgt", CDataFile::ftAsciiHeader}, {"acq", CDataFile::ftAsciiHeader},
    {"unv", CDataFile::ftUff},         {"uff", CDataFile::ftUff},
    {"uf", CDataFile::ftUff},          {"bunv", CDataFile::ftUff},
    {"ch10", CDataFile::ftCh10},       {"wav", CDataFile::ftWave},
    {"kfs", CDataFile::ftSignalList},  {"dat", CDataFile::ftDat},
};

// Changes A to Z only, whatever the locale; bytes above 127, such as umlauts, pass through
// unchanged.
std::string LowerAscii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// A string of blanks only gives an empty one: a runs up to b and the second loop stops at once.
std::string TrimBoth(const std::string& s) {
  std::size_t a = 0, b = s.size();
  while (a < b && (s[a] == ' ' || s[a] == '\t' || s[a] == '\r' || s[a] == '\n')) ++a;
  while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t' || s[b - 1] == '\r' || s[b - 1] == '\n'))
    --b;
  return s.substr(a, b - a);
}

// Copies the bytes instead of casting the pointer, since a sample in a raw record may lie at an
// address that is not aligned for T.
template <typename T>
T Load(const std::uint8_t* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// Eight samples at a time with a fixed count, so that the compiler turns the inner loop
// into vector instructions at the optimisation level of the build; the rest one by one.
template <typename T>
static inline __attribute__((always_inline)) void ConvertScaledBody(
    const std::uint8_t* __restrict raw, int n, double a, double o, double* __restrict out) {
  // With n = 19 the blocks cover samples 0 to 15 and the last loop 16 to 18. The __restrict
  // pointers promise that raw and out do not overlap.
  int i = 0;
  for (; i + 8 <= n; i += 8)
    for (int k = 0; k < 8; ++k)
      out[i + k] = static_cast<double>(Load<T>(raw + (i + k) * sizeof(T))) * a + o;
  for (; i < n; ++i) out[i] = static_cast<double>(Load<T>(raw + i * sizeof(T))) * a + o;
}

#if defined(__x86_64__)
// The same with AVX2 (no FMA: the product and the sum stay rounded one by one, so both
// give the same values): four doubles per instruction, where the conversion of every
// sample of every channel is what a warm read of many channels spends its time on.
template <typename T>
__attribute__((target("avx2"))) void ConvertScaledAvx2(const std::uint8_t* __restrict raw, int n,
                                                       double a, double o, double* __restrict out) {
  // The body must be inlined here: only as part of this function is it compiled for AVX2. A
  // separate copy would use the instruction set of the build.
  ConvertScaledBody<T>(raw, n, a, o, out);
}
#endif

template <typename T>
void ConvertScaled(const std::uint8_t* __restrict raw, int n, double a, double o,
                   double* __restrict out) {
#if defined(__x86_64__)
  // The processor is asked once per sample type; later calls only test the stored flag.
  static const bool avx2 = __builtin_cpu_supports("avx2");
  if (avx2) return ConvertScaledAvx2<T>(raw, n, a, o, out);
#endif
  ConvertScaledBody<T>(raw, n, a, o, out);
}

template <typename T>
void ConvertPlain(const std::uint8_t* __restrict raw, int n, double* __restrict out) {
  int i = 0;
  for (; i + 8 <= n; i += 8)
    for (int k = 0; k < 8; ++k)
      out[i + k] = static_cast<double>(Load<T>(raw + (i + k) * sizeof(T)));
  for (; i < n; ++i) out[i] = static_cast<double>(Load<T>(raw + i * sizeof(T)));
}

}  // namespace

// ---- construction and opening ----------------------------------------------------------

CDataFile::CDataFile() : m_Channels(kMaxChannels), m_Decoders(kMaxChannels) { ResetHeader(); }

CDataFile::~CDataFile() { Close(); }

void CDataFile::ResetHeader() { m_Header.Reset(); }

// Returns false so that a bool function can return the call itself; functions that return a count
// write "return Fail(...), 0".
bool CDataFile::Fail(const std::string& reason) {
  m_strError = reason;
  return false;
}

// Also fills m_strUserMessage, which Fail leaves alone, so the two kinds of failure can be told
// apart afterwards.
bool CDataFile::FailShown(const std::string& message) {
  m_strError = message;
  m_strUserMessage = message;
  return false;
}

int CDataFile::GetTypeFromName(const std::string& name) {
  // The extension of the file name itself, not of a folder ("c:\a.b\file" has none).
  std::size_t sep = name.find_last_of("/\\");
  std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || (sep != std::string::npos && dot < sep)) return ftNone;
  const std::string ext = LowerAscii(name.substr(dot + 1));
  for (const TypeEntry& t : kTypes) {
    if (ext != t.ext) continue;
    // A ".dat" file with a ".hdr" companion is a TEAC recording. Without one the loop goes on to
    // return the plain ".dat" type.
    if (t.type == ftDat && !FindCompanionFile(name, ".hdr").empty()) return ftTeac;
    return t.type;
  }
  return ftNone;
}

// Order matters: the old file is closed and its state cleared before the type is chosen, and
// m_bOpen is set only after the format's own open has succeeded. On failure the reason is in
// m_strError, and the sample reads refuse to work.
bool CDataFile::Open(const std::string& names, unsigned flags) {
  if (m_bOpen) {
    ResetHeader();
    Close();
  } else {
    Close();  // a handle left by a failed open, the buffers of an earlier file
  }
  // Every record starts from its defaults: nothing of an earlier file leaks into this one.
  ResetHeader();
  for (CDataFileChannel& c : m_Channels) c.Reset();
  m_nRingStart = m_nDataStart = m_nFrameStride = 0;
  m_nBytesPerSample = 0;
  m_nHeaderOffset = m_nDataEnd = m_nBlockStride = m_nBlockBase = 0;
  m_bUnfinished = false;
  m_strUnfinishedHeader.clear();
  m_nTeacGpsIndex = 0;
  m_nFileType = ftNone;
  m_strError.clear();
  m_strUserMessage.clear();
  m_nMergeResult = mergeNone;
  m_strMergeError.clear();

  SplitFileList(names, m_FileList);
  const std::string name = m_FileList.front();
  // The first name of the list alone decides the type; the others matter only for the marker merge
  // at the end.
  m_nFileType = GetTypeFromName(name);
  if (!CFile64::Open(name, flags)) {
    m_strError = GetErrorText();
    return false;
  }
  if (!OpenByType()) {
    CFile64::Close();
    // The format's open may have filled in channels before it failed; with the count at zero none
    // of them is offered.
    m_Header.nChannels = 0;
    // A more precise reason set by the format's open is kept; this is the fallback.
    if (m_strError.empty()) m_strError = "Cannot read \"" + name + "\"";
    return false;
  }
  m_bOpen = true;
  // The outcome of the merge does not change the result of Open: the first file stays open either
  // way.
  if (m_FileList.size() > 1 && (m_nFileType == ftKdt || m_nFileType == ftCh10)) MergeMarkers();
  return true;
}

bool CDataFile::OpenByType() {
  switch (m_nFileType) {
    // Open succeeds for such a file, but ReadByType has no branch for it, so sample reads fail
    // there.
    case ftNone: return true;  // no known type: a file without channels
    case ftKdt: return OpenKdt();
    // --- formats: dat, TEAC, RPC III, DIAdem, FAMOS, dcf ---
    case ftDat: return OpenDat();
    case ftTeac: return OpenTeac();
    case ftRpc: return OpenRpc();
    case ftDiademR32:
    case ftDiademR64:
    case ftDiademW16: return OpenDiadem();
    case ftFamos: return OpenFamos();
    case ftDcf: return OpenDcf();
    // The foreign formats hook in here, each with its Open... and its read branch in
    // ReadByType (and ReadFramesAt for ring-buffer ".dat" files). MDF 3 and MDF 4 go
    // through MdfImport.h (m_pMdf3, m_pMdf4).
    // --- formats: bus, ASCII header, WAVE, text columns, UFF 58, MDF ---
    case ftBus: return OpenBus();
    case ftAsciiHeader: return OpenAsciiHeader();
    case ftWave: return OpenWave();
    case ftText: return OpenTextColumns();
    case ftUff: return OpenUff();
    case ftMdf3: return OpenMdf3();
    case ftMdf4: return OpenMdf4();
    // --- formats: FIBEX signal files ---
    case ftSignalList: return OpenSignalList();
    // --- formats: chapter 10 recordings ---
    case ftCh10: return OpenCh10();
    default: break;
  }
  // The extension is taken with its dot, as in "(.xyz)", for the message to the user.
  std::string ext;
  const std::string& name = m_FileList.front();
  std::size_t dot = name.rfind('.');
  if (dot != std::string::npos) ext = name.substr(dot);
  return FailShown("This file format (" + ext + ") is not supported yet");
}

// Can be called in any state, also twice or after a failed open: Open calls it before each new
// file and the destructor at the end.
void CDataFile::Close() {
  // The MDF readers go first, while the file handle of this object is still open.
  m_pMdf4.reset();
  m_pMdf3.reset();  // gives its handle back to the library
  if (CFile64::IsOpen()) CFile64::Close();
  for (auto& d : m_Decoders) d.reset();
  m_bOpen = false;
  m_strHeaderText.clear();
  m_bHeaderTextLoaded = false;
  m_BlockCache.clear();
  // clear() keeps the memory; shrink_to_fit asks for its release, so a closed reader does not hold
  // on to the buffers of a large file.
  m_BlockCache.shrink_to_fit();
  m_nCacheStart = -1;
  m_nCacheLength = 0;
  m_ReadBuf.clear();
  m_ReadBuf.shrink_to_fit();
  ResetForeignState();  // --- formats: dat, TEAC, RPC III, DIAdem, FAMOS, dcf ---
  m_Fmt.Clear();        // --- formats: bus, ASCII header, WAVE, text columns, UFF 58, MDF ---
  m_Kfs.Clear();        // --- formats: FIBEX signal files ---
  RemoveCh10Values();   // --- formats: chapter 10 recordings ---
}

// ---- channel table ---------------------------------------------------------------------

const CDataFileChannel* CDataFile::GetChannel(int channel) const {
  // Checked against the size of the table, not the number of channels in the file, so an index
  // behind the last channel still gives a record. Null is returned only outside the table.
  if (channel < 0 || channel >= kMaxChannels) return nullptr;
  return &m_Channels[static_cast<std::size_t>(channel)];
}

std::string CDataFile::GetChannelName(int channel) const {
  // A negative channel stands for no channel and gets a placeholder, whereas an index past the
  // last channel gives an empty name.
  if (channel < 0) return "...";
  if (channel >= GetChannelCount()) return {};
  std::string s = m_Channels[static_cast<std::size_t>(channel)].strName;
  ConvertOemUmlauts(s);
  std::size_t a = 0;
  while (a < s.size() && (s[a] == ' ' || s[a] == '\t')) ++a;
  // Only leading blanks and tabs are dropped here; GetChannelMnr trims both ends.
  return s.substr(a);
}

std::string CDataFile::GetChannelUnit(int channel) const {
  if (channel < 0 || channel >= GetChannelCount()) return {};
  std::string s = m_Channels[static_cast<std::size_t>(channel)].strUnit;
  ConvertOemUmlauts(s);
  return s;
}

std::string CDataFile::GetChannelMnr(int channel) const {
  if (channel < 0 || channel >= GetChannelCount()) return {};
  std::string s = m_Channels[static_cast<std::size_t>(channel)].strMnr;
  ConvertOemUmlauts(s);
  return TrimBoth(s);
}

std::int64_t CDataFile::GetFrameCount(int channel) const {
  const CDataFileChannel* c = GetChannel(channel);
  return c ? c->nFrames : 0;
}

// A clock base other than zero gives one interval for the whole file, and the channel is then not
// looked at: 5.0 / 1000.0 gives 0.005. With a base of zero the channel's own interval counts, or
// 0.0 when there is no such channel.
double CDataFile::GetSampleInterval(int channel) const {
  if (m_Header.dClockBase != 0.0) return m_Header.dNewClockRate / m_Header.dClockBase;
  const CDataFileChannel* c = GetChannel(channel);
  return c ? c->dSampleInterval : 0.0;
}

bool CDataFile::GetPolarityFlag(int channel) const {
  const CDataFileChannel* c = GetChannel(channel);
  return c && c->bNegativePolarity;
}

// ---- header values ---------------------------------------------------------------------

const std::vector<std::string>& CDataFile::GetHeaderLines(int channel) const {
  // Static, because the function returns a reference that must outlive the call.
  static const std::vector<std::string> none;
  // Only -1 means the lines of the file; other indexes outside the table give the empty list.
  if (channel == -1) return m_Header.lines;
  const CDataFileChannel* c = GetChannel(channel);
  return c ? c->lines : none;
}

std::string CDataFile::GetHeaderValue(const std::string& key, int channel) {
  switch (m_nFileType) {
    case ftKdt:
    case ftMdf3:
    case ftCh10: {
      // An empty key would match the start of every line.
      if (key.empty()) return {};
      // The last matching line wins; a line of the channel wins over the file's.
      auto search = [&](const std::vector<std::string>& lines, std::string& value) {
        bool found = false;
        for (const std::string& line : lines) {
          // The key must stand at the very start of the line, and the value is all that follows,
          // blanks included. Key "Gain:" and line "Gain: 2" give " 2", so the caller passes the
          // colon as part of the key.
          if (line.compare(0, key.size(), key) != 0) continue;
          value = line.substr(key.size());
          found = true;
        }
        return found;
      };
      std::string value;
      search(m_Header.lines, value);
      if (const CDataFileChannel* c = channel >= 0 ? GetChannel(channel) : nullptr) {
        std::string own;
        // Decided by whether a line was found, not by its content: an empty value in the channel's
        // lines still replaces the file's.
        if (search(c->lines, own)) value = own;
      }
      return value;
    }
    case ftDat:
      // Loaded on first use. If loading fails, the search simply runs on the text as it is, and
      // the reason stays in m_strError.
      if (!m_bHeaderTextLoaded) LoadHeaderText();
      return FindDatHeaderValue(m_strHeaderText, key, channel);
    default: return {};
  }
}

// Appends to out without clearing it, each key followed by a tab. Keys that occur twice are listed
// twice.
void CDataFile::ListHeaderKeys(int channel, std::string& out) {
  switch (m_nFileType) {
    case ftKdt:
    case ftMdf3:
    case ftCh10: {
      auto list = [&](const std::vector<std::string>& lines) {
        for (const std::string& line : lines) {
          // Without a colon find gives npos, and the whole line is taken as the key.
          out.append(line, 0, line.find(':'));
          out += '\t';
        }
      };
      list(m_Header.lines);
      if (channel >= 0)
        if (const CDataFileChannel* c = GetChannel(channel)) list(c->lines);
      return;
    }
    case ftDat:
      if (!m_bHeaderTextLoaded) LoadHeaderText();
      ListDatHeaderKeys(m_strHeaderText, channel, out);
      return;
    default: return;
  }
}

// Finds where the text starts, reads from there to the end of the file and keeps the part before
// the first zero byte. True with an empty text means there was nothing to read.
bool CDataFile::LoadHeaderText() {
  if (!m_bOpen) return Fail("No file is open");
  std::int64_t start = -1;
  if (m_nFileType == ftKdt) {
    start = m_nHeaderOffset;
  } else if (m_nFileType == ftDat) {
    std::int64_t bytes = 0;
    // The text of a ".dat" file follows the samples: 1000 frames of 8 bytes from offset 512 put it
    // at 8512. The factors can be large enough to overflow, which must not turn into a plausible
    // offset.
    if (__builtin_mul_overflow(m_nFrameStride, m_Header.nFrames, &bytes) ||
        __builtin_add_overflow(bytes, m_nDataStart, &start))
      return Fail("The header text of the file lies beyond its end");
  } else {
    return true;  // the other types hold no header text
  }
  // For an unfinished file the text comes from m_strUnfinishedHeader instead of the file, cut at
  // its first zero in the same way.
  if (m_bUnfinished) {
    m_bHeaderTextLoaded = true;
    m_strHeaderText = m_strUnfinishedHeader.substr(0, m_strUnfinishedHeader.find('\0'));
    ConvertOemUmlauts(m_strHeaderText);
    return true;
  }
  const std::int64_t length = GetLength();
  if (length < 0) return Fail(GetErrorText());
  // Set before the read, so a text that is too long or unreadable is not tried again at each key
  // lookup.
  m_bHeaderTextLoaded = true;
  m_strHeaderText.clear();
  if (start < 0 || start >= length) return true;
  // Tested before the resize, so that a wrong start offset in a huge file does not allocate the
  // rest of it.
  if (length - start > kMaxHeaderText)
    return Fail(FormatC("The header text of %lld bytes is longer than %lld bytes",
                        static_cast<long long>(length - start),
                        static_cast<long long>(kMaxHeaderText)));
  m_strHeaderText.resize(static_cast<std::size_t>(length - start));
  std::int64_t got = ReadAt(start, m_strHeaderText.data(), m_strHeaderText.size());
  if (got < 0) {
    m_strHeaderText.clear();
    return false;
  }
  // A read may deliver less than asked; the surplus zeros from the resize are cut off.
  m_strHeaderText.resize(static_cast<std::size_t>(got));
  // The text ends at its first zero, as it always has.
  std::size_t zero = m_strHeaderText.find('\0');
  if (zero != std::string::npos) m_strHeaderText.resize(zero);
  ConvertOemUmlauts(m_strHeaderText);
  return true;
}

// ---- positions and reads ---------------------------------------------------------------

void CDataFile::SeekSample(std::int64_t sample, int channel) {
  if (channel < 0 || channel >= kMaxChannels) return;
  // There is no upper limit here: a position behind the last sample is stored as it is.
  if (sample < 0) sample = 0;
  m_Channels[static_cast<std::size_t>(channel)].nPosition = sample;
  m_nTeacGpsIndex = 0;
  // A run-length decoder cannot go back: it starts again from the channel's first block.
  CRunDecoder* d = m_Decoders[static_cast<std::size_t>(channel)].get();
  // With the decoder at sample 500, a seek to 300 resets it, while a seek to 800 keeps its state.
  if (d && sample < d->nSample) *d = CRunDecoder();
}

// Checks the arguments once for all formats before it dispatches. A result of 0 with a null buffer
// or a count below 1 sets no error text; the other refusals do.
int CDataFile::ReadSamples(double* out, int channel, int count, int bit) {
  if (out == nullptr || count <= 0) return 0;
  if (!m_bOpen) return Fail("No file is open"), 0;
  if (channel < 0 || channel >= GetChannelCount())
    return Fail(FormatC("The file has no channel %d", channel)), 0;
  return ReadByType(out, channel, count, bit);
}

int CDataFile::ReadByType(double* out, int channel, int count, int bit) {
  switch (m_nFileType) {
    case ftKdt: return ReadKdtSamples(out, channel, count, bit);
    // --- formats: dat, TEAC, RPC III, DIAdem, FAMOS, dcf ---
    case ftDat: return ReadDatSamples(out, channel, count, bit);
    case ftTeac: return ReadTeacSamples(out, channel, count, bit);
    case ftRpc: return ReadRpcSamples(out, channel, count, bit);
    case ftDiademR32:
    case ftDiademR64:
    case ftDiademW16: return ReadDiademSamples(out, channel, count, bit);
    case ftFamos:
    case ftDcf: return ReadLinearChannel(out, channel, count, bit);
    // --- formats: bus, ASCII header, WAVE, text columns, UFF 58, MDF ---
    case ftBus: return ReadBusSamples(out, channel, count, bit);
    case ftAsciiHeader: return ReadAsciiHeaderSamples(out, channel, count, bit);
    case ftWave: return ReadWaveSamples(out, channel, count, bit);
    case ftText: return ReadTextColumnSamples(out, channel, count, bit);
    case ftUff: return ReadUffSamples(out, channel, count, bit);
    case ftMdf3:
    case ftMdf4: return ReadMdfSamples(out, channel, count, bit);
    // --- formats: FIBEX signal files ---
    case ftSignalList: return ReadFibexSamples(out, channel, count, bit);
    // --- formats: chapter 10 recordings ---
    case ftCh10: return ReadCh10Samples(out, channel, count, bit);
    default: return Fail("Reading this file format is not supported yet"), 0;
  }
}

// Takes the frame from the caller and leaves the channel's position alone; ReadSamplesDouble moves
// that after the pieces are gathered.
int CDataFile::ReadFramesAt(double* out, int channel, std::int64_t frame, int count, int bit) {
  // Ring-buffer files are binary ".dat" files.
  // --- formats: dat, TEAC, RPC III, DIAdem, FAMOS, dcf ---
  if (m_nFileType == ftDat) return ReadDatFrames(out, channel, frame, count, bit);
  return Fail("Reading this file format is not supported yet"), 0;
}

// Files without the ring flag go straight to ReadSamples. For a ring file the samples are put back
// into time order by GatherRing, so the caller reads both kinds alike.
int CDataFile::ReadSamplesDouble(double* out, int channel, int count, int bit) {
  if (!(m_Header.wFlags & CDataFileHeader::kRingFile)) return ReadSamples(out, channel, count, bit);
  if (out == nullptr || count <= 0) return 0;
  if (!m_bOpen) return Fail("No file is open"), 0;
  if (channel < 0 || channel >= GetChannelCount())
    return Fail(FormatC("The file has no channel %d", channel)), 0;
  CDataFileChannel& c = m_Channels[static_cast<std::size_t>(channel)];
  int got = GatherRing(c.nPosition, count, m_nRingStart, m_Header.nRingLength,
                       [&](std::int64_t frame, int n, int done) {
                         return ReadFramesAt(out + done, channel, frame, n, bit);
                       });
  // Moves by what was delivered, not by what was asked, so the next call continues without a gap
  // after a short read.
  c.nPosition += got;
  return got;
}

int CDataFile::ReadSamplesFloat(float* out, int channel, int count, int bit) {
  if (out == nullptr || count <= 0) return 0;
  // The doubles go through a buffer kept with the reader, in pieces, so that a read
  // allocates nothing once the buffer has grown and never more than one piece.
  constexpr int kFloatPiece = 65536;
  if (m_FloatTemp.size() < static_cast<std::size_t>(std::min(count, kFloatPiece)) + 1)
    m_FloatTemp.resize(static_cast<std::size_t>(std::min(count, kFloatPiece)) + 1);
  int done = 0;
  while (done < count) {
    // A request for 100000 samples runs as 65536 and then 34464.
    const int piece = std::min(count - done, kFloatPiece);
    const int got = ReadSamplesDouble(m_FloatTemp.data(), channel, piece, bit);
    for (int i = 0; i < got; ++i)
      out[done + i] = static_cast<float>(m_FloatTemp[static_cast<std::size_t>(i)]);
    done += got;
    // A short piece means the data has ended; another call would ask for samples that are not
    // there.
    if (got < piece) break;
  }
  return done;
}

// Translates positions in time order into frames of the file and calls read once per contiguous
// piece. Ring of 10 starting at 4, position 3, count 12: frames 7 to 9, then 0 to 3, then 10 to 14
// behind the ring, which are stored in plain order.
int CDataFile::GatherRing(std::int64_t position, int count, std::int64_t ringStart,
                          std::int64_t ringLength, const PieceReader& read) {
  if (count <= 0 || position < 0) return 0;
  // An empty ring or a start outside it turns the translation off, and the frames are then read in
  // one piece as they lie.
  const bool ring = ringLength > 0 && ringStart >= 0 && ringStart < ringLength;
  int got = 0;
  while (got < count) {
    const std::int64_t p = position + got;
    const int missing = count - got;
    std::int64_t frame = p;
    int n = missing;
    if (ring && p < ringLength) {
      std::int64_t q = p + ringStart;
      std::int64_t end = ringLength;
      // Past the physical end the piece continues at frame 0 and must stop before ringStart, where
      // the oldest sample lies.
      if (q >= ringLength) {
        q -= ringLength;
        end = ringStart;
      }
      frame = q;
      n = static_cast<int>(std::min<std::int64_t>(end - q, missing));
    }
    int delivered = read(frame, n, got);
    // Keeps a negative or excessive result of the reader from moving got backwards or beyond
    // count.
    delivered = std::clamp(delivered, 0, n);
    got += delivered;
    // A short piece is the end of what the file holds; behind the ring all is one piece.
    if (delivered < n || !ring || p >= ringLength) break;
  }
  return got;
}

// ---- sample codes ----------------------------------------------------------------------

int CDataFile::CodeWidth(int code) {
  // Bytes per sample in the raw data. Unknown codes count as 2, the width of the 16-bit codes.
  switch (code) {
    case scInt16:
    case scDigital16:
    case scUInt16: return 2;
    case scReal:
    case scInt32:
    case scUInt32: return 4;
    case scDigital: return 1;
    case scReal64: return 8;
    default: return 2;
  }
}

// The channel's own code counts only if it is one of the known ones; otherwise the code of the
// file header applies to it.
int CDataFile::EffectiveCode(const CDataFileChannel& c) const {
  switch (c.nSampleCode) {
    case scInt16:
    case scReal:
    case scDigital:
    case scDigital16:
    case scInt32:
    case scReal64:
    case scUInt16:
    case scUInt32: return c.nSampleCode;
    default: return m_Header.nSampleCode;
  }
}

// Converts n raw samples of one code to doubles. The caller must supply n times the code's width
// in raw and room for n values in out; codes without a branch leave out unchanged.
void CDataFile::ConvertRaw(const std::uint8_t* raw, int n, int code, const CDataFileChannel& c,
                           int bit, double* out) {
  const double a = c.dAmplification, o = c.dOffset;
  // A bit is taken from the stored value, before amplification and offset, and gives 0.0 or 1.0.
  if (bit >= 0) {
    auto bits = [&](auto tag) {
      using T = decltype(tag);
      for (int i = 0; i < n; ++i)
        out[i] = BitValue(static_cast<std::int64_t>(Load<T>(raw + i * sizeof(T))), bit);
    };
    switch (code) {
      case scInt16:
      // Signed codes are widened with their sign: for a 16-bit -1 bit 20 reads as 1, while for an
      // unsigned 0xFFFF it reads as 0.
      case scDigital16: bits(std::int16_t()); return;
      case scUInt16: bits(std::uint16_t()); return;
      case scInt32: bits(std::int32_t()); return;
      case scUInt32: bits(std::uint32_t()); return;
      case scReal:
        // Floating-point samples are cut to whole numbers first, so the bit belongs to the integer
        // part: 5.7 becomes 5, with bits 0 and 2 set.
        for (int i = 0; i < n; ++i) out[i] = BitValue(SaturatedInt(Load<float>(raw + 4 * i)), bit);
        return;
      case scReal64:
        for (int i = 0; i < n; ++i) out[i] = BitValue(SaturatedInt(Load<double>(raw + 8 * i)), bit);
        return;
      default: return;
    }
  }
  switch (code) {
    case scInt16: ConvertScaled<std::int16_t>(raw, n, a, o, out); return;
    case scUInt16: ConvertScaled<std::uint16_t>(raw, n, a, o, out); return;
    case scInt32: ConvertScaled<std::int32_t>(raw, n, a, o, out); return;
    case scUInt32: ConvertScaled<std::uint32_t>(raw, n, a, o, out); return;
    // Floating-point samples are passed on as stored; amplification and offset are applied to the
    // integer codes only.
    case scReal: ConvertPlain<float>(raw, n, out); return;
    case scReal64: std::memcpy(out, raw, static_cast<std::size_t>(n) * 8); return;
    case scDigital16: {
      const unsigned mask = static_cast<unsigned>(c.nDigitalMask);
      // Moves the masked field down to bit 0: mask 0x0C gives a shift of 2, and a raw value of
      // 0x08 becomes 2. The test for zero is needed because __builtin_ctz is undefined for 0.
      const int shift = mask ? __builtin_ctz(mask) : 0;
      for (int i = 0; i < n; ++i) {
        const int v = Load<std::int16_t>(raw + 2 * i);
        out[i] = static_cast<double>((static_cast<unsigned>(v) & mask) >> shift);
      }
      return;
    }
    default: return;
  }
}

double CDataFile::BitValue(std::int64_t v, int bit) {
  // Shifting a 64-bit value by 64 or more is undefined, so such bits read as 0.
  if (bit < 0 || bit > 63) return 0.0;
  return ((static_cast<std::uint64_t>(v) >> bit) & 1u) ? 1.0 : 0.0;
}

// Casting a double outside the range of the integer is undefined behaviour, so the ends are caught
// first. The limit of 9.2e18 lies a little below 2^63, about 9.223e18.
std::int64_t CDataFile::SaturatedInt(double v) {
  // Only NaN differs from itself.
  if (!(v == v)) return 0;
  if (v >= 9.2e18) return INT64_MAX;
  if (v <= -9.2e18) return INT64_MIN;
  return static_cast<std::int64_t>(v);
}

// ---- file access -----------------------------------------------------------------------

std::int64_t CDataFile::ReadAt(std::int64_t offset, void* data, std::size_t count) {
  // Reads at an absolute offset with pread, so the file position stays where it was. Returns the
  // bytes read, fewer than count only at the end of the file, or -1 with the reason in m_strError.
  if (fd_ < 0) return Fail("No file is open"), -1;
  if (offset < 0) return Fail("Read before the start of the file"), -1;
  auto* p = static_cast<std::uint8_t*>(data);
  std::size_t done = 0;
  while (done < count) {
    ssize_t n =
        ::pread(fd_, p + done, count - done, static_cast<off_t>(offset) + static_cast<off_t>(done));
    if (n < 0) {
      // A signal interrupted the call before any byte came; the same piece is asked for again.
      if (errno == EINTR) continue;
      return Fail(FormatC("Cannot read \"%s\": %s", path_.c_str(), std::strerror(errno))), -1;
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return static_cast<std::int64_t>(done);
}

// The pointer leads into m_ReadBuf, which the next call overwrites and may move, so the data must
// be used or copied before that. Only the first *got bytes are from this read; *got is 0 both at
// the end of the file and after an error.
const std::uint8_t* CDataFile::ReadBytes(std::int64_t offset, std::size_t count, std::size_t* got) {
  *got = 0;
  // Grows only, so repeated reads of similar size do not allocate; Close releases the memory.
  if (m_ReadBuf.size() < count) m_ReadBuf.resize(count);
  std::int64_t n = ReadAt(offset, m_ReadBuf.data(), count);
  if (n > 0) *got = static_cast<std::size_t>(n);
  return m_ReadBuf.data();
}
