// The data-file reader: one measurement file presented as a table of channels (name, unit,
// measuring-point number, sample count, sample interval, header values) whose samples are
// read as physical values.
//
// The file type follows from the extension. The system's own ".kdt" file is read here in
// all three sample organisations (DataFileKdt.cpp); the foreign formats plug into the
// dispatch points of DataFile.cpp (OpenByType, ReadByType, ReadFramesAt); a type without a
// reader refuses with "format not supported yet". docs/reader.md tells where each
// capability lives.
//
// Every channel has its own read position: SeekSample places one channel and a read of
// one channel never moves another, so callers may read channel after channel in steps in
// any order. Every count, length and offset taken from a file is checked against the file
// and the tables before it is used; a damaged file fails Open with a readable reason
// (GetLastError) and nothing is shown to the user from here: the caller decides, with
// GetUserMessage telling which failures the system shows.
//
// The reader has no locks; one thread uses it at a time (it may be opened on one thread and
// read on another, as the output playback does).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "File64.h"
// formats: bus, ASCII header, WAVE, text columns, UFF 58, MDF
#include "ImportDecoders.h"
#include "ImportFormatState.h"
#include "TextImportSettings.h"
// formats: FIBEX signal files
#include "SignalFile.h"

class CMdf3File;
class CMdf4Reader;

// Decoder state of one channel of the run-length coded ("compress1") organisation: the
// block it is in, the run and the place within the run.
struct CRunDecoder {
  std::vector<std::uint8_t> runs;  // the runs of the current block
  std::int64_t nBlock = -1;        // file offset of the current block, -1 none yet
  std::int64_t nNext = 0;          // offset of the next block, 0 after the last
  int nRuns = 0;
  int nRun = -1;             // the current run
  int nLeft = 0;             // samples left in it
  std::int64_t nSample = 0;  // the sample delivered next
  bool bStarted = false;
};

// The file-level record.
struct CDataFileHeader {
  static constexpr std::uint16_t kRingFile = 0x0002;     // ring-buffer ".dat" file
  static constexpr std::uint16_t kChannelWise = 0x0004;  // samples stored channel by channel

  int nSampleCode = -1;  // file sample code, -1 none
  std::uint16_t wFlags = 0;
  int nChannels = 0;
  std::int64_t nFrames = 0;      // file frame count
  double dSampleInterval = 0.0;  // seconds
  double dClockBase = 0.0;       // "$Takt:"
  double dNewClockRate = 0.0;    // "$NewClkrate:"
  std::string strXUnit;          // at most 20 characters
  std::int64_t nRingLength = 0;  // frames
  int nOrganisation = 1;         // CDataFile::Organisation
  int nBlockSize = 0;            // samples
  std::int64_t nPTBlocks = 0;    // pre-trigger ring: blocks, read position, frames
  std::int64_t nPTReadPos = 0;
  std::int64_t nPTFrames = 0;
  int nTeacCanWord = -1;  // TEAC data sets
  int nTeacGpsWord = -1;
  int nTeacWordsPerFrame = 0;
  std::vector<std::string> lines;  // file-level header lines (key, colon, value)

  void Reset() { *this = CDataFileHeader(); }
};

// One channel of the table.
struct CDataFileChannel {
  std::string strName;
  std::string strUnit;
  std::string strMnr;
  std::string strPol;
  bool bNegativePolarity = false;
  double dAmplification = 1.0;
  double dOffset = 0.0;
  double dSampleInterval = 0.0;  // seconds
  std::int64_t nFrames = 0;      // samples of the channel
  std::int64_t nDataOffset = 0;  // byte position of its data in the file
  int nOrganisation = 1;
  int nBlockSize = 0;              // samples per block (block organisation)
  int nSampleCode = -1;            // -1: the width of the file code
  int nDigitalMask = 0;            // code 9
  std::vector<std::string> lines;  // the channel's header lines
  bool bImplicit = false;          // DIAdem implicit channel
  int nMdfRef1 = 0;                // MDF 3 reference numbers
  int nMdfRef2 = 0;
  int nCanId = -1;
  int nCanStartBit = -1;
  int nCanBitCount = -1;
  int nCanFormat = 0;  // 0 Unsigned Intel .. 3 Signed Motorola
  bool bUffText = false;
  bool bGpsDecoded = false;
  // Chapter 10 recordings: the channel's module and its place there ("$ModuleIdx:",
  // "$ModuleChannel:" of a header, or the library's numbers), and the file the library
  // extracted its values into (values of nValueWidth bytes).
  int nModule = -1;
  int nModuleChannel = -1;
  std::string strValueFile;
  int nValueWidth = 0;

