// The acquisition thread: polling, frames, conversion, link rings, triggers, blocks, files.
//
// One Acquisition object lives on the thread's stack for one measurement. The per-frame
// path touches only g_Acq, the thread's own buffers and a few atomics; values for the link
// are gathered per channel and written once per poll (or when a channel's piece is full),
// which gives the display the same values at a fraction of the cost of one call a sample.
//
// Failures never leave a file half written: a failed write or seek stops storing, gives
// up the block that did not reach the disk, writes the header for what did, and ends the
// measurement with the reason posted to the window thread (ACQ_END_STORAGE_FAILED).
#include "AcqThread.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <system_error>
#include <vector>

#include "AcqTables.h"
#include "Card.h"
#include "CardStrings.h"
#include "KXDLL.h"
#include "Log.h"
#include "NotifyCode.h"
#include "PluginApi.h"
#include "RecorderGlobals.h"
#include "TextUtil.h"

static_assert(std::endian::native == std::endian::little,
              "data blocks are stored in the machine's order, which must be little-endian");

namespace {

constexpr int kRawWords = QZ_DRV_RAW_BUFFER_WORDS;
// Link values of one poll are written in pieces of at most this many per channel; every
// ring of the link holds more (7,622 values with 2,048 channels).
constexpr int kLinkPiece = 4096;
// Values gathered over all channels before a piece goes to the link.
constexpr int kStageBudget = 1 << 18;
// A recording killed at any moment keeps all but about this much of its samples.
std::atomic<int> g_nSyncIntervalMs{1000};

// What the conversion does with a channel (from Kind, SubKind, Unsigned and the video
// clock position).
enum Op : std::uint8_t {
  opS16,       // kind 0, signed word
  opU16,       // kind 0, unsigned word
  opVideo0,    // kind 0, the video clock channel
  opFreq16,    // kind 0 with a bit-stream SubKind
  opFreq32,    // kind 1
  opInverse2,  // kind 2 and kinds outside 0..8
  opS32,       // kind 3
  opU32,       // kind 3, unsigned
  opHalves32,  // kind 3 with kSubKindOffsetHalves: both halves + 0x8000, unsigned
  opVideo3,    // kind 3, the video clock channel
  opShift4,    // kind 4
  opLow16,     // kind 5
  opInverse6,  // kind 6
  opVideo7,    // kind 7
  opRaw32,     // kind 8
};

struct ChanPlan {
  Op op = opS16;
  std::uint8_t words = 1;  // frame width in words
  std::int32_t word = 0;   // place of the channel in the frame, in words
  bool unsignedRaw = false;
  std::int32_t divider = 1;
};

std::uint32_t FloatBits(double v) { return std::bit_cast<std::uint32_t>(static_cast<float>(v)); }

std::uint32_t SaturateU32(double v) {
  if (!(v > 0.0)) return 0;
  if (v >= 4294967295.0) return 0xFFFFFFFFu;
  return static_cast<std::uint32_t>(v);
}

std::uint16_t SaturateU16(double v) {
  if (!(v > 0.0)) return 0;
  if (v >= 65535.0) return 0xFFFFu;
  return static_cast<std::uint16_t>(v);
}

std::int32_t Word32(const std::int16_t* w) {
  return static_cast<std::int32_t>(
      static_cast<std::uint32_t>(static_cast<std::uint16_t>(w[0])) |
      (static_cast<std::uint32_t>(static_cast<std::uint16_t>(w[1])) << 16));
}

void PutWord32(std::int16_t* w, std::uint32_t v) {
  w[0] = static_cast<std::int16_t>(static_cast<std::uint16_t>(v & 0xFFFFu));
  w[1] = static_cast<std::int16_t>(static_cast<std::uint16_t>(v >> 16));
}

template <typename T>
void Put(std::uint8_t*& bp, T v) {
  std::memcpy(bp, &v, sizeof v);
  bp += sizeof v;
}

// What the conversion reads of a channel, held apart from the block bytes it writes (so
// that those stores cannot make the compiler read it again for every value).
struct Scale {
  double gain;
  double offset;
  bool unsignedRaw;
};

class Acquisition {
public:
  explicit Acquisition(CCard& card) : card_(card), a_(g_Acq) {}
  void Run();

private:
  bool Prepare(std::string& why);
  void SetupTriggers();
  bool Frames(int words);
  bool Frame(std::int16_t* f);
  void Convert(std::int16_t* f);
  template <Op op, bool store>
  std::uint32_t ConvertOne(AcqChannel& c, const Scale& k, std::uint8_t*& bp, std::int16_t* w);
  template <Op op, bool store>
  void ConvertRunOf(int e, std::int16_t* frames, int n);
  void ConvertRun(std::int16_t* frames, int n);
  int RunLength(int available) const;
  bool AfterRun(int n);
  void BitStream(AcqChannel& c, std::uint32_t raw, int width);
  void VideoEdge(std::int64_t value, std::int64_t threshold);
  bool Fires(TriggerState& t, const std::int16_t* f, bool masked16) const;
  bool PreTriggerFrame(std::int16_t* f);
  bool FinishPreTriggerRing();
  bool EndOfFile();
  bool TakeOverSwitch();
  bool CloseOnRequest();
  void AnalogOutputs();
  // Once a second: the block being filled written at its place, and what the file holds
  // described beside it (DataFileSync.h). False when the thread ended.
  bool KeepReadable();
  bool WriteBlockSoFar();
  void NewFile();
  void FlushChannel(int e);
  void FlushLink();

  bool Storing() const { return !a_.bNotStoring && card_.IsDataFileOpen(); }
  // Writes the current block at its index; a failure ends the measurement.
  bool WriteCurrentBlock();
  // Finishes and closes the open data file with the frames counted; false with why.
  bool CloseFile(std::string& why);
  // Keeps the first `blocks` blocks of the file (the frames they hold) and writes the
  // header behind them; the file stays open.
  bool KeepBlocks(std::int64_t blocks);
  // A write, seek or creation failed: what is on the disk is kept consistent, then the
  // measurement ends.
  bool StorageFailed(const std::string& reason, std::int64_t blocksOnDisk);
  void EndAfterStop();
  void PluginFailed(int result);
  void EndThread(AcqEndReason reason, const std::string& text);
  std::string StorageText(const std::string& reason) const;

