// The process's acquisition tables: what a card class lays out in its PrepareChannels and
// the acquisition thread reads (and partly writes) while a measurement runs.
//
// One set per process (g_Acq), because one measurement runs at a time. Acquisition
// channels are numbered e = 0, 1, ... in the order of the frame and of the link.
//
// Threads: the window thread fills the description (channels, frame, block layout) and
// the trigger set-up before the thread starts, and reads the shared counters while it
// runs. Fields marked "thread" belong to the acquisition thread while it runs. The few
// values both sides touch during a measurement are atomics (relaxed: each has one
// writer, and nothing else is published through them), so reading them costs the
// thread nothing on its per-sample path.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

inline constexpr int kMaxAcqChannels = 2048;
inline constexpr int kMaxWordsPerFrame = 2048;
// Frames per data block at most; a block holds a whole multiple of the dividers' product.
inline constexpr int kMaxFramesPerBlock = 16384;
// The block buffer of a measurement; a block layout must fit into it.
inline constexpr std::size_t kBlockBufferBytes = 12000000;
// Most distinct dividers the block layout collects.
inline constexpr int kMaxDistinctDividers = 100;

// Conversion kinds (Kind) of a channel: how its frame words become a value.
//   0  one 16-bit word, raw * Gain + Offset (unsigned when Unsigned); SubKind other than
//      0 and 2 makes it a 16-bit bit-stream frequency
//   1  two words, 32-bit bit-stream frequency
//   2  two words, 1 / ((both halves + 0x8000 each, as int32) * Gain + Offset), as float
//   3  two words as int32, linear (uint32 when Unsigned); with SubKind
//      kSubKindOffsetHalves both halves + 0x8000 each, as uint32 (the counts of devices
//      whose words are offset binary, which the frequency kind 2 reads the same way)
//   4  two words as int32, linear; the file keeps int32 >> 4 as 16 bits
//   5  two words as int32, linear; the file keeps the low 16 bits
//   6  two words, 1 / (int32 * Gain + Offset), 0 replaced by 1e-7, stored as float
//   7  one word, linear; the file keeps the video counter (32 bits)
//   8  two words, the raw 32 bits in the file and in the link
inline constexpr int kSubKindOffsetHalves = 1;
// Width of a channel in the frame: 2 bytes for kinds 0 and 7, else 4 (two words).
constexpr int FrameBytesOfKind(int kind) { return (kind == 0 || kind == 7) ? 2 : 4; }
// Width of one value in a data block: 2 bytes for kinds 0, 4 and 5, else 4. A kind outside
// 0..8 is converted as kind 2 (a float), so its region must hold 4 bytes a value too.
constexpr int BlockBytesOfKind(int kind) { return (kind == 0 || kind == 4 || kind == 5) ? 2 : 4; }

// One acquisition channel.
struct AcqChannel {
  std::int32_t Kind = 0;     // conversion kind, above
  std::int32_t SubKind = 0;  // kind 0: 0 or 2 plain, other values bit-stream frequency;
                             // kind 3: kSubKindOffsetHalves
  std::int32_t Divider = 1;  // takes every Divider-th frame; 0 counts as 1
  double Gain = 1.0;         // raw * Gain + Offset; frequency kinds: numerator
  double Offset = 0.0;
  std::uint8_t Unsigned = 0;         // the raw value is unsigned
  std::int32_t PeriodAverage = 1;    // rising edges per frequency measurement
  std::int32_t DivCount = 1;         // thread: countdown of the divider
  std::int32_t ValuesPerBlock = 0;   // values of the channel in one data block
  std::int32_t BlockOffset = 0;      // byte offset of the channel's region in a block
  std::uint8_t* BlockPtr = nullptr;  // thread: write position in the block buffer
  // thread: bit-stream frequency state
  std::int32_t BitCount = 0;
  std::int32_t LastBit = 0;
  std::int32_t EdgeCountdown = -1;
  std::int32_t Period = 0xFFFF;

  // The divider as the thread and the file use it.
  int EffectiveDivider() const { return Divider > 0 ? Divider : 1; }
};

// How a trigger compares its channel's value with its level.
enum class TriggerCompare : std::int32_t { Bits16 = 0, Bits32 = 1, Masked = 2 };