  // Read position of this channel (samples; bytes for text files).
  std::int64_t nPosition = 0;

  void Reset() { *this = CDataFileChannel(); }
};

class CDataFile : public CFile64 {
public:
  static constexpr int kMaxChannels = 4096;
  // What every caller opens with: reading, others may not write.
  static constexpr unsigned kReadFlags = modeRead | shareDenyWrite;
  // Longest text header of a ".kdt" file taken in (a real one is a few MB at most).
  static constexpr std::int64_t kMaxHeaderText = 64 * 1024 * 1024;
  // Header lines are read into a buffer of this size; longer lines are cut.
  static constexpr int kLineBuffer = 32000;

  enum FileType {
    ftNone = 0,
    ftKdt = 1,
    ftDat = 2,
    ftRpc = 3,
    ftDiademR32 = 5,
    ftBus = 6,
    ftFamos = 7,
    ftDcf = 8,
    ftText = 9,
    ftDiademR64 = 10,
    ftMdf3 = 11,
    ftAsciiHeader = 12,
    ftUff = 13,
    ftCh10 = 14,
    ftWave = 15,
    ftDiademW16 = 16,
    ftSignalList = 17,
    ftMdf4 = 18,
    ftTeac = 19,
  };
  enum SampleCode {
    scInt16 = 1,
    scReal = 7,
    scDigital = 8,
    scDigital16 = 9,
    scInt32 = 10,
    scReal64 = 11,
    scUInt16 = 12,
    scUInt32 = 13,
  };
  enum Organisation { orgCompress1 = 0, orgLinear = 1, orgBlock = 2 };
  // Results of MergeMarkers.
  enum MergeResult {
    mergeDone = 0,
    mergeIntervalDiffers = 2,
    mergeCountDiffers = 3,
    mergeCannotOpen = 4,
    mergeNone = -1,
  };

  CDataFile();
  ~CDataFile() override;
  CDataFile(const CDataFile&) = delete;
  CDataFile& operator=(const CDataFile&) = delete;

  void ResetHeader();

  // Opens the file (or the first of several names joined by ";", see the file list
  // below) and reads its header. False with GetLastError when the file cannot be opened or
  // is damaged, or its format is not supported yet. A name without a known extension
  // opens with no channels. Every channel record starts from its defaults.
  bool Open(const std::string& names, unsigned flags) override;
  // Closes the file and frees its buffers; the channel table stays as it is.
  void Close();
  bool IsOpen() const { return m_bOpen; }

  int GetFileType() const { return m_nFileType; }
  int GetChannelCount() const { return m_Header.nChannels; }
  // "..." for a negative channel, empty at or beyond the count; DOS umlauts converted.
  std::string GetChannelName(int channel) const;
  std::string GetChannelUnit(int channel) const;
  std::string GetChannelMnr(int channel) const;
  // 0 for a channel outside the table.
  std::int64_t GetFrameCount(int channel) const;
  // Seconds: new clock rate / clock base when the clock base is set, else the channel's.
  double GetSampleInterval(int channel) const;
  bool GetPolarityFlag(int channel) const;

  // The value of the header line that begins with key ("$von Ue1:"): the channel's line
  // when it has one (channel >= 0), else the last file-level line; empty when none.
  std::string GetHeaderValue(const std::string& key, int channel);
  // Appends each header key (text before the first ':') and a tab: the file-level keys,
  // then the channel's (channel >= 0).
  void ListHeaderKeys(int channel, std::string& out);
  // Header lines of the file (-1) or of a channel; empty outside the table.
  const std::vector<std::string>& GetHeaderLines(int channel) const;

