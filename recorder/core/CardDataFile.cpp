// Data files of a measurement: names and numbering, the existing-file check, creation
// and closing with the lead block and the text header, the block layout and the
// acquisition state the thread starts every file with.
//
// The template keeps the stored folder and name; data-file names are made native
// (fw::NativePath) once the number is in place, and put together from pieces: a '%' in
// a folder or file name is just a character.
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "Card.h"
#include "CardStrings.h"
#include "KXDLL.h"
#include "Log.h"
#include "NotifyCode.h"
#include "Paths.h"
#include "RecorderGlobals.h"
#include "TextUtil.h"
#include "UiDefs.h"

namespace {

// Any failure of stat counts as absent, an unreadable folder as well as a missing file; a folder
// with this name counts as present.
bool FileExists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// The name part of a path, after the last folder separator or drive colon.
std::string NamePart(const std::string& path) {
  // The drive colon is in the set so that "C:x1.kdt" gives "x1.kdt". Without any separator the
  // whole path is the name.
  const std::size_t cut = path.find_last_of("/\\:");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

// A path that ends in a separator has an empty name part, so emptiness is tested before the first
// character is read.
bool StartsWithX(const std::string& path) {
  const std::string name = NamePart(path);
  return !name.empty() && (name[0] == 'x' || name[0] == 'X');
}

// The limits are tested before the cast, because converting a double outside the target range is
// undefined. NaN compares false with both limits and therefore gets its own line. Values inside
// the range lose their fraction towards zero.
std::int32_t ClampToInt32(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
  if (v <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(v);
}

std::int16_t ClampToInt16(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 32767.0) return 32767;
  if (v <= -32768.0) return -32768;
  return static_cast<std::int16_t>(v);
}

// Counts the whole frames in a time span: 10 s at 0.5 s gives 20. The negated comparison also
// sends NaN, as from 0 / 0, to 0. An infinite quotient ends at 9.0e18, which still fits below the
// 64-bit limit.
std::int64_t FramesOf(double seconds, double interval) {
  const double f = seconds / interval;
  if (!(f > 0.0)) return 0;
  return f >= 9.0e18 ? static_cast<std::int64_t>(9.0e18) : static_cast<std::int64_t>(f);
}

}  // namespace

// ---- Names -------------------------------------------------------------------------------

void CCard::BuildFileNameTemplate() {
  m_nFolderLength = static_cast<int>(MessPath.size());
  // The number field reaches from the first '#' to the last. "Mess###a" gives the prefix "Mess",
  // three digits and the suffix "a.kdt"; characters between two '#' belong to the field and are
  // replaced too. A name that begins with '#' is not numbered and keeps the character as it is.
  const std::size_t first = MessDatei.find('#');
  if (first != std::string::npos && first > 0) {
    const std::size_t last = MessDatei.rfind('#');
    m_bNumberedFiles = true;
    m_nNumberDigits = static_cast<int>(last - first + 1);
    m_strTemplatePrefix = MessPath + MessDatei.substr(0, first);
    m_strTemplateSuffix = MessDatei.substr(last + 1) + ".kdt";
  } else {
    m_bNumberedFiles = false;
    m_nNumberDigits = 0;
    m_strTemplatePrefix = MessPath + MessDatei;
    m_strTemplateSuffix = ".kdt";
  }
}

// Needs the template from BuildFileNameTemplate. Without numbering the argument has no effect.
std::string CCard::FileNameOfNumber(int number) const {
  if (!m_bNumberedFiles) return fw::NativePath(m_strTemplatePrefix + m_strTemplateSuffix);
  // The sign is taken off in 64 bits, since the smallest int has no positive counterpart in 32.
  std::string digits = std::to_string(number < 0 ? -static_cast<long long>(number) : number);
  // The digit count is a minimum width: with three digits 7 becomes "007", 1234 stays as it is,
  // and -5 becomes "-005" because the sign is added after the zeros.
  if (static_cast<int>(digits.size()) < m_nNumberDigits)
    digits.insert(0, static_cast<std::size_t>(m_nNumberDigits) - digits.size(), '0');
  if (number < 0) digits.insert(0, "-");
  return fw::NativePath(m_strTemplatePrefix + digits + m_strTemplateSuffix);
}

void CCard::FormatFileName() { SetDataFileName(FileNameOfNumber(CurrentNo)); }

// Rebuilds the template first, so a changed folder or name takes effect here. When the number is
// past AnzahlDateien the user is told and the current data file name stays as it was.
bool CCard::PrepareFileName() {
  BuildFileNameTemplate();
  if (m_bNumberedFiles && CurrentNo > AnzahlDateien) {
    PostToMainWnd(WM_BRING_TO_FRONT);
    Tell(CCardMessage::kWarning, CardString(IDS_LAST_FILE_INDEX));
    return false;
  }
  FormatFileName();
  return true;
}

// Returns a copy made under the lock, so the caller can use the name while another thread sets a
// new one. The same lock guards the hand-over name, the switch name, the notice texts and the
// failure.
std::string CCard::GetDataFileName() {
  std::lock_guard<std::mutex> lock(m_nameLock);
  return m_strDataFileName;
}

void CCard::SetDataFileName(const std::string& name) {
  std::lock_guard<std::mutex> lock(m_nameLock);
  m_strDataFileName = name;
}

std::string CCard::GetHandOverFileName() {
  std::lock_guard<std::mutex> lock(m_nameLock);
  return m_strHandOverName;
}

void CCard::SetHandOverFileName(const std::string& name) {
  std::lock_guard<std::mutex> lock(m_nameLock);
  m_strHandOverName = name;
}

// ---- Existing files --------------------------------------------------------------------------

bool CCard::CheckExistingFiles(bool start) {
  // The template is rebuilt even for a mere check, which then ends without looking at the disk.
  BuildFileNameTemplate();
  // Only a start asks and removes: a check (opening a configuration, the configuration
  // check, the ready mode) never touches a recording.
  if (!start) return true;
  if (m_bNumberedFiles) {
    const int from = CurrentNo, to = AnzahlDateien;
    // An empty range has nothing to replace, so the start may go on.
    if (to < from) return true;
    bool occupied = false;
    // The first pass asks nothing and only notes whether something is in the way, so one question
    // can cover the whole range. No file without the 'x' is removed before the answer.
    for (int n = from; n <= to; ++n) {
      const std::string name = FileNameOfNumber(n);
      if (!FileExists(name)) continue;
      // Names beginning with 'x' are scratch files: replaced without a question.
      if (StartsWithX(name))
        RemoveDataFile(name);
      else
        occupied = true;
      if (n == to) break;  // keeps the loop finite at the end of the int range
    }
    if (!occupied) return true;
    PostToMainWnd(WM_BRING_TO_FRONT);
    const std::string text =
        FillText(CardString(IDS_DELETE_FILE_RANGE), {FileNameOfNumber(from), FileNameOfNumber(to)});
    // A "no" ends the start with those recordings untouched.
    if (!Tell(CCardMessage::kQuestion, text)) return false;
    for (int n = from; n <= to; ++n) {
      // Existence is tested again, because the disk may have changed while the question was open.
      const std::string name = FileNameOfNumber(n);
      if (FileExists(name)) RemoveDataFile(name);
      if (n == to) break;
    }
    return true;
  }
  // Without numbering there is one name, and the 0 is only a filler for the argument.
  const std::string name = FileNameOfNumber(0);
  if (StartsWithX(name)) {
    if (FileExists(name)) RemoveDataFile(name);
    return true;
  }
  if (!FileExists(name)) return true;
  PostToMainWnd(WM_BRING_TO_FRONT);
  // The question names the recording it would replace.
  if (!Tell(CCardMessage::kQuestion, CardString(IDS_DELETE_DATAFILE) + "\n" + name)) return false;
  RemoveDataFile(name);
  return true;
}

// ---- Creating and closing ------------------------------------------------------------------

bool CCard::CreateDataFiles(std::string* error) {
  // Without storing there is no file to create, and that is a success. A pending file switch gets
  // past this test, so a file can be opened on request even in this mode.
  if (StorageMode == 0 && g_Acq.nFileSwitchState.load() == 0) {
    BroadcastNotifyText(NOTIFY_DATAFILE, CardString(IDS_NO_STORING), 0);
    return true;
  }
  // The need was estimated by ComputeBlockLayout, which therefore has to run before this.
  if (m_nBytesNeeded > GetDiskFreeBytes()) {
    if (error)
      *error = CardString(IDS_NO_DISK_SPACE);
    else
      Tell(CCardMessage::kError, CardString(IDS_NO_DISK_SPACE));
    return false;
  }
  const std::string name = GetDataFileName();
  const unsigned create = CFile64::modeCreate | CFile64::modeReadWrite | CFile64::shareExclusive;
  // Both files are closed whichever one failed, so a failed creation leaves neither open. The
  // error text is fetched before the closing.
  auto fail = [&](const CFile64& file) {
    if (error) *error = file.GetErrorText();
    if (m_DataFile.IsOpen()) m_DataFile.Close();
    if (m_CanRawFile.IsOpen()) m_CanRawFile.Close();
    return false;
  };
  if (g_bCANRawRecording) {
    std::string crd = name;
    // The raw CAN file takes the data file's name with another ending: "run.kdt" gives "run.crd",
    // while a name with a different ending keeps it, as "run.dat.crd". The length is tested first
    // because size() - 4 would wrap around for a shorter name.
    if (crd.size() >= 4 && crd.compare(crd.size() - 4, 4, ".kdt") == 0)
      crd.replace(crd.size() - 4, 4, ".crd");
    else
      crd += ".crd";
    if (!m_CanRawFile.Open(crd, create)) return fail(m_CanRawFile);
    // The bytes after the four letters are zero through the initialiser, so the file starts with a
    // full 32-byte header.
    std::uint8_t header[32] = {'C', 'R', 'D', '1'};
    if (!m_CanRawFile.Write(header, sizeof header)) return fail(m_CanRawFile);
  }
  // The description of the file with no frames comes first, so that the file never lies
  // there without one; the thread describes its frames from then on.
  SetFramesWritten(0);
  // The order matters: the frame count is set first, then the header is made, and FileDescription
  // appends the header text to its lead block.
  WriteHeader();
  WriteDescription(name, FileDescription(0));
  // The description was written before the file exists, so a failed open removes it again.
  if (!m_DataFile.Open(name, create)) {
    ::unlink(UnfinishedFileName(fw::NativePath(name)).c_str());
    return fail(m_DataFile);
  }
  // The lead block's place is taken at once, with a header offset of 0 until the file is
  // finished: a reader refuses a file that was never finished, and the bytes at the start
  // need no room later on a disk that has filled up.
  std::uint8_t lead[kLeadBlockSize] = {'P', 'E', 'L', 'N', '6', '4'};
  if (!m_DataFile.Write(lead, sizeof lead)) return fail(m_DataFile);
  // While it records, the file is ours: nothing finishes it as a left-over meanwhile.
  if (::flock(m_DataFile.GetHandle(), LOCK_EX | LOCK_NB) != 0)
    fw::LogLine("%s: another program holds it (%s)", name.c_str(), std::strerror(errno));
  // Reset before the recording begins, so that closing without finishing reports the file as
  // unfinished to m_FileSync.
  m_bFileFinished = false;
  m_FileSync.Begin(m_DataFile.GetHandle(), name);
  // Set only once the file is ready, since SwitchDataFile and RequestFileClose rely on this flag.
  m_bFileOpen = true;
  BroadcastNotifyText(NOTIFY_DATAFILE, name, 0);
  return true;
}

namespace {
// The text header follows the block at nBlockIndex, counted as a whole block even if it is partly
// filled. With blocks of 1000 bytes and index 2 it starts at 32 + 3 * 1000 = 3032.
std::int64_t HeaderOffset() { return 32 + (g_Acq.nBlockIndex + 1) * g_Acq.nBlockSize; }
}  // namespace

bool CCard::WriteLeadBlock() {
  if (!m_DataFile.IsOpen()) return false;
  const std::int64_t h = HeaderOffset();
  // The offset goes into bytes 8 to 15, lowest byte first, whatever the byte order of the machine:
  // 3032 is stored as D8 0B and six zeros.
  for (int i = 0; i < 8; ++i) m_LeadBlock[8 + i] = static_cast<std::uint8_t>(h >> (8 * i));
  return m_DataFile.Seek(0, CFile64::begin) == 0 &&
         m_DataFile.Write(m_LeadBlock, sizeof m_LeadBlock);
}

bool CCard::WriteHeaderText() {
  if (!m_DataFile.IsOpen()) return false;
  const std::int64_t h = HeaderOffset();
  // The write happens only if the seek arrived at the wanted position; otherwise it would
  // overwrite recorded blocks.
  return m_DataFile.Seek(static_cast<std::uint64_t>(h), CFile64::begin) == h &&
         m_DataFile.Write(m_strHeader.data(), m_strHeader.size());
}

// The steps are chained, so the first failure stops the rest and the lead block keeps its offset
// of 0. Setting the length cuts off whatever lay behind the text: a text of 500 bytes at 3032 ends
// the file at 3532.
bool CCard::FinishDataFile() {
  if (!m_DataFile.IsOpen()) return false;
  // The lead block last: a file cut short while it is finished still says it is not.
  m_bFileFinished =
      WriteHeaderText() &&
      m_DataFile.SetLength(HeaderOffset() + static_cast<std::int64_t>(m_strHeader.size())) &&
      WriteLeadBlock();
  return m_bFileFinished;
}

// With finish false the data stay on disk but the lead block is not completed. With nothing open
// the result is true.
bool CCard::CloseDataFile(bool finish) {
  bool ok = true;
  if (m_DataFile.IsOpen()) {
    if (finish) ok = FinishDataFile();
    // Called while the handle is still open, and told whether the file was finished.
    m_FileSync.End(m_bFileFinished);
    // Close stands before ok in the condition, so the file is closed even when finishing failed;
    // the failure still reaches the caller.
    ok = m_DataFile.Close() && ok;
    m_bFileOpen = false;
  }
  if (m_CanRawFile.IsOpen()) ok = m_CanRawFile.Close() && ok;
  return ok;
}

bool CCard::WriteBlock() {
  if (!m_DataFile.IsOpen() || !g_Acq.pBlockBuffer) return false;
  // Blocks lie one behind the other from byte 32: with 1000 bytes each, index 0 is at 32 and index
  // 2 at 2032. The block is written in full, however many frames it holds.
  const std::int64_t at = 32 + g_Acq.nBlockIndex * g_Acq.nBlockSize;
  return m_DataFile.Seek(static_cast<std::uint64_t>(at), CFile64::begin) == at &&
         m_DataFile.Write(g_Acq.pBlockBuffer.get(), static_cast<std::size_t>(g_Acq.nBlockSize));
}

bool CCard::WriteBlockPart(std::int64_t offset, std::int64_t bytes) {
  // The part has to lie inside the block, or the write would read past the block's data in the
  // buffer and spill into the next block's place in the file.
  if (!m_DataFile.IsOpen() || !g_Acq.pBlockBuffer || offset < 0 || bytes < 0 ||
      offset + bytes > g_Acq.nBlockSize)
    return false;
  const std::int64_t at = 32 + g_Acq.nBlockIndex * g_Acq.nBlockSize + offset;
  return m_DataFile.Seek(static_cast<std::uint64_t>(at), CFile64::begin) == at &&
         m_DataFile.Write(g_Acq.pBlockBuffer.get() + offset, static_cast<std::size_t>(bytes));
}

// Brings the description up to the frames recorded so far. The data file itself is not written
// here, so its lead block goes on saying unfinished.
void CCard::DescribeFile() {
  if (!m_DataFile.IsOpen()) return;
  SetFramesWritten(g_Acq.nFramesInFile.load());
  WriteHeader();
  m_FileSync.Update(FileDescription(g_Acq.nBlockIndex));
}

std::string CCard::FileDescription(std::int64_t blockIndex) const {
  std::uint8_t lead[kLeadBlockSize];
  // Works on a copy, so m_LeadBlock is left alone and the method can be const.
  std::memcpy(lead, m_LeadBlock, sizeof lead);
  const std::int64_t h = 32 + (blockIndex + 1) * g_Acq.nBlockSize;
  for (int i = 0; i < 8; ++i) lead[8 + i] = static_cast<std::uint8_t>(h >> (8 * i));
  // The length is passed explicitly because the lead block contains zero bytes, which would end a
  // plain C string early.
  std::string description(reinterpret_cast<const char*>(lead), sizeof lead);
  return description + m_strHeader;
}

std::vector<FinishedFile> CCard::FinishUnfinishedFiles() {
  // A running measurement has a file that is unfinished by design, so nothing is finished until it
  // has stopped.
  if (IsRunning()) return {};
  return FinishUnfinishedDataFiles(fw::NativePath(MessPath));
}

bool CCard::ReadBlock() {
  if (!m_DataFile.IsOpen() || !g_Acq.pBlockBuffer) return false;
  const std::int64_t at = 32 + g_Acq.nBlockIndex * g_Acq.nBlockSize;
  // Only a negative count is a failure. A read that brings fewer bytes than a block, as at the end
  // of the file, still succeeds.
  return m_DataFile.Seek(static_cast<std::uint64_t>(at), CFile64::begin) == at &&
         m_DataFile.Read(g_Acq.pBlockBuffer.get(), static_cast<std::size_t>(g_Acq.nBlockSize)) >= 0;
}

// ---- Ring of files ------------------------------------------------------------------------------

bool CCard::NextRingFile() {
  // Moves on to the next number of the ring. With AnzahlDateien at 5, number 4 is followed by 0 if
  // OverwriteRing is set; otherwise CurrentNo stops at 5 and the result is false.
  if (!m_bNumberedFiles) return false;
  int next = CurrentNo + 1;
  if (next >= AnzahlDateien) {
    if (OverwriteRing) {
      next = 0;
    } else {
      CurrentNo = AnzahlDateien;
      // Posted with its number, so the thread never waits for the window thread.
      if (m_hFormView)
        fw::PostMessage(m_hFormView, WM_ACQ_FILENO, static_cast<fw::WParam>(AnzahlDateien), 0);
      return false;
    }
  }
  CurrentNo = next;
  if (m_hFormView) fw::PostMessage(m_hFormView, WM_ACQ_FILENO, static_cast<fw::WParam>(next), 0);
  // The result tells whether to start again, not whether the number moved: CurrentNo has advanced
  // even when this is false.
  return AutoRestart != 0;
}

// ---- Block layout
// ---------------------------------------------------------------------------------

bool CCard::ComputeBlockLayout(std::string& message) {
  // Collects the distinct dividers, with 1 always present. A block whose frame count is a multiple
  // of their product holds a whole number of values for each of them.
  m_nDividers = 0;
  m_Dividers[m_nDividers++] = 1;
  const int n = std::min(g_Acq.nAcqChannels, kMaxAcqChannels);
  for (int e = 0; e < n; ++e) {
    const int d = g_Acq.Chan[e].EffectiveDivider();
    bool known = false;
    // A divider that several channels share enters the product once: 2, 2 and 5 give 10, not 20.
    for (int i = 0; i < m_nDividers; ++i) known = known || m_Dividers[i] == d;
    if (!known && m_nDividers < kMaxDistinctDividers) m_Dividers[m_nDividers++] = d;
  }
  // The product grows fast; in 64 bits and with an early end it cannot overflow.
  std::int64_t p = 1;
  for (int i = 0; i < m_nDividers && p <= kMaxFramesPerBlock; ++i) p *= m_Dividers[i];
  // Takes the largest multiple of the product within the limit. With a limit of 1000 and a product
  // of 30 that is 33 * 30 = 990 frames. A product above the limit gives 0, which is refused below.
  const std::int64_t f = p <= kMaxFramesPerBlock ? p * (kMaxFramesPerBlock / p) : 0;
  g_Acq.nFramesPerBlock = static_cast<int>(f);
  if (f == 0) {
    g_Acq.nBlockSize = 0;
    message = FillText(
        CardText("Die Teiler der Kan\xE4le ergeben keinen ganzen Datenblock: das Produkt der "
                 "verschiedenen Teiler ist gr\xF6\xDF"
                 "er als %d.",
                 "The dividers of the channels give no whole data block: the product of the "
                 "distinct dividers exceeds %d."),
        {FormatC("%d", kMaxFramesPerBlock)});
    return false;
  }
  // Each channel has one unbroken stretch in the block. For 1000 frames, a channel with divider 1
  // and 2-byte values takes bytes 0 to 1999; the next, with divider 10 and 4-byte values, starts
  // at 2000 with 100 values, and the block is 2400 bytes long.
  std::int64_t offset = 0;
  for (int e = 0; e < n; ++e) {
    AcqChannel& c = g_Acq.Chan[e];
    const std::int64_t values = f / c.EffectiveDivider();
    c.ValuesPerBlock = static_cast<std::int32_t>(values);
    // The stored offset is limited to what its field can hold, while the running sum stays in 64
    // bits, so the size test below sees the true need.
    c.BlockOffset = static_cast<std::int32_t>(std::min<std::int64_t>(offset, INT32_MAX));
    offset += values * BlockBytesOfKind(c.Kind);
  }
  g_Acq.nBlockSize = offset;
  if (offset > static_cast<std::int64_t>(kBlockBufferBytes)) {
    message = FillText(
        CardText("Ein Datenblock dieser Kan\xE4le braucht %d Bytes, mehr als der Blockpuffer "
                 "von %d Bytes fasst.",
                 "A data block of these channels needs %d bytes, more than the block buffer of "
                 "%d bytes holds."),
        {FormatC("%lld", static_cast<long long>(offset)), FormatC("%zu", kBlockBufferBytes)});
    return false;
  }
  // Adding 2 before cutting off the fraction rounds up and leaves a block in reserve: 10.4 blocks
  // become 12. The estimate is made in double, where a very long duration cannot overflow, and is
  // limited before it becomes an integer.
  const double blocks = std::trunc(Messdauer / m_dSampleInterval / static_cast<double>(f) + 2.0);
  const double bytes = blocks * static_cast<double>(offset) + 100000.0;
  m_nBytesNeeded = bytes >= 9.0e18 ? static_cast<std::int64_t>(9.0e18)
                                   : static_cast<std::int64_t>(std::max(bytes, 0.0));
  return true;
}

// ---- Acquisition state
// ------------------------------------------------------------------------------

void CCard::SetupTrigger(TriggerState& t, int row, double level, bool flank, bool start) {
  // Starts from a fresh state, so nothing of an earlier trigger stays behind, and then turns the
  // level into raw units, so that it can be compared with values as they are acquired.
  t = TriggerState{};
  t.Armed = true;
  const int e = AcqPositionOfRow(row);
  t.Channel = e;
  t.Rising = flank;
  if (e < 0 || e >= kMaxAcqChannels) {
    // The start checks refuse such a trigger; it never fires.
    t.Armed = false;
    return;
  }
  const AcqChannel& c = g_Acq.Chan[e];
  const CChanDef* d = GetChanDef(row);
  const double truncated = std::trunc(level);
  // Only a start trigger on a digital word looks at a bit field. A stop trigger on such a channel
  // goes on to the conversions below.
  if (start && m_ChanInfo[e].nKind == QZ_CHAN_DIGITAL_WORD && d) {
    // Both bits are held within 0 to 31 and the last is never below the first: 4 and 2 select bit
    // 4 alone. Bits 2 to 4 give the mask 0x1C.
    const int first = std::max(0, std::min(AtoiC(d->strStartBit), 31));
    const int last = std::max(first, std::min(AtoiC(d->strStopBit), 31));
    std::uint32_t mask = 0;
    for (int b = first; b <= last; ++b) mask |= 1u << b;
    t.Mask = static_cast<std::int32_t>(mask);
    // The level is moved up to the field's position: 3 in a field that starts at bit 2 becomes 12.
    // Multiplying in 64 bits also works for negative levels and leaves room before the clamp.
    const std::int64_t shifted =
        static_cast<std::int64_t>(ClampToInt32(truncated)) * (1LL << first);
    t.Level32 = ClampToInt32(static_cast<double>(shifted));
    t.Level16 = ClampToInt16(static_cast<double>(shifted));
    return;
  }
  // Which field marks such a channel depends on the sample width. Its level is compared as
  // entered, without gain and offset.
  const bool frequency = (b32Bit && c.Kind == 1) || (!b32Bit && c.SubKind == 1);
  if (frequency) {
    t.Level32 = ClampToInt32(truncated);
    t.Level16 = ClampToInt16(truncated);
    return;
  }
  // Reverses raw * gain + offset: level 6 with offset 1 and gain 0.5 gives 10. A gain of 0 leads
  // to infinity or NaN, which the clamps turn into a limit or 0.
  const double raw = std::trunc((level - c.Offset) / c.Gain);
  t.Level16 = ClampToInt16(raw);
  // The value of this kind is the reciprocal of the scaled raw value. With gain 0.001 and offset
  // 0, level 50 gives raw 20 and level 100 gives raw 10. A rising value is a falling raw one, so
  // the edge is turned round.
  if (c.Kind == 6) {
    t.Level32 = ClampToInt32(std::trunc(1.0 / (level * c.Gain) - c.Offset / c.Gain));
    t.Rising = !flank;
  } else {
    t.Level32 = ClampToInt32(raw);
  }
}

// Expects the block layout to be computed already, since the pre-trigger blocks are derived from
// nFramesPerBlock.
void CCard::InitAcquisitionState() {
  AcqTables& a = g_Acq;
  a.nFramesInBlock = 0;
  a.nBlockIndex = 0;
  a.nFrameCounter = 0;
  a.nFramePos = 0;
  a.nFramesInFile = 0;
  a.StartTriggerAt = -1;
  a.StopTriggerAt = -1;
  a.PTBlocks = 0;
  m_dLastDeviceTime = 0.0;
  {
    std::lock_guard<std::mutex> lock(m_markLock);
    m_Marks.clear();
  }
  // A close or switch request left over from the last run must not act on the new one.
  a.bCloseRequest = false;
  a.nFileSwitchState = 0;
  a.nFramesPlanned = m_dSampleInterval > 0.0 ? FramesOf(Messdauer, m_dSampleInterval) : 0;
  a.bNotStoring = StorageMode == 0 || StorageMode == 2;
  a.ResetBlockPointers();

  a.nVideoPos = m_nVideoClockChannel >= 0 ? AcqPositionOfRow(m_nVideoClockChannel) : -1;
  a.nVideoCounter = -1;
  a.bVideoEdge = false;

  a.StartTrigger = TriggerState{};
  if (TriggerKanalStart >= 0) {
    BroadcastNotify(NOTIFY_STATE, RECORDER_STATE_RUNNING);
    SetupTrigger(a.StartTrigger, TriggerKanalStart, LevelStartTrigger, FlankStartTrigger, true);
  }
  // The fallback of 1 s keeps the divisions for both trigger times defined when no interval is
  // set.
  const double interval = m_dSampleInterval > 0.0 ? m_dSampleInterval : 1.0;
  // One frame more than the time asks for, and at least one: 0 s gives 1 frame, 2 s at 0.5 s gives
  // 5.
  const double p = std::trunc(SecVorTrigger / interval + 1.0);
  a.nPreTriggerFrames =
      p >= 9.0e18 ? static_cast<std::int64_t>(9.0e18) : static_cast<std::int64_t>(std::max(p, 1.0));
  const std::int64_t f = a.nFramesPerBlock > 0 ? a.nFramesPerBlock : 1;
  // Rounded up to whole blocks: 2500 frames in blocks of 1000 need 3. The limit of 9.0e18 above
  // leaves room for adding f - 1.
  a.PTBlocks = (a.nPreTriggerFrames + f - 1) / f;
  a.bPTWrapped = false;
  a.PTReadPos = 0;
  a.PTFrames = 0;

  a.StopTrigger = TriggerState{};
  if (TriggerKanalStop >= 0) {
    // The time after the trigger counts only with a stop trigger; without one it is 0 frames.
    a.nPostTriggerFrames = FramesOf(SecNachTrigger, interval);
    SetupTrigger(a.StopTrigger, TriggerKanalStop, LevelStopTrigger, FlankStopTrigger, false);
  } else {
    a.nPostTriggerFrames = 0;
  }
  for (int e = 0; e < a.nAcqChannels && e < kMaxAcqChannels; ++e) a.Chan[e].DivCount = 1;
}

// ---- Requests and notices while measuring ---------------------------------------------------

bool CCard::SwitchDataFile() {
  if (!IsRunning()) return false;
  const char* command = KX_ReadCommand();
  // A missing or empty command becomes an empty name and is refused. The name is made native
  // first, so that it can be compared with the current file's name.
  const std::string name = command && *command ? fw::NativePath(command) : std::string();
  // The file being written is never created anew over itself.
  if (name.empty() || (m_bFileOpen.load() && name == GetDataFileName())) return false;
  {
    std::lock_guard<std::mutex> lock(m_nameLock);
    m_strSwitchName = name;
  }
  // The thread owns the file while it measures: it finishes the open one and opens this.
  g_Acq.nFileSwitchState = 2;
  return true;
}

// Only places the request; true means it was placed, not that the file is already closed.
bool CCard::RequestFileClose() {
  if (!IsRunning() || !m_bFileOpen.load()) return false;
  g_Acq.bCloseRequest = true;
  return true;
}

// Taking the name empties it, so one request is served once and IsSwitchPending is false
// afterwards.
std::string CCard::TakeSwitchFileName() {
  std::lock_guard<std::mutex> lock(m_nameLock);
  std::string name;
  name.swap(m_strSwitchName);
  return name;
}

bool CCard::IsSwitchPending() {
  std::lock_guard<std::mutex> lock(m_nameLock);
  return !m_strSwitchName.empty();
}

bool CCard::PostAcqNotice(std::uint32_t msg, fw::WParam wParam, const std::string& text) {
  // Read once, so the handle that was tested is the one posted to.
  const fw::Hwnd form = m_hFormView;
  if (!form) return false;
  fw::LParam id = 0;
  if (!text.empty()) {
    // The text is stored before the message goes out, because the window may ask for it at once.
    // An id of 0 means there is no text, and the lock is released before posting.
    std::lock_guard<std::mutex> lock(m_nameLock);
    id = ++m_nLastAcqText;
    m_AcqTexts[id] = text;
  }
  if (fw::PostMessage(form, msg, wParam, id)) return true;
  // Nobody will collect the text of a message that was not posted, so it is removed again.
  if (id) {
    std::lock_guard<std::mutex> lock(m_nameLock);
    m_AcqTexts.erase(id);
  }
  return false;
}

// Hands a text out once. An unknown id, 0 or one already taken gives an empty string.
std::string CCard::TakeAcqText(fw::LParam id) {
  std::lock_guard<std::mutex> lock(m_nameLock);
  auto it = m_AcqTexts.find(id);
  if (it == m_AcqTexts.end()) return {};
  std::string text = std::move(it->second);
  m_AcqTexts.erase(it);
  return text;
}

void CCard::SetAcqFailure(const std::string& text) {
  std::lock_guard<std::mutex> lock(m_nameLock);
  if (m_bAcqFailed) return;  // the first failure is the cause
  // A separate flag, so a failure with an empty text still counts as one.
  m_bAcqFailed = true;
  m_strAcqFailure = text;
}

bool CCard::HasAcqFailure() {
  std::lock_guard<std::mutex> lock(m_nameLock);
  return m_bAcqFailed;
}

std::string CCard::GetAcqFailure() {
  std::lock_guard<std::mutex> lock(m_nameLock);
  return m_strAcqFailure;
}

// Clears what the last run left, including the failure, so the next run can record its own first
// one. The id counter goes on: a late message from the last run then finds no text instead of a
// new run's.
void CCard::ClearAcqNotices() {
  std::lock_guard<std::mutex> lock(m_nameLock);
  m_AcqTexts.clear();
  m_strSwitchName.clear();
  m_bAcqFailed = false;
  m_strAcqFailure.clear();
}