  CCard& card_;
  AcqTables& a_;
  std::unique_ptr<std::int16_t[]> raw_;
  std::unique_ptr<std::uint32_t[]> stage_;  // per channel stageCap_ values for the link
  std::vector<int> stageCount_;
  int stageCap_ = 0;
  std::vector<ChanPlan> plan_;
  std::int16_t frame_[kMaxWordsPerFrame] = {};  // a frame that spans polls (or has bus words)
  int carry_ = 0;                               // words of frame_ already filled
  std::int64_t cardWords_ = 0;                  // frames of card words only: words counted
  int channels_ = 0;
  int frameWords_ = 0;
  int pluginWords_ = 0;  // words of a frame the plug-in delivers
  bool bus_ = false;
  std::int64_t busFrame_ = 0;
  bool video_ = false;          // a channel counts video edges (shared between channels)
  bool startMasked16_ = false;  // the start trigger compares bits of a 16-bit word
  bool triggered_ = false;      // the start trigger fired for the current file
  bool ended_ = false;
  bool warnedOverrun_ = false;
  AcqEndReason endReason_ = ACQ_END_NORMAL;  // a cause known before the file is finished
  std::string endText_;
  // What the once-a-second write put on the disk of the block being filled.
  std::chrono::milliseconds syncInterval_{1000};  // 0: never
  std::chrono::steady_clock::time_point nextSync_;
  std::vector<std::int64_t> synced_;  // bytes of each channel's region
  std::int64_t syncedBlock_ = -1;     // the block they belong to
  std::int64_t partialFrames_ = 0;    // the frames of that block they hold
};

// ---- Set-up ----------------------------------------------------------------------------------

bool Acquisition::Prepare(std::string& why) {
  channels_ = a_.nAcqChannels;
  frameWords_ = a_.nWordsPerFrame;
  bus_ = a_.nBusWords > 0 || a_.bBusFlag;
  pluginWords_ = frameWords_ - std::max(0, a_.nBusWords);
  const std::int64_t f = a_.nFramesPerBlock;
  const std::int64_t s = a_.nBlockSize;
  auto bad = [&](const std::string& text) {
    why = text;
    return false;
  };
  if (channels_ < 0 || channels_ > kMaxAcqChannels)
    return bad(FormatC("%d acquisition channels (at most %d)", channels_, kMaxAcqChannels));
  if (frameWords_ < 1 || frameWords_ > kMaxWordsPerFrame)
    return bad(FormatC("%d words a frame (1 to %d)", frameWords_, kMaxWordsPerFrame));
  // A time-driven card may make its frames of its own words only (a bus-only device):
  // the device time then counts them.
  const bool timeDriven = card_.m_bTimeDriven || card_.m_bTimeDriven2;
  if (a_.nBusWords < 0 || pluginWords_ < 0 || (pluginWords_ < 1 && !timeDriven))
    return bad(FormatC("%d bus words in a frame of %d words", a_.nBusWords, frameWords_));
  if (f < 1 || s < 1 || s > static_cast<std::int64_t>(kBlockBufferBytes) || !a_.pBlockBuffer)
    return bad("no block layout");
  plan_.assign(static_cast<std::size_t>(channels_), ChanPlan{});
  int words = 0;
  for (int e = 0; e < channels_; ++e) {
    const AcqChannel& c = a_.Chan[e];
    ChanPlan& p = plan_[static_cast<std::size_t>(e)];
    p.words = static_cast<std::uint8_t>(FrameBytesOfKind(c.Kind) / 2);
    p.divider = c.EffectiveDivider();
    p.unsignedRaw = c.Unsigned != 0;
    const bool video = e == a_.nVideoPos;
    if (video || c.Kind == 7) video_ = true;
    switch (c.Kind) {
      case 0:
        p.op = (c.SubKind != 0 && c.SubKind != 2) ? opFreq16
               : video                            ? opVideo0
               : p.unsignedRaw                    ? opU16
                                                  : opS16;
        break;
      case 1: p.op = opFreq32; break;
      case 3:
        p.op = video                               ? opVideo3
               : c.SubKind == kSubKindOffsetHalves ? opHalves32
               : p.unsignedRaw                     ? opU32
                                                   : opS32;
        break;
      case 4: p.op = opShift4; break;
      case 5: p.op = opLow16; break;
      case 6: p.op = opInverse6; break;
      case 7: p.op = opVideo7; break;
      case 8: p.op = opRaw32; break;
      default: p.op = opInverse2; break;
    }
    p.word = words;
    words += p.words;
    const std::int64_t values = f / p.divider;
    if (f % p.divider != 0 || c.ValuesPerBlock != values || c.BlockOffset < 0 ||
        c.BlockOffset + values * BlockBytesOfKind(c.Kind) > s)
      return bad(FormatC("channel %d does not fit the block layout", e + 1));
  }
  if (words > frameWords_)
    return bad(FormatC("the channels need %d words of a frame of %d", words, frameWords_));

  raw_.reset(new (std::nothrow) std::int16_t[kRawWords]);
  stageCap_ = std::clamp(kStageBudget / std::max(1, channels_), 16, kLinkPiece);
  stage_.reset(new (std::nothrow)
                   std::uint32_t[static_cast<std::size_t>(std::max(1, channels_)) * stageCap_]);
  if (!raw_ || !stage_) return bad("not enough memory for the acquisition buffers");
  std::memset(raw_.get(), 0, sizeof(std::int16_t) * kRawWords);
  stageCount_.assign(static_cast<std::size_t>(std::max(1, channels_)), 0);
  synced_.assign(static_cast<std::size_t>(std::max(1, channels_)), 0);
  syncInterval_ = std::chrono::milliseconds(g_nSyncIntervalMs.load());
  nextSync_ = std::chrono::steady_clock::now() + syncInterval_;

  for (int e = 0; e < channels_; ++e) {
    AcqChannel& c = a_.Chan[e];
    c.BitCount = 0;
    c.LastBit = 0;
    c.EdgeCountdown = -1;
    c.Period = 0xFFFF;
  }
  SetupTriggers();
  return true;
}

// The compare mode and the place in the frame of each trigger, from its channel's width.
// InitAcquisitionState sets the triggers up anew at every new file, so this follows it.
void Acquisition::SetupTriggers() {
  startMasked16_ = false;
  for (TriggerState* t : {&a_.StartTrigger, &a_.StopTrigger}) {
    if (!t->Armed) continue;
    if (t->Channel < 0 || t->Channel >= channels_) {
      t->Armed = false;  // the start checks refuse such a channel; it never fires
      continue;
    }
    t->WordInFrame = plan_[static_cast<std::size_t>(t->Channel)].word;
    const int width = plan_[static_cast<std::size_t>(t->Channel)].words;
    t->Compare = width == 1 ? TriggerCompare::Bits16 : TriggerCompare::Bits32;
    // A digital word compares the bits of its mask, whatever its width.
    if (t == &a_.StartTrigger && card_.m_ChanInfo[t->Channel].nKind == QZ_CHAN_DIGITAL_WORD) {
      t->Compare = TriggerCompare::Masked;
      startMasked16_ = width == 1;
    }
  }
}

// ---- The poll loop ---------------------------------------------------------------------------

void Acquisition::Run() {
  std::string why;
  if (!Prepare(why)) {
    const std::string text = FillText(
        CardText("Die Messung kann nicht laufen: %s.", "The measurement cannot run: %s."), {why});
    fw::LogLine("acquisition: %s", text.c_str());
    a_.nFramesInFile = 0;
    std::string closeWhy;
    CloseFile(closeWhy);
    EndThread(ACQ_END_SETUP_FAILED, text);
    return;
  }
  const bool timeDriven = card_.m_bTimeDriven || card_.m_bTimeDriven2;
  const double interval = card_.GetSampleInterval();
  // Time-driven counts are clamped to whole frames the raw buffer holds.
  const std::int64_t maxWords = static_cast<std::int64_t>(kRawWords / frameWords_) * frameWords_;
  if (card_.m_bTimeDriven) fw::Sleep(200);
  bool feed = true;
  while (!ended_) {
    if (!KeepReadable()) return;
    if (feed) {
      card_.FeedOutputBuffer();
      feed = false;
    }
    int n = card_.m_pDrvGetData ? card_.m_pDrvGetData(raw_.get()) : -1;
    if (n < 0) {
      PluginFailed(n);
      return;
    }
    if (n > kRawWords) {
      // More than the agreement: the words beyond the buffer are not ours to read.
      if (!warnedOverrun_)
        fw::LogLine("acquisition: the plug-in delivered %d words, more than %d", n, kRawWords);
      warnedOverrun_ = true;
      n = kRawWords;
    }
    if (timeDriven) {
      const double t = card_.GetFirstSampleTime();
      const double dt = t - card_.m_dLastDeviceTime;
      card_.m_dLastDeviceTime = t;
      // A device time that runs backwards (or is no number) brings no new samples.
      const double w = (dt > 0.0 && interval > 0.0) ? std::trunc(dt * frameWords_ / interval) : 0.0;
      n = static_cast<int>(w >= static_cast<double>(maxWords) ? maxWords : std::max(0.0, w));
      fw::Sleep(100);
      if (!card_.IsRunning() && (a_.StartTrigger.Armed || n == 0)) {
        EndAfterStop();
        return;
      }
    } else if (n == 0) {
      FlushLink();
      fw::Sleep(static_cast<std::uint32_t>(std::max(1, a_.nIdleSleepMs)));
      feed = true;
      if (card_.IsRunning()) continue;
      EndAfterStop();
      return;
    }
    AnalogOutputs();
    g_nSamplesReceived.fetch_add(n, std::memory_order_relaxed);
    if (bus_) card_.ReadBusData();
    if (!Frames(n)) return;
    FlushLink();
  }
}

void Acquisition::AnalogOutputs() {
  if (!card_.m_pDrvAnalogOut) return;
  for (int i = 0; i < 4; ++i)
    if (KX_AnalogoutState(i)) card_.m_pDrvAnalogOut(i, KX_AnalogoutGet(i));
}

// Words of one poll into frames; frames may span polls. False when the thread ended.
bool Acquisition::Frames(int words) {
  std::int16_t* p = raw_.get();
  int left = words;
  if (!bus_) {
    if (carry_ > 0) {
      const int take = std::min(frameWords_ - carry_, left);
      std::memcpy(frame_ + carry_, p, sizeof(std::int16_t) * static_cast<std::size_t>(take));
      carry_ += take;
      p += take;
      left -= take;
      if (carry_ < frameWords_) return true;
      carry_ = 0;
      if (!Frame(frame_)) return false;
    }
    while (left >= frameWords_) {
      const int run = RunLength(left / frameWords_);
      if (run <= 1) {
        if (!Frame(p)) return false;
        p += frameWords_;
        left -= frameWords_;
        continue;
      }
      ConvertRun(p, run);
      p += run * frameWords_;
      left -= run * frameWords_;
      if (!AfterRun(run)) return false;
    }
    if (left > 0) {
      std::memcpy(frame_, p, sizeof(std::int16_t) * static_cast<std::size_t>(left));
      carry_ = left;
    }
    return true;
  }
  if (pluginWords_ == 0) {
    // Frames of card words only: the count of words stands for the frames that passed.
    cardWords_ += left;
    while (cardWords_ >= frameWords_) {
      cardWords_ -= frameWords_;
      card_.AddBusValuesToFrame(busFrame_++, frame_);
      if (!Frame(frame_)) return false;
    }
    return true;
  }
  // The card appends its own words behind the plug-in's words of every frame.
  while (left > 0) {
    const int take = std::min(pluginWords_ - carry_, left);
    std::memcpy(frame_ + carry_, p, sizeof(std::int16_t) * static_cast<std::size_t>(take));
    carry_ += take;
    p += take;
    left -= take;
    if (carry_ < pluginWords_) break;
    carry_ = 0;
    card_.AddBusValuesToFrame(busFrame_++, frame_ + pluginWords_);
    if (!Frame(frame_)) return false;
  }
  return true;
}

// ---- Runs of frames
// ------------------------------------------------------------------------------

// How many of the available frames can be converted as one run: none of them may be a
// frame at which something happens (a trigger compare, a request to take, a block or
// the file ending before the last of them). 0 or 1: frame by frame.
int Acquisition::RunLength(int available) const {
  if (a_.StartTrigger.Armed || a_.StopTrigger.Armed || video_ ||
      a_.nFileSwitchState.load(std::memory_order_relaxed) == 2 ||
      a_.bCloseRequest.load(std::memory_order_relaxed))
    return 0;
  std::int64_t n = std::min<std::int64_t>(available, stageCap_);
  n = std::min<std::int64_t>(n, a_.nFramesPerBlock - a_.nFramesInBlock);
  if (!a_.bNotStoring && a_.nFileSwitchState.load(std::memory_order_relaxed) == 0)
    n = std::min<std::int64_t>(n, a_.nFramesPlanned.load(std::memory_order_relaxed) -
                                      a_.nFramesInFile.load(std::memory_order_relaxed));
  return static_cast<int>(std::max<std::int64_t>(n, 0));
}

// The counters of a run and what its last frame ends (the file, the block).
bool Acquisition::AfterRun(int n) {
  a_.nFramesInBlock += n;
  a_.nFrameCounter += n;
  const std::int64_t inFile = a_.nFramesInFile.load(std::memory_order_relaxed) + n;
  a_.nFramesInFile.store(inFile, std::memory_order_relaxed);
  const bool byDuration = inFile >= a_.nFramesPlanned.load(std::memory_order_relaxed) &&
                          !a_.bNotStoring &&
                          a_.nFileSwitchState.load(std::memory_order_relaxed) == 0;
  if (byDuration || !card_.IsRunning()) return EndOfFile();
  if (a_.nFramesInBlock >= a_.nFramesPerBlock) {
    if (!WriteCurrentBlock()) return false;
    a_.nFramesInBlock = 0;
    ++a_.nBlockIndex;
    a_.ResetBlockPointers();
  }
  return true;
}

// ---- One frame
// -----------------------------------------------------------------------------------

bool Acquisition::Frame(std::int16_t* f) {
  // The window thread's requests are taken at the start of a frame, so that the frame that
  // follows belongs wholly to the new file (or to none).
  if (!a_.StartTrigger.Armed) {
    if (a_.nFileSwitchState.load(std::memory_order_relaxed) == 2 && !TakeOverSwitch()) return false;
    if (a_.bCloseRequest.load(std::memory_order_relaxed) && !CloseOnRequest()) return false;
  }
  Convert(f);
  ++a_.nFramesInBlock;
  ++a_.nFrameCounter;
  if (a_.StartTrigger.Armed) return PreTriggerFrame(f);

  const std::int64_t inFile = a_.nFramesInFile.load(std::memory_order_relaxed) + 1;
  a_.nFramesInFile.store(inFile, std::memory_order_relaxed);
  const bool byDuration = inFile >= a_.nFramesPlanned.load(std::memory_order_relaxed) &&
                          !a_.bNotStoring &&
                          a_.nFileSwitchState.load(std::memory_order_relaxed) == 0;
  if (byDuration || !card_.IsRunning()) return EndOfFile();

  TriggerState& stop = a_.StopTrigger;
  if (stop.Armed && Fires(stop, f, false)) {
    a_.StopTriggerAt = inFile - 1;
    const std::int64_t until = inFile + a_.nPostTriggerFrames;
    if (until < a_.nFramesPlanned.load(std::memory_order_relaxed))
      a_.nFramesPlanned.store(until, std::memory_order_relaxed);
    stop.Armed = false;
    BroadcastNotify(NOTIFY_STATE, RECORDER_STATE_STOP_TRIGGER);
  }
  if (a_.nFramesInBlock >= a_.nFramesPerBlock) {
    if (!WriteCurrentBlock()) return false;
    a_.nFramesInBlock = 0;
    ++a_.nBlockIndex;
    a_.ResetBlockPointers();
  }
  return true;
}

void Acquisition::VideoEdge(std::int64_t value, std::int64_t threshold) {
  if (value > threshold) {
    a_.bVideoEdge = false;
  } else if (!a_.bVideoEdge) {
    a_.bVideoEdge = true;
    ++a_.nVideoCounter;
  }
}

void Acquisition::BitStream(AcqChannel& c, std::uint32_t raw, int width) {
  // Saturating, so that a signal that stays low for days cannot overflow the count.
  constexpr std::int32_t kMaxCount = std::numeric_limits<std::int32_t>::max() - 64;
  if (raw == 0) {
    c.BitCount = c.BitCount > kMaxCount - width ? kMaxCount : c.BitCount + width;
    c.LastBit = 0;
    return;
  }
  const std::int32_t average = std::max(1, c.PeriodAverage);
  for (int b = width - 1; b >= 0; --b) {
    const int bit = static_cast<int>((raw >> b) & 1u);
    if (c.LastBit == 0 && bit == 1) {
      if (c.EdgeCountdown < 0) {  // the first edge since the start
        c.Period = width == 32 ? -1 : 0xFFFF;
        c.BitCount = -1;
        c.EdgeCountdown = average;
      } else if (--c.EdgeCountdown <= 0) {
        c.Period = c.BitCount;
        c.BitCount = -1;
        c.EdgeCountdown = average;
      }
    }
    c.LastBit = bit;
    if (c.BitCount < kMaxCount) ++c.BitCount;
  }
}

// One value of a channel: stored at its block position (while storing), and its 4-byte
// value for the link returned. w points at the channel's words in the frame; kinds whose
// value a trigger compares otherwise (frequencies, kind 2) leave it in the frame.
template <Op op, bool store>
inline std::uint32_t Acquisition::ConvertOne(AcqChannel& c, const Scale& k, std::uint8_t*& bp,
                                             std::int16_t* w) {
  if constexpr (op == opS16) {
    const std::int16_t v = w[0];
    if constexpr (store) Put(bp, v);
    return FloatBits(v * k.gain + k.offset);
  } else if constexpr (op == opU16) {
    const std::uint16_t v = static_cast<std::uint16_t>(w[0]);
    if constexpr (store) Put(bp, v);
    return FloatBits(v * k.gain + k.offset);
  } else if constexpr (op == opVideo0) {
    const std::int64_t v = k.unsignedRaw ? static_cast<std::uint16_t>(w[0]) : w[0];
    VideoEdge(v, AcqTables::kVideoThreshold0);
    if constexpr (store)
      Put(bp, static_cast<std::uint16_t>(static_cast<std::uint64_t>(a_.nVideoCounter) & 0xFFFFu));
    return FloatBits(static_cast<double>(v) * k.gain + k.offset);
  } else if constexpr (op == opFreq16) {
    BitStream(c, static_cast<std::uint16_t>(w[0]), 16);
    const std::uint32_t period = static_cast<std::uint32_t>(c.Period);
    const std::uint16_t freq = period == 0 ? 0xFFFFu : SaturateU16(std::trunc(k.gain / period));
    w[0] = static_cast<std::int16_t>(freq);
    if constexpr (store) Put(bp, freq);
    return FloatBits(freq);
  } else if constexpr (op == opFreq32) {
    BitStream(c, static_cast<std::uint32_t>(Word32(w)), 32);
    const std::uint32_t period = static_cast<std::uint32_t>(c.Period);
    const std::uint32_t freq = period == 0 ? 0u : SaturateU32(std::trunc(k.gain / period));
    PutWord32(w, freq);
    if constexpr (store) Put(bp, freq);
    return FloatBits(freq);
  } else if constexpr (op == opInverse2) {
    const std::uint32_t lo = static_cast<std::uint16_t>(w[0] + 0x8000);
    const std::uint32_t hi = static_cast<std::uint16_t>(w[1] + 0x8000);
    PutWord32(w, lo | (hi << 16));
    const std::int32_t x = Word32(w);
    const float v = static_cast<float>(1.0 / (x * k.gain + k.offset));
    if constexpr (store) Put(bp, v);
    return std::bit_cast<std::uint32_t>(v);
  } else if constexpr (op == opS32) {
    const std::int32_t v = Word32(w);
    if constexpr (store) Put(bp, v);
    return FloatBits(v * k.gain + k.offset);
  } else if constexpr (op == opHalves32) {
    const std::uint32_t lo = static_cast<std::uint16_t>(w[0] + 0x8000);
    const std::uint32_t hi = static_cast<std::uint16_t>(w[1] + 0x8000);
    const std::uint32_t v = lo | (hi << 16);
    PutWord32(w, v);
    if constexpr (store) Put(bp, v);
    return FloatBits(v * k.gain + k.offset);
  } else if constexpr (op == opU32) {
    const std::uint32_t v = static_cast<std::uint32_t>(Word32(w));
    if constexpr (store) Put(bp, v);
    return FloatBits(v * k.gain + k.offset);
  } else if constexpr (op == opVideo3) {
    const std::int32_t sv = Word32(w);
    const std::int64_t v =
        k.unsignedRaw ? static_cast<std::int64_t>(static_cast<std::uint32_t>(sv)) : sv;
    VideoEdge(v, a_.nVideoThreshold3);
    if constexpr (store)
      Put(bp, static_cast<std::uint32_t>(static_cast<std::uint64_t>(a_.nVideoCounter)));
    return FloatBits(static_cast<double>(v) * k.gain + k.offset);
  } else if constexpr (op == opShift4) {
    const std::int32_t v = Word32(w);
    if constexpr (store) Put(bp, static_cast<std::int16_t>(v >> 4));
    return FloatBits(v * k.gain + k.offset);
  } else if constexpr (op == opLow16) {
    const std::int32_t v = Word32(w);
    if constexpr (store)
      Put(bp, static_cast<std::uint16_t>(static_cast<std::uint32_t>(v) & 0xFFFFu));
    return FloatBits(v * k.gain + k.offset);
  } else if constexpr (op == opInverse6) {
    double x = Word32(w) * k.gain + k.offset;
    if (x == 0.0) x = 1e-7;
    const float v = static_cast<float>(1.0 / x);
    if constexpr (store) Put(bp, v);
    return std::bit_cast<std::uint32_t>(v);
  } else if constexpr (op == opVideo7) {
    const std::int64_t v = k.unsignedRaw ? static_cast<std::uint16_t>(w[0]) : w[0];
    VideoEdge(v, a_.nVideoThreshold7);
    if constexpr (store)
      Put(bp, static_cast<std::uint32_t>(static_cast<std::uint64_t>(a_.nVideoCounter)));
    return FloatBits(static_cast<double>(v) * k.gain + k.offset);
  } else {
    const std::uint32_t v = static_cast<std::uint32_t>(Word32(w));
    if constexpr (store) Put(bp, v);
    return v;  // kind 8: the raw 32 bits in the link too
  }
}

#define QZ_ACQ_FOR_EACH_OP(X) \
  X(opS16)                    \
  X(opU16)                    \
  X(opVideo0)                 \
  X(opFreq16)                 \
  X(opFreq32)                 \
  X(opInverse2)               \
  X(opS32)                    \
  X(opU32) X(opHalves32) X(opVideo3) X(opShift4) X(opLow16) X(opInverse6) X(opVideo7) X(opRaw32)

// Every channel of one frame, in order (the video counter is shared between channels).
void Acquisition::Convert(std::int16_t* f) {
  const bool store = !a_.bNotStoring;
  std::uint32_t* stage = stage_.get();
  for (int e = 0; e < channels_; ++e, stage += stageCap_) {
    const ChanPlan& p = plan_[static_cast<std::size_t>(e)];
    AcqChannel& c = a_.Chan[e];
    if (--c.DivCount != 0) continue;
    c.DivCount = p.divider;
    std::int16_t* w = f + p.word;
    const Scale k{c.Gain, c.Offset, p.unsignedRaw};
    std::uint8_t* bp = c.BlockPtr;
    std::uint32_t link = 0;
    switch (p.op) {
#define QZ_ACQ_CASE(o)                                                                   \
  case o:                                                                                \
    link = store ? ConvertOne<o, true>(c, k, bp, w) : ConvertOne<o, false>(c, k, bp, w); \
    break;
      QZ_ACQ_FOR_EACH_OP(QZ_ACQ_CASE)
#undef QZ_ACQ_CASE
    }
    c.BlockPtr = bp;
    int& count = stageCount_[static_cast<std::size_t>(e)];
    stage[count] = link;
    if (++count == stageCap_) FlushChannel(e);
  }
}

// The frames [first, first + n) of one channel: every divider-th from its countdown on.
template <Op op, bool store>
void Acquisition::ConvertRunOf(int e, std::int16_t* frames, int n) {
  const ChanPlan& p = plan_[static_cast<std::size_t>(e)];
  AcqChannel& c = a_.Chan[e];
  const int d = p.divider;
  const int first = c.DivCount - 1;  // the frame at which the countdown reaches 0
  if (first >= n) {
    c.DivCount -= n;
    return;
  }
  int& count = stageCount_[static_cast<std::size_t>(e)];
  std::uint32_t* stage = stage_.get() + static_cast<std::size_t>(e) * stageCap_ + count;
  std::int16_t* w = frames + static_cast<std::size_t>(first) * frameWords_ + p.word;
  const std::size_t step = static_cast<std::size_t>(d) * frameWords_;
  const Scale k{c.Gain, c.Offset, p.unsignedRaw};
  std::uint8_t* bp = c.BlockPtr;
  int i = first, taken = 0;
  for (; i < n; i += d, w += step) stage[taken++] = ConvertOne<op, store>(c, k, bp, w);
  c.BlockPtr = bp;
  count += taken;
  c.DivCount = d - (n - 1 - (i - d));
}

// A run of whole frames channel by channel: the same values as frame by frame when no
// trigger looks at the frames and no video counter is shared between channels.
void Acquisition::ConvertRun(std::int16_t* frames, int n) {
  const bool store = !a_.bNotStoring;
  for (int e = 0; e < channels_; ++e) {
    // Room for the run's values (a run is never longer than a channel's piece).
    if (stageCount_[static_cast<std::size_t>(e)] + n > stageCap_) FlushChannel(e);
    switch (plan_[static_cast<std::size_t>(e)].op) {
#define QZ_ACQ_CASE(o) \
  case o: store ? ConvertRunOf<o, true>(e, frames, n) : ConvertRunOf<o, false>(e, frames, n); break;
      QZ_ACQ_FOR_EACH_OP(QZ_ACQ_CASE)
#undef QZ_ACQ_CASE
    }
  }
}

void Acquisition::FlushChannel(int e) {
  int& count = stageCount_[static_cast<std::size_t>(e)];
  if (count > 0)
    KX_WriteChan(
        e, stage_.get() + static_cast<std::size_t>(e) * static_cast<std::size_t>(stageCap_), count);
  count = 0;
}

void Acquisition::FlushLink() {
  if (!stage_) return;  // the set-up failed before the buffers were made
  for (int e = 0; e < channels_; ++e) FlushChannel(e);
}

// ---- Triggers and the pre-trigger ring -----------------------------------------------------

bool Acquisition::Fires(TriggerState& t, const std::int16_t* f, bool masked16) const {
  const std::int16_t* w = f + t.WordInFrame;
  std::int32_t value, level;
  switch (t.Compare) {
    case TriggerCompare::Bits16:
      value = w[0];
      level = t.Level16;
      break;
    case TriggerCompare::Masked:
      value = (masked16 ? static_cast<std::int32_t>(static_cast<std::uint16_t>(w[0])) : Word32(w)) &
              t.Mask;
      level = t.Level32;
      break;
    case TriggerCompare::Bits32:
    default:
      value = Word32(w);
      level = t.Level32;
      break;
  }
  if (t.Rising) {
    if (value <= level) {
      t.Seen = true;
      return false;
    }
    return t.Seen;
  }
  if (value >= level) {
    t.Seen = true;
    return false;
  }
  return t.Seen;
}

bool Acquisition::PreTriggerFrame(std::int16_t* f) {
  if (Fires(a_.StartTrigger, f, startMasked16_)) {
    if (!FinishPreTriggerRing()) return false;
    a_.StartTrigger.Armed = false;
    a_.nFramesInBlock = 0;
    a_.ResetBlockPointers();
    BroadcastNotify(NOTIFY_STATE, RECORDER_STATE_START_TRIGGER);
    return true;
  }
  if (a_.nFramesInBlock >= a_.nFramesPerBlock) {
    if (!WriteCurrentBlock()) return false;
    ++a_.nBlockIndex;
    a_.nFramesInBlock = 0;
    if (a_.nBlockIndex >= a_.PTBlocks) {
      a_.nBlockIndex = 0;
      a_.bPTWrapped = true;
    }
    a_.ResetBlockPointers();
    // A block that the trigger fills only partly keeps the older frames behind the new.
    if (a_.bPTWrapped && Storing() && !card_.ReadBlock())
      return StorageFailed(card_.GetDataFile().GetErrorText(), 0);
  }
  return true;
}

// At the start trigger, or at a stop while it is still awaited: the ring's values and the
// frames of the file so far; the frames after it follow the ring in the file.
bool Acquisition::FinishPreTriggerRing() {
  const std::int64_t f = std::max(1, a_.nFramesPerBlock);
  const std::int64_t p = a_.nPreTriggerFrames;
  const std::int64_t pos = a_.nBlockIndex * f + a_.nFramesInBlock;
  std::int64_t inFile;
  if (a_.bPTWrapped) {
    std::int64_t r = pos - p;
    if (r < 0) r += a_.PTBlocks * f;
    a_.PTReadPos = r;
    a_.PTFrames = p;
    inFile = p;
  } else if (pos > p) {
    a_.PTReadPos = pos - p;
    a_.PTFrames = p;
    inFile = p;
    a_.PTBlocks = (p + f - 1) / f;
  } else {
    a_.PTReadPos = 0;
    a_.PTFrames = pos;
    inFile = pos;
    a_.PTBlocks = (pos + f - 1) / f;
  }
  a_.nFramesInFile = inFile;
  a_.StartTriggerAt = inFile - 1;
  if (!WriteCurrentBlock()) return false;
  a_.nBlockIndex = a_.PTBlocks;
  triggered_ = true;
  if (g_bVideoRecording) {
    if (const fw::Hwnd video = fw::FindWindow(kVideoProgramClass))
      fw::SendMessage(video, WM_VIDEO_HANDSHAKE, 4,
                      static_cast<fw::LParam>(a_.nFrameCounter - a_.PTFrames), nullptr, 1000);
  }
  return true;
}

// ---- Keeping the file readable -------------------------------------------------------------

bool Acquisition::KeepReadable() {
  if (syncInterval_.count() <= 0) return true;
  const auto now = std::chrono::steady_clock::now();
  if (now < nextSync_) return true;
  nextSync_ = now + syncInterval_;
  // While the start trigger is awaited the file holds no frames yet.
  if (!Storing() || a_.StartTrigger.Armed) return true;
  if (!WriteBlockSoFar()) return false;
  card_.DescribeFile();
  return true;
}

// The values of the block being filled that are not on the disk yet, each channel's at
// their place: a finished file is laid out as before, and writing the whole block again
// later writes the same bytes over them.
bool Acquisition::WriteBlockSoFar() {
  if (syncedBlock_ != a_.nBlockIndex) {
    std::fill(synced_.begin(), synced_.end(), 0);
    syncedBlock_ = a_.nBlockIndex;
    partialFrames_ = 0;
  }
  if (a_.nFramesInBlock == partialFrames_) return true;
  const std::uint8_t* buffer = a_.pBlockBuffer.get();
  for (int e = 0; e < channels_; ++e) {
    const AcqChannel& c = a_.Chan[e];
    const std::int64_t have = c.BlockPtr - (buffer + c.BlockOffset);
    std::int64_t& done = synced_[static_cast<std::size_t>(e)];
    if (have <= done) continue;
    if (!card_.WriteBlockPart(c.BlockOffset + done, have - done))
      return StorageFailed(card_.GetDataFile().GetErrorText(), a_.nBlockIndex);
    done = have;
  }
  partialFrames_ = a_.nFramesInBlock;
  return true;
}

// A new file of the measurement (a ring's next file, a switch): described from its start.
void Acquisition::NewFile() {
  triggered_ = false;
  syncedBlock_ = -1;
  partialFrames_ = 0;
  card_.DescribeFile();
}

// ---- Files
// ---------------------------------------------------------------------------------------------

bool Acquisition::WriteCurrentBlock() {
  if (!Storing()) return true;
  if (card_.WriteBlock()) return true;
  return StorageFailed(card_.GetDataFile().GetErrorText(), a_.nBlockIndex);
}

bool Acquisition::KeepBlocks(std::int64_t blocks) {
  const std::int64_t f = a_.nFramesPerBlock;
  // The frames of the block after them that the once-a-second write put on the disk.
  const std::int64_t partial =
      syncedBlock_ == blocks && blocks == a_.nBlockIndex ? partialFrames_ : 0;
  auto framesOf = [&](std::int64_t extra) -> std::int64_t {
    if (triggered_)
      return blocks < a_.PTBlocks ? 0 : a_.PTFrames + (blocks - a_.PTBlocks) * f + extra;
    if (card_.TriggerKanalStart < 0 || !a_.StartTrigger.Armed) return blocks * f + extra;
    return 0;  // the ring never became part of the file
  };
  std::int64_t kept = blocks + (partial > 0 ? 1 : 0);
  // A file without a whole block keeps one block of zeros, as a measurement stopped before
  // its first frame does, so that every reader finds the channels inside the file; it is
  // a hole, which takes no room on a full disk.
  if (kept == 0) kept = 1;
  CFile64& file = card_.GetDataFile();
  std::int64_t frames = framesOf(partial);
  if (!file.SetLength(32 + kept * a_.nBlockSize)) {
    // Not even room for a hole (a limit on the file's size): the whole blocks alone.
    kept = blocks;
    frames = framesOf(0);
    file.SetLength(32 + kept * a_.nBlockSize);
  }
  if (frames == 0) {
    a_.PTFrames = 0;
    a_.PTReadPos = 0;
    a_.StartTriggerAt = -1;
  }
  frames = std::min(frames, a_.nFramesInFile.load());
  a_.nFramesInFile = frames;
  card_.SetFramesWritten(frames);
  a_.nBlockIndex = kept - 1;  // the header goes behind the blocks kept
  card_.WriteHeader();
  if (card_.FinishDataFile()) return true;
  // The header found no room: the description beside the file names what it keeps, so
  // that the file can be finished once there is room.
  card_.DescribeFile();
  return false;
}

std::string Acquisition::StorageText(const std::string& reason) const {
  return FillText(CardText("Die Daten konnten nicht gespeichert werden: %s\nDie Speicherung wurde "
                           "beendet; die Datei %s enth\xE4lt die ersten %s Frames.",
                           "The data could not be stored: %s\nStoring has stopped; the file %s "
                           "holds its first %s frames."),
                  {reason, card_.GetDataFileName(),
                   FormatC("%lld", static_cast<long long>(a_.nFramesInFile.load()))});
}

bool Acquisition::StorageFailed(const std::string& reason, std::int64_t blocksOnDisk) {
  std::string text;
  if (card_.IsDataFileOpen()) {
    const bool kept = KeepBlocks(blocksOnDisk);
    text = StorageText(reason);
    if (!kept)
      text += "\n" +
              CardText("Der Dateikopf konnte nicht geschrieben werden: ",
                       "The file header could not be written: ") +
              card_.GetDataFile().GetErrorText();
    card_.CloseDataFile(false);
  } else {
    text = FillText(CardText("Die Daten konnten nicht gespeichert werden: %s",
                             "The data could not be stored: %s"),
                    {reason});
  }
  a_.bNotStoring = true;
  fw::LogLine("acquisition: %s", text.c_str());
  EndThread(ACQ_END_STORAGE_FAILED, text);
  return false;
}

bool Acquisition::CloseFile(std::string& why) {
  if (!card_.IsDataFileOpen()) {
    card_.CloseDataFile();  // the CAN raw file, when one is open
    return true;
  }
  card_.SetFramesWritten(a_.nFramesInFile.load());
  card_.WriteHeader();
  bool ok = true;
  if (!card_.FinishDataFile()) {
    // The header found no room behind the last block: that block is given up.
    const std::string reason = card_.GetDataFile().GetErrorText();
    const bool kept = KeepBlocks(a_.nBlockIndex);
    why = StorageText(reason);
    if (!kept) why += "\n" + card_.GetDataFile().GetErrorText();
    ok = false;
  }
  if (!card_.CloseDataFile(false)) {
    if (ok) why = StorageText(card_.GetDataFile().GetErrorText());
    ok = false;
  }
  return ok;
}

bool Acquisition::EndOfFile() {
  if (!WriteCurrentBlock()) return false;
  const bool hadFile = card_.IsDataFileOpen();
  const std::string finished = card_.GetDataFileName();
  const int number = card_.CurrentNo;
  std::string why;
  if (!CloseFile(why)) {
    EndThread(ACQ_END_STORAGE_FAILED, why);
    return false;
  }
  if (hadFile && card_.ZarveskAutoStart == 2) {
    card_.SetHandOverFileName(finished);
    card_.PostAcqNotice(WM_ACQ_FILE_DONE, static_cast<fw::WParam>(number), finished);
  }
  const bool goesOn = card_.NextRingFile();
  card_.m_bRingAdvanced = true;
  if (goesOn && card_.IsRunning()) {
    card_.FormatFileName();
    card_.m_tStartTime = std::time(nullptr);
    std::string error;
    if (!card_.CreateDataFiles(&error)) return StorageFailed(error, 0);
    card_.m_bRingAdvanced = false;  // the new file advances the number once more
    card_.InitAcquisitionState();
    SetupTriggers();
    NewFile();
    BroadcastNotify(NOTIFY_STATE, a_.StartTrigger.Armed ? RECORDER_STATE_WAIT_START_TRIGGER
                                                        : RECORDER_STATE_RUNNING);
    return true;
  }
  EndThread(ACQ_END_NORMAL, {});
  return false;
}

// The window thread asked for a new file: the open one is finished completely first.
bool Acquisition::TakeOverSwitch() {
  const std::string name = card_.TakeSwitchFileName();
  if (name.empty()) {  // taken already by an earlier frame
    a_.nFileSwitchState = card_.IsDataFileOpen() ? 1 : 0;
    return true;
  }
  if (card_.IsDataFileOpen()) {
    if (!WriteCurrentBlock()) return false;
    std::string why;
    if (!CloseFile(why)) {
      EndThread(ACQ_END_STORAGE_FAILED, why);
      return false;
    }
  }
  card_.SetDataFileName(name);
  card_.m_tStartTime = std::time(nullptr);
  card_.WriteHeader();
  std::string error;
  if (!card_.CreateDataFiles(&error)) {
    a_.nFileSwitchState = 0;
    return StorageFailed(error, 0);
  }
  card_.InitAcquisitionState();
  SetupTriggers();
  a_.bNotStoring = false;
  NewFile();
  // A further switch asked for meanwhile stays pending.
  a_.nFileSwitchState = card_.IsSwitchPending() ? 2 : 1;
  return true;
}

bool Acquisition::CloseOnRequest() {
  a_.bCloseRequest = false;
  if (!WriteCurrentBlock()) return false;
  std::string why;
  const bool ok = CloseFile(why);
  a_.nFileSwitchState = 0;
  a_.bNotStoring = true;
  if (!ok) {
    EndThread(ACQ_END_STORAGE_FAILED, why);
    return false;
  }
  return true;
}

// ---- The ends
// ------------------------------------------------------------------------------------------

void Acquisition::EndAfterStop() {
  if (a_.StartTrigger.Armed) {
    if (!FinishPreTriggerRing()) return;
    a_.StartTrigger.Armed = false;
  }
  if (!WriteCurrentBlock()) return;
  std::string why;
  if (!CloseFile(why)) {
    EndThread(ACQ_END_STORAGE_FAILED, why);
    return;
  }
  EndThread(ACQ_END_NORMAL, {});
}

// The frames up to the failure are in the file: the block being filled is written first,
// then the file is finished as at a stop, and the failure is the reason of the end.
void Acquisition::PluginFailed(int result) {
  fw::LogLine("acquisition: the plug-in failed with %d", result);
  endReason_ = ACQ_END_PLUGIN_FAILED;
  endText_ = card_.m_pDrvGetData ? FormatC("Werte:%d\n", result)
                                 : std::string("Werte: drv_getdata is not bound\n");
  EndAfterStop();
}

void Acquisition::EndThread(AcqEndReason reason, const std::string& given) {
  if (ended_) return;
  ended_ = true;
  std::string text = given;
  if (endReason_ != ACQ_END_NORMAL) {  // the first cause leads, what followed is added
    reason = endReason_;
    text = endText_ + text;
  }
  FlushLink();
  if (reason != ACQ_END_NORMAL) card_.SetAcqFailure(text);
  card_.ClearRunning();
  BroadcastNotify(NOTIFY_STATE, RECORDER_STATE_OFF);
  // The last thing the thread does with the card: the window thread may stop it now.
  card_.PostAcqNotice(WM_ACQ_END, reason, text);
}

}  // namespace

void SetDataFileSyncInterval(int milliseconds) { g_nSyncIntervalMs = milliseconds; }

void AcquisitionThread(CCard* card) {
  if (!card) return;
  Acquisition acquisition(*card);
  acquisition.Run();
}

bool StartAcquisitionThread(CCard* card, fw::ThreadPriority priority) {
  if (!card || card->m_AcqThread.joinable()) return false;
  card->m_bAcqThreadEnded = false;
  try {
    card->m_AcqThread = std::thread([card] {
      AcquisitionThread(card);
      card->m_bAcqThreadEnded = true;
    });
  } catch (const std::system_error& e) {
    card->m_bAcqThreadEnded = true;
    fw::LogLine("acquisition thread cannot be started: %s", e.what());
    return false;
  }
  fw::SetThreadPriority(card->m_AcqThread, priority);
  return true;
}