  // Places one channel at a sample; the other channels keep their positions.
  void SeekSample(std::int64_t sample, int channel);
  // Reads up to count samples of one channel from its position as physical values (bit
  // -1), or as 1.0 / 0.0 by one bit of each sample's integer value (bit >= 0). The number
  // delivered: fewer at the end of the channel, 0 at the end or on an error (reason in
  // GetLastError). The channel's position advances by the number delivered.
  int ReadSamplesDouble(double* out, int channel, int count, int bit = -1);
  int ReadSamplesFloat(float* out, int channel, int count, int bit = -1);
  // The per-type reader behind both (no ring mapping).
  int ReadSamples(double* out, int channel, int count, int bit);

  // The text header of a ".kdt" file or the trailing text of a binary ".dat" file.
  bool LoadHeaderText();
  const std::string& GetHeaderText() const { return m_strHeaderText; }

  // ---- file list and marker merge ----
  // Cuts names at every ";" (empty pieces included) and sorts the pieces ignoring case.
  static void SplitFileList(const std::string& names, std::vector<std::string>& list);
  const std::vector<std::string>& GetFileList() const { return m_FileList; }
  // Merges the "$Marke<n>:" lines of every listed file into this file's header, each
  // marker's time shifted by the durations of the files before it. MergeResult; on any
  // failure the header is left as it was and GetMergeError names the reason.
  int MergeMarkers();
  int GetMergeResult() const { return m_nMergeResult; }
  const std::string& GetMergeError() const { return m_strMergeError; }
  // Appends a line to the file-level header (-1) or to a channel's header.
  void AddHeaderLine(int channel, const std::string& line);
  // Removes every line that begins with key: from the file-level header and every channel
  // header (-1), or from one channel's header.
  void RemoveHeaderLines(int channel, const std::string& key);

  // ---- records ----
  const CDataFileHeader& GetHeader() const { return m_Header; }
  const CDataFileChannel* GetChannel(int channel) const;

  // ---- key and field routines of the header parsers ----
  // Key ending in a blank ("RATE "): true when the line begins with the key up to its first
  // blank; *value is behind the key (line blanks after it are not skipped).
  static bool MatchBlankKey(const char* line, const char* key, const char** value);
  // Finds key (ending in "=") in the first n bytes of buffer; *value is behind the "=".
  static bool FindKeyValue(const char* buffer, const char* key, const char** value, int n);
  // The field after count separators (leading blanks skipped); nullptr when there are
  // fewer separators.
  static const char* SkipFields(const char* text, int count, char separator);
  static const char* SkipBlanks(const char* p);
  // out = count characters of source from first (clipped), white space trimmed.
  static bool MidTrim(std::string& out, const char* source, int first, int count);
  // Equal as numbers written with or without leading zeros ("007" and "7").
  static bool SameNumberText(const char* a, const char* b);
  static bool IsDigitChar(char c) { return c >= '0' && c <= '9'; }

  // Header value and keys of a ".dat" trailing text ("$key:" or "$key<channel>:" items).
  static std::string FindDatHeaderValue(const std::string& text, const std::string& key,
                                        int channel);
  static void ListDatHeaderKeys(const std::string& text, int channel, std::string& out);

  // The ring mapping of ring-buffer files: gathers count samples from logical position
  // through read(frame, n, done), which reads n samples from physical frame into the
  // output after the done samples gathered so far and returns how many it delivered. The
  // gathering stops at the first short piece; the result is the number gathered.
  using PieceReader = std::function<int(std::int64_t frame, int n, int done)>;
  static int GatherRing(std::int64_t position, int count, std::int64_t ringStart,
                        std::int64_t ringLength, const PieceReader& read);

  // File type of a name by its extension (a ".dat" file with a ".hdr" file beside it is a
  // TEAC data set).
  static int GetTypeFromName(const std::string& name);

  // The ".kdt" file was not finished by its recording (it still records, or the recorder
  // was killed): it was read through the description beside it, which names the frames on
  // the disk; other readers of the format open it only once the recorder has finished it.
  bool IsUnfinished() const { return m_bUnfinished; }