// One trigger (start or stop), set up by CCard::InitAcquisitionState.
struct TriggerState {
  bool Armed = false;
  std::int32_t Channel = -1;                        // acquisition channel
  TriggerCompare Compare = TriggerCompare::Bits16;  // thread start: from the channel's width
  std::int32_t Level32 = 0;  // level as a 32-bit raw number (clamped to the int32 range)
  std::int16_t Level16 = 0;  // level as a 16-bit raw number (clamped to the int16 range)
  std::int32_t Mask = 0;     // masked compare (start trigger on a digital word)
  bool Rising = true;
  bool Seen = false;             // the value was on the non-firing side of the level
  std::int32_t WordInFrame = 0;  // thread start: the value's place in the frame, in words
};

struct AcqTables {
  // ---- Description, laid out by the card class's PrepareChannels
  AcqChannel Chan[kMaxAcqChannels];
  int nAcqChannels = 0;
  int nWordsPerFrame = 0;  // 16-bit words of a frame, at most kMaxWordsPerFrame
  int nBusWords = 0;       // words the card appends itself (AddBusValuesToFrame)
  bool bBusFlag = false;   // ReadBusData / AddBusValuesToFrame even without bus words
  int nIdleSleepMs = 30;   // sleep after an empty poll

  // ---- Block layout (CCard::ComputeBlockLayout)
  int nFramesPerBlock = 0;      // F
  std::int64_t nBlockSize = 0;  // S, bytes
  // The block buffer (kBlockBufferBytes), allocated by the base start, freed by the stop.
  std::unique_ptr<std::uint8_t[]> pBlockBuffer;

  // ---- Counters (64-bit where a count of frames)
  std::int64_t nFramesInBlock = 0;  // thread
  std::int64_t nBlockIndex = 0;     // thread: block being filled
  std::int64_t nFrameCounter = 0;   // thread: every complete frame of this measurement
  int nFramePos = 0;                // thread: words of the frame being assembled
  // Frames that belong to the current file: written by the thread, read by the window
  // thread (remaining time, markers).
  std::atomic<std::int64_t> nFramesInFile{0};
  // Messdauer / sample interval, truncated; the stop trigger shortens it.
  std::atomic<std::int64_t> nFramesPlanned{0};
  bool bNotStoring = false;  // StorageMode 0 and 2: no blocks are written
  // 0 none; 2 the window thread asked for a new file (CCard::SwitchDataFile), which the
  // thread opens in place of the current one; 1 the thread took it over.
  std::atomic<int> nFileSwitchState{0};
  // Set by the window thread: the thread closes the file and stops storing.
  std::atomic<bool> bCloseRequest{false};

  // ---- Triggers
  TriggerState StartTrigger;
  TriggerState StopTrigger;
  std::int64_t nPreTriggerFrames = 0;   // P, from SecVorTrigger
  std::int64_t nPostTriggerFrames = 0;  // from SecNachTrigger
  std::int64_t PTBlocks = 0;            // pre-trigger ring size in blocks
  bool bPTWrapped = false;
  std::int64_t PTReadPos = 0;
  std::int64_t PTFrames = 0;
  std::int64_t StartTriggerAt = -1;
  std::int64_t StopTriggerAt = -1;

  // ---- Video clock
  int nVideoPos = -1;               // acquisition position of the video clock channel
  std::int64_t nVideoCounter = -1;  // thread
  bool bVideoEdge = false;          // thread
  static constexpr std::int32_t kDefaultVideoThreshold7 = 10000;
  static constexpr std::int32_t kDefaultVideoThreshold3 = -107374182;
  std::int32_t nVideoThreshold7 = kDefaultVideoThreshold7;  // kind 7
  std::int32_t nVideoThreshold3 =
      kDefaultVideoThreshold3;                             // kind 3 (the ZAVaVoz 4 class sets both)
  static constexpr std::int32_t kVideoThreshold0 = -6500;  // kind 0

  // Clears the description (channel count, words, bus words, and every field of every
  // channel), as every card class does first in its PrepareChannels: nothing of an
  // earlier card's layout stays behind.
  void ResetDescription();
  // Every channel's write position := block buffer + its BlockOffset.
  void ResetBlockPointers();
};

// The process's tables.
extern AcqTables g_Acq;

// 16-bit words received since the start of the measurement (the thread adds, the main
// frame's data-loss watchdog reads).
extern std::atomic<std::int64_t> g_nSamplesReceived;
