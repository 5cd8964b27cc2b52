// Reader of ASAM MDF 4 measurement files (".mf4") for the data-file reader.
//
// Open walks the block tree once and builds the channel table; the values of a channel
// are then read in record order, each channel with a cursor of its own. The records of a
// data group form one byte stream: the data sections of its DT blocks and inflated DZ
// blocks, concatenated in list order (a record may cross a block boundary). Positions are
// full 64-bit file offsets; data is read through a bounded window per group, so that a
// data block of several GiB is never held in memory at once.
//
// Every block is checked against the file before it is used: identifiers, lengths, link
// counts, links inside the file, record layouts inside the record, counts against the
// bytes present. A damaged file fails Open or the read with a readable reason.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

struct libdeflate_decompressor;

// Reverses n bytes in place (big-endian values).
void ReverseBytes(uint8_t* bytes, int n);

// One entry of the channel table. Texts are in the system's code page.
struct CMdf4Channel {
  enum class Kind : uint8_t {
    Integer,      // 1 to 64 bits, either byte order, signed or not
    Float32,      // IEEE single, either byte order
    Float64,      // IEEE double, either byte order
    Virtual,      // no bytes in the record: the value is the record index
    Unsupported,  // texts, byte arrays and other kinds: delivered as NaN
  };

  std::string name;
  std::string unit;
  uint64_t dataLink = 0;    // the data group's data link
  int64_t recordCount = 0;  // records present (cycle count, bounded by the data)
  int bitOffset = 0;        // 0 to 7
  uint32_t byteOffset = 0;  // position of the value in the record
  uint32_t bitCount = 0;
  int dataType = 0;         // MDF 4 data type code
  int masterChannel = 0;    // table index of the group's master channel
  uint64_t valueMask = 0;   // the low bit-count bits
  uint64_t signMask = 0;    // bits bit-count - 1 up to 63
  uint32_t recordSize = 0;  // data bytes plus invalidation bytes of the group
  double offset = 0.0;
  double factor = 1.0;
  bool virtualMaster = false;

  Kind kind = Kind::Unsupported;
  bool bigEndian = false;
  bool isSigned = false;
  bool identity = true;  // factor 1 and offset 0: values pass unchanged
  int valueBytes = 0;    // bytes the value covers in the record
  int group = -1;        // index of the data group
  int member = -1;       // its column in the group's column window, -1 for none
  int64_t cursor = 0;    // next record this channel delivers
};

// One DL block: the next list and its data blocks.
struct CMdf4DataList {
  uint64_t next = 0;
  std::vector<uint64_t> dataLinks;  // the first `count` data links of the list
  uint32_t count = 0;
};

// One data block of a group's record stream (a DT block or a DZ block holding DT data).
struct CMdf4DataBlock {
  uint64_t position = 0;      // of the block in the file
  uint64_t dataPosition = 0;  // of its data section (the zlib stream of a DZ block)
  uint64_t streamStart = 0;   // byte of the record stream at which its data begins
  uint64_t length = 0;        // data bytes it holds (uncompressed)
  bool zipped = false;
  uint8_t zipType = 0;        // 0 deflate, 1 transposition + deflate
  uint32_t zipParameter = 0;  // columns of the transposition
  uint64_t compressedLength = 0;
};

class CMdf4Reader {
public:
  CMdf4Reader();
  virtual ~CMdf4Reader();
  CMdf4Reader(const CMdf4Reader&) = delete;
  CMdf4Reader& operator=(const CMdf4Reader&) = delete;

  // Opens the file (a name in the system's code page; stored Windows paths are mapped) and
  // builds the channel table. True also for a file without data groups. False when the
  // file cannot be opened, is not an MDF 4 file, is damaged, or holds an unsorted data
  // group (the reason is then "Unsorted Data\nPlease call QZ", the file is closed and the
  // channels of the groups before it stay in the table).
  bool Open(const std::string& path);
  void Close();
  bool IsOpen() const { return fd_ >= 0; }

  int GetChannelCount() const { return static_cast<int>(channels_.size()); }
  // Empty texts, 0 and -1 for an index outside the table.
  std::string GetChannelName(int i) const;
  std::string GetChannelUnit(int i) const;
  int64_t GetRecordCount(int i) const;
  int GetMasterChannel(int i) const;
  const CMdf4Channel* GetChannel(int i) const;

  // Selects channel i and starts it from its first record. False for a bad index.
  bool SelectChannel(int i);
  // Selects the channel and places its cursor at record p (bounded to the record count).
  // Finds the block from the block lengths: nothing is read or inflated here.
  bool SeekSample(int64_t p, int channel);
  // Converted values of the next records of the selected channel, from its cursor. The
  // result is the number delivered: fewer than n at the end of the channel, 0 at the end,
  // for n <= 0 or on an error (GetLastError tells which). The cursor advances by the
  // result.
  int ReadSamples(double* out, int n);