  // Reason of the last failure of Open or of a read.
  const std::string& GetLastError() const { return m_strError; }
  // The message the system shows for the last failed Open ("Headeroffset == 0", a missing
  // library, an unsupported format); empty when that failure is silent.
  const std::string& GetUserMessage() const { return m_strUserMessage; }

protected:
  // Dispatch points of the file types.
  bool OpenByType();
  int ReadByType(double* out, int channel, int count, int bit);
  // Physical frames of ring-buffer files (binary ".dat").
  int ReadFramesAt(double* out, int channel, std::int64_t frame, int count, int bit);

  // Own data file (DataFileKdt.cpp).
  bool OpenKdt();
  bool OpenUnfinishedKdt(std::int64_t length);
  bool ParseKdtHeader();
  bool KdtFileKey(const char* line, int& lastDollar);
  void KdtChannelKey(int channel, const char* line, int& lastDollar);
  bool FinishKdtHeader();
  bool CheckChannelData(int channel);
  int ReadKdtSamples(double* out, int channel, int count, int bit);
  int ReadLinear(double* out, int channel, std::int64_t position, int count, int bit);
  int ReadBlocks(double* out, int channel, std::int64_t position, int count, int bit);
  int ReadCompressed(double* out, int channel, std::int64_t position, int count, int bit);
  bool LoadRunBlock(CRunDecoder& d, int channel, std::int64_t offset, int runSize);
  bool NextRun(CRunDecoder& d, int channel, int runSize, int code);
  const std::uint8_t* BlockBytes(std::int64_t block, std::int64_t offset, std::size_t count,
                                 std::size_t* got);

  // Sample codes.
  int EffectiveCode(const CDataFileChannel& c) const;
  static int CodeWidth(int code);
  // Converts n raw samples of a code into physical values (or bits).
  static void ConvertRaw(const std::uint8_t* raw, int n, int code, const CDataFileChannel& c,
                         int bit, double* out);
  // 1.0 when the bit of v is set; float samples count by their integer part.
  static double BitValue(std::int64_t v, int bit);
  static std::int64_t SaturatedInt(double v);

  // Reads count bytes at offset; the number read, -1 on a system error (reason set).
  std::int64_t ReadAt(std::int64_t offset, void* data, std::size_t count);
  // Reads count bytes at offset into the piece buffer; *got tells how many arrived.
  const std::uint8_t* ReadBytes(std::int64_t offset, std::size_t count, std::size_t* got);

  bool Fail(const std::string& reason);
  bool FailShown(const std::string& message);

  CDataFileHeader m_Header;
  // kMaxChannels records, built once: a reader is kept for the whole work.
  std::vector<CDataFileChannel> m_Channels;
  std::vector<std::unique_ptr<CRunDecoder>> m_Decoders;  // per channel, when read

  std::int64_t m_nRingStart = 0;    // frames
  std::int64_t m_nDataStart = 0;    // byte offset of the samples (binary formats)
  std::int64_t m_nFrameStride = 0;  // bytes per frame
  int m_nBytesPerSample = 0;
  bool m_bOpen = false;
  std::string m_strHeaderText;
  bool m_bHeaderTextLoaded = false;
  int m_nFileType = ftNone;
  std::int64_t m_nHeaderOffset = 0;  // ".kdt" text header
  bool m_bUnfinished = false;        // ".kdt" read through its description
  std::string m_strUnfinishedHeader;
  std::int64_t m_nDataEnd = 0;      // samples lie before this byte
  std::int64_t m_nBlockStride = 0;  // bytes holding one block of every channel
  std::int64_t m_nBlockBase = 0;    // first byte of block 0
  int m_nTeacGpsIndex = 0;          // TEAC GPS record assembly

  std::vector<std::string> m_FileList;
  int m_nMergeResult = mergeNone;
  std::string m_strMergeError;

  std::unique_ptr<CMdf3File> m_pMdf3;    // MDF 3 through QZMDF.DLL (type 11)
  std::unique_ptr<CMdf4Reader> m_pMdf4;  // MDF 4 (type 18)

  std::string m_strError;
  std::string m_strUserMessage;

  std::vector<double> m_FloatTemp;      // ReadSamplesFloat
  std::vector<std::uint8_t> m_ReadBuf;  // raw samples of one piece
  std::vector<std::uint8_t> m_BlockCache;
  std::int64_t m_nCacheStart = -1;
  std::int64_t m_nCacheLength = 0;

  // --- formats: dat, TEAC, RPC III, DIAdem, FAMOS, dcf ---
  // DataFileDat.cpp, DataFileTeac.cpp, DataFileRpc.cpp, DataFileDiadem.cpp,
  // DataFileFamos.cpp, DataFileDcf.cpp; the shared helpers in DataFileForeign.cpp.
public:
  // The companion file of a data file (".hdr" beside a TEAC ".dat", ".dat" beside a DIAdem
  // ".r32"): the name with its last four characters replaced by ext, looked for in the
  // same folder whatever the letter case of its name. The native path, "" when none.
  static std::string FindCompanionFile(const std::string& name, const char* ext);

protected:
  bool OpenDat();
  int ReadDatSamples(double* out, int channel, int count, int bit);
  int ReadDatFrames(double* out, int channel, std::int64_t frame, int count, int bit);
  bool OpenTeac();
  int ReadTeacSamples(double* out, int channel, int count, int bit);
  bool OpenRpc();
  int ReadRpcSamples(double* out, int channel, int count, int bit);
  bool OpenDiadem();
  int ReadDiademSamples(double* out, int channel, int count, int bit);
  bool OpenFamos();
  bool OpenDcf();
  // FAMOS and dcf: the linear organisation from the channel's position.
  int ReadLinearChannel(double* out, int channel, int count, int bit);
  // Open of FAMOS and dcf: every channel's samples must lie inside the file.
  bool CheckLinearChannels();
  // Interleaved frames and groups are read through ViewBytes (the block below); every Open
  // here sets m_Fmt.nFileLength, which bounds the view and the checks.
  void ResetForeignState();

  int m_nRpcGroup = 0;                 // RPC III: points per group
  bool m_bRpcBigEndian = false;        // "BINARY_IEEE_BIG_END"
  std::int64_t m_nTeacGpsRecord = -1;  // TEAC: the GPS record last decoded (32 frames)
  int m_nTeacGpsChannel = -1;          // ... for this channel
  double m_dTeacGpsValue = 0.0;        // ... giving this value

  // --- formats: bus, ASCII header, WAVE, text columns, UFF 58, MDF ---
  // DataFileBus.cpp, DataFileAscii.cpp, DataFileWave.cpp, DataFileTextCols.cpp,
  // DataFileUff.cpp, DataFileMdf.cpp, DataFileView.cpp; the CAN and GPS decoders in
  // ImportDecoders.cpp. docs/import-exchange.md tells the rules of each.
public:
  // Settings of the text column import (type 9), used from the next Open on.
  void SetTextImportSettings(const CTextImportSettings& settings) { m_TextSettings = settings; }
  const CTextImportSettings& GetTextImportSettings() const { return m_TextSettings; }
  // CAN decoder: takes the CAN parameters of a channel (identifier 0 or more, format 0 to 3,
  // start bit 0 to 63, bit count 1 or more; otherwise nothing is selected). The current CAN
  // value, the current GPS value and the GPS record position become 0.
  void SelectCanChannel(int channel);
  // The selected signal of a message with the selected identifier into value; value is
  // left as it is for other messages. Bytes outside the eight of the message count as 0.
  void DecodeCanSignal(int channel, std::int32_t& value, const CCanImportMessage& message) const;
  // One quantity of a GPS record of kGpsRecordSize bytes, chosen by the channel's place
  // after m_nFirstGpsChannel (GpsQuantity); other channels leave value as it is.
  void DecodeGpsField(int channel, double& value, const std::uint8_t* record) const;
  // The foreign float of bus files: 4 bytes as stored in the file.
  static float ConvertForeignFloat(const std::uint8_t* bytes);

protected:
  bool OpenBus();
  int ReadBusSamples(double* out, int channel, int count, int bit);
  bool OpenAsciiHeader();
  int ReadAsciiHeaderSamples(double* out, int channel, int count, int bit);
  bool OpenWave();
  int ReadWaveSamples(double* out, int channel, int count, int bit);
  bool OpenTextColumns();
  int ReadTextColumnSamples(double* out, int channel, int count, int bit);
  bool DecodeTextRows(std::int64_t first, std::int64_t rows, int channel, double* out);
  bool OpenUff();
  int ReadUffSamples(double* out, int channel, int count, int bit);
  bool OpenMdf3();
  bool OpenMdf4();
  int ReadMdfSamples(double* out, int channel, int count, int bit);
  // Interleaved frames of one 16-bit or 8-bit sample per channel (bus and WAVE files).
  enum FrameSample { fsInt16Scaled, fsInt16, fsUInt8Centred };
  int ReadFrameSamples(double* out, int channel, int count, int bit, FrameSample kind);
  // Bytes of the file through the read-ahead view; *got tells how many of count arrived.
  const std::uint8_t* ViewBytes(std::int64_t offset, std::size_t count, std::size_t* got);
  // Lines of the open file: straight from the file (Open scans it once), or through the
  // read-ahead view (the reads, which come back to the same lines for every channel).
  CLineScanner MakeLineScanner(std::size_t maxLength, bool throughView = false);
  // The samples a read of count can deliver from the channel's position.
  int SamplesLeft(int channel, int count) const;