  // Reason of the last failure of Open or ReadSamples.
  const std::string& GetLastError() const { return error_; }
  // Things the reader met and handled in a simpler way (each told once), one per line.
  std::string GetWarnings() const;
  // DZ blocks inflated since Open (a read of every channel inflates each block once).
  uint64_t GetInflateCount() const { return inflates_; }

  // More channels are not listed (the size of the data-file reader's channel table).
  static constexpr int kMaxChannels = 4096;

private:
  struct Block;
  // A buffer that grows without clearing: every user fills what it asks for.
  template <typename T>
  class Buffer {
  public:
    T* data() { return p_.get(); }
    size_t size() const { return n_; }
    void resize(size_t n) {  // the contents are lost when it grows
      if (n > n_) {
        p_.reset();
        p_.reset(new T[n]);
        n_ = n;
      }
    }
    void clear() {
      p_.reset();
      n_ = 0;
    }

  private:
    std::unique_ptr<T[]> p_;
    size_t n_ = 0;
  };
  // Members of a group decoded together: `count` channels from `member` on.
  struct ColumnRun {
    int member = 0;
    int count = 1;
    uint32_t byteOffset = 0;
    bool plain = false;  // little-endian doubles side by side, taken as they are
  };
  struct Group {
    uint64_t dataLink = 0;
    uint32_t dataBytes = 0;
    uint32_t recordSize = 0;
    int64_t recordCount = 0;
    uint64_t streamLength = 0;
    std::vector<CMdf4DataBlock> blocks;
    // The window: stream bytes [windowStart, windowStart + window.size()).
    Buffer<uint8_t> window;
    uint64_t windowStart = 0;
    uint64_t windowLength = 0;
    bool windowValid = false;
    // The DZ blocks last inflated: a read across a block boundary, and the next step
    // of the channels read in turn, find theirs here. The least recently used goes.
    struct Inflated {
      Buffer<uint8_t> data;
      int block = -1;
      uint64_t use = 0;
    };
    static constexpr int kInflatedSlots = 2;
    Inflated inflated[kInflatedSlots];
    // When the channels are read in turn over the same records, every channel of the
    // group is decoded at once into columns: records [columnFirst, + columnCount), column
    // m at columns[m * columnStride].
    std::vector<int> members;  // table indices of the channels with columns
    std::vector<ColumnRun> runs;
    Buffer<double> columns;
    int64_t columnFirst = 0;
    int64_t columnCount = 0;
    int64_t columnStride = 0;
    Buffer<uint8_t> chunk;  // raw records on their way into the columns
    int lastChannel = -1;
    int64_t lastFirst = -1;
    bool interleaved = false;
    uint64_t lastUse = 0;
    uint64_t CacheBytes() const {
      uint64_t bytes = window.size() + chunk.size() + columns.size() * sizeof(double);
      for (const Inflated& i : inflated) bytes += i.data.size();
      return bytes;
    }
    void FreeCaches();
  };

  bool Fail(const std::string& reason);
  void Warn(const std::string& text);
  bool ReadAt(uint64_t pos, void* buf, size_t n) const;
  bool ReadBlock(uint64_t pos, const char* id, Block& b, size_t maxData);
  bool ReadText(uint64_t link, std::string& text, const char* what);
  bool ReadGroup(uint64_t dgPos, uint64_t& next, bool& unsorted);
  bool ReadChannel(const Block& cn, int groupIndex, const Group& g, CMdf4Channel& ch);
  bool ReadConversion(uint64_t link, CMdf4Channel& ch, std::string& unit, bool& hasUnit);
  bool BuildStream(Group& g);
  bool AddDataBlock(Group& g, uint64_t link);
  const uint8_t* GetRecords(Group& g, int64_t first, int64_t want, int64_t& got);
  bool FillWindow(Group& g, uint64_t first, uint64_t length);
  bool CopyStream(Group& g, uint64_t first, uint64_t length, uint8_t* dst);
  const uint8_t* StreamBytes(Group& g, uint64_t first, uint64_t length, uint8_t* scratch);
  int BuildColumns(Group& g, int64_t first, int64_t want);
  int64_t ReadRecords(CMdf4Channel& ch, Group& g, double* out, int64_t k);
  const uint8_t* InflateBlock(Group& g, int index);
  void TrimCaches(const Group& keep);
  void Extract(const CMdf4Channel& ch, const uint8_t* rec, int64_t count, double* out) const;

  int fd_ = -1;
  uint64_t fileSize_ = 0;
  std::vector<CMdf4Channel> channels_;
  std::vector<Group> groups_;
  int selected_ = -1;
  uint64_t useTick_ = 0;
  std::string error_;
  std::vector<std::string> warnings_;
  std::set<std::string> warned_;
  libdeflate_decompressor* inflater_ = nullptr;
  uint64_t inflates_ = 0;
  Buffer<uint8_t> compressed_;  // scratch of the inflate
  Buffer<uint8_t> transposed_;
};