  CTextImportSettings m_TextSettings;
  CImportFormatState m_Fmt;
  CCanSignalParams m_CanParams;
  std::int32_t m_nCanValue = 0;  // the current CAN value
  double m_dGpsValue = 0.0;      // the current GPS value
  int m_nFirstGpsChannel = -1;   // set by the Open of a format with GPS channels

  // --- formats: FIBEX signal files (".kfs", type 17) ---
  // DataFileKfs.cpp; SignalFile.h holds what an open file keeps.
public:
  // The signal list of the open signal file: its size, and the texts of one entry (short
  // name, long name and unit, trimmed of surrounding blanks and line ends).
  int GetSignalCount() const;
  bool GetSignalTexts(int signal, std::string& name, std::string& second, std::string& unit) const;
  // The database of the open signal file's FIBEX text; null for other files.
  const CFibexDatabase* GetFibexDatabase() const { return m_Kfs.pDatabase.get(); }

protected:
  bool OpenSignalList();
  // Reads the header and the FIBEX text and builds the signal list; notes what the user
  // should hear of (a damaged text). False when the header is damaged.
  bool LoadSignalList(std::string& notes);
  // The decoding parameters of the channel from its list entry.
  void SelectFibexSignal(int channel);
  int ReadFibexSamples(double* out, int channel, int count, int bit);
  // Decodes up to count samples of the channel from where its decoding stands, into out
  // (nullptr: passed over); the number decoded.
  std::int64_t DecodeFibex(int channel, double* out, std::int64_t count, int bit);

  CSignalFileState m_Kfs;

  // --- formats: chapter 10 recordings of the ZAVaVoz 4 recorder (type 14) ---
  // DataFileCh10.cpp, through the ZAVaVoz 4 API library (Ch10Library.h).
public:
  // Asks the user for a header file (".khd") when a recording holds no usable header:
  // the chosen file's path, or "" when cancelled. Without a chooser (no display, an
  // unattended run) the answer is "" and the library's channels are taken.
  using Ch10HeaderChooser = std::function<std::string()>;
  static void SetCh10HeaderChooser(Ch10HeaderChooser chooser);
  // Where the values of the open recording were extracted to; "" when none.
  const std::string& GetCh10ValueFolder() const { return m_strCh10Folder; }

protected:
  bool OpenCh10();
  // The channels of a header text (as an own data file's), false when it cannot be read.
  bool ReadCh10Header(const std::string& text);
  void ReadCh10LibraryChannels();
  // Has the library write each channel's values into a file of the user's cache folder.
  void ExtractCh10Values();
  void RemoveCh10Values();
  int ReadCh10Samples(double* out, int channel, int count, int bit);

  std::string m_strCh10Folder;
};
