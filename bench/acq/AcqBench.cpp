// The recording path measured against its bounds in the same run:
//
//  1. Path: a card of 64 analog channels on the unpaced test plug-in records 10 s of
//     simulated time at 100 kHz (1,000,000 frames, 64,000,000 samples) through the
//     acquisition thread: conversion, link rings, data blocks, the file. Bound: a plain
//     loop over the same frames in memory that reads each word, converts it with gain and
//     offset into a ring of floats per channel and copies it into a block region per
//     channel (the memory-bandwidth bound). The plug-in's own time to make the frames is
//     shown beside it.
//  2. Writer: CCard::WriteBlock for the same blocks, against a plain sequential write of
//     the same bytes into another file.
//  3. Sync: the path in real time (the plug-in paced) for 4 s with the once-a-second sync of
//     the block being filled and the file's description, against the same path without it
//     and against a plain sequential write of the same bytes at the same pace with an
//     fdatasync every second: the processor time of the process for each.
//
//   acq_bench [folder]      default $TMPDIR (or /tmp); the files are removed at the end
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "AcqFixture.h"
#include "AcqThread.h"
#include "Card.h"
#include "Library.h"
#include "PluginApi.h"
#include "TestPlugin.h"
#include "TextUtil.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kChannels = 64;
constexpr std::int64_t kFrames = 1000000;  // 10 s at 10 us
constexpr int kFramesPerBlock = 16384;

double Seconds(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

// 64 analog rows over -10..10 V on the test plug-in, made like every card class.
class BenchCard : public CCard {
public:
  BenchCard() {
    SetChannelRecords(m_Records, kChannels);
    for (int r = 0; r < kChannels; ++r) {
      CChanDef& d = m_Records[r];
      d.nIndex = r;
      d.bEin = true;
      d.strName = FormatC("Channel %d", r + 1);
      d.strUnit = "V";
      d.strVonUe = "-10";
      d.strBisUe = "10";
      d.strVon = "-10";
      d.strBis = "10";
    }
  }
  bool LoadDriver() override {
    return LoadPlugin("TESTPLUGIN.DLL") && BindEntry("drv_init", m_pDrvInit) &&
           BindEntry("drv_run", m_pDrvRun) && BindEntry("drv_stop", m_pDrvStop) &&
           BindEntry("drv_getdata", m_pDrvGetData);
  }
  bool PrepareChannels(int& count, std::string& message, bool start) override {
    g_Acq.ResetDescription();
    m_nHeaderChannels = 0;
    for (int r = 0; r < kChannels; ++r) {
      const int e = g_Acq.nAcqChannels++;
      m_ChanInfo[e] = ChanInfo{};
      m_ChanInfo[e].nSourceRow = r;
      m_ChanInfo[e].nKind = QZ_CHAN_ANALOG;
      g_Acq.Chan[e].Gain = 20.0 / 65536.0;
      g_Acq.Chan[e].Offset = 0.0;
      g_Acq.nWordsPerFrame += 1;
      m_HeaderChannels[m_nHeaderChannels++] = r;
    }
    if (!CCard::PrepareChannels(count, message, start)) return false;
    PublishChannels();
    return true;
  }
  bool Start() override {
    if (IsRunning() || !LoadDriver() || !CCard::Start()) return false;
    m_pDrvInit(g_Acq.nAcqChannels, m_ChanInfo, GetSampleInterval(), "");
    m_bRunning = true;
    if (!StartAcquisitionThread(this)) {
      m_bRunning = false;
      return false;
    }
    m_pDrvRun();
    return true;
  }
  void DrawChannelRow(int, fw::Dc*, int) override {}

  CChanDef m_Records[kChannels];
  DRV_INIT_DEMO m_pDrvInit = nullptr;
};

struct PathResult {
  double seconds = -1;
  std::int64_t fileBytes = 0;
};

PathResult RunPath(const std::string& folder) {
  PathResult result;
  BenchCard card;
  card.MessPath = folder + "/";
  card.MessDatei = "xacqbench";  // 'x': replaced without a question
  card.SetClock("10", "usec", "", false, false);
  card.Messdauer = 10.000005;
  int count = 0;
  std::string message;
  if (!card.PrepareChannels(count, message, true)) {
    std::fprintf(stderr, "acq_bench: %s\n", message.c_str());
    return result;
  }
  const auto t0 = Clock::now();
  if (!card.Start()) {
    std::fprintf(stderr, "acq_bench: the start failed\n");
    return result;
  }
  while (card.IsRunning()) ::usleep(200);
  const auto t1 = Clock::now();
  const bool ok = card.Stop();
  if (!ok || g_Acq.nFramesInFile.load() != kFrames) {
    std::fprintf(stderr, "acq_bench: the measurement failed (%lld frames): %s\n",
                 static_cast<long long>(g_Acq.nFramesInFile.load()), card.GetAcqFailure().c_str());
    return result;
  }
  result.seconds = Seconds(t0, t1);
  const std::string file = card.GetDataFileName();
  const int fd = ::open(file.c_str(), O_RDONLY);
  if (fd >= 0) {
    result.fileBytes = ::lseek(fd, 0, SEEK_END);
    ::close(fd);
  }
  ::unlink(file.c_str());
  return result;
}

// The frames the plug-in makes, kept in memory for the plain loop; the time it took.
double MakeFrames(std::vector<std::int16_t>& frames) {
  fw::Library lib;
  if (!lib.Load("TESTPLUGIN.DLL")) return -1;
  auto reset = lib.Function<QZ_TESTPLUGIN_RESET>("qz_testplugin_reset");
  auto init = lib.Function<DRV_INIT_DEMO>("drv_init");
  auto run = lib.Function<DRV_RUN>("drv_run");
  auto stop = lib.Function<DRV_STOP>("drv_stop");
  auto get = lib.Function<DRV_GETDATA>("drv_getdata");
  if (!reset || !init || !run || !stop || !get) return -1;
  reset();
  std::vector<ChanInfo> table(kChannels);
  init(kChannels, table.data(), 1e-5, "");
  run();
  frames.assign(static_cast<std::size_t>(kFrames) * kChannels, 0);
  std::vector<std::int16_t> raw(QZ_DRV_RAW_BUFFER_WORDS);
  std::size_t at = 0;
  double inPlugin = 0;
  while (at < frames.size()) {
    const auto t0 = Clock::now();
    const int n = get(raw.data());
    inPlugin += Seconds(t0, Clock::now());
    if (n <= 0) break;
    const std::size_t take = std::min<std::size_t>(static_cast<std::size_t>(n), frames.size() - at);
    std::memcpy(frames.data() + at, raw.data(), take * sizeof(std::int16_t));
    at += take;
  }
  stop();
  return inPlugin;
}

// The bound: every word read, converted into a float ring per channel and copied into
// its channel's block region, in pieces of 1,024 frames channel by channel (the faster of
// the plain orders on these machines: every store stream runs sequentially).
double PlainLoop(const std::vector<std::int16_t>& frames, std::uint64_t* sum) {
  const std::size_t ring = 262144;
  constexpr int kPiece = 1024;
  std::vector<float> rings(static_cast<std::size_t>(kChannels) * ring);
  std::vector<std::int16_t> block(static_cast<std::size_t>(kChannels) * kFramesPerBlock);
  std::vector<double> gain(kChannels, 20.0 / 65536.0), offset(kChannels, 0.0);
  const auto t0 = Clock::now();
  std::size_t pos = 0;
  int inBlock = 0;
  for (std::int64_t f = 0; f < kFrames; f += kPiece) {
    const int n = static_cast<int>(std::min<std::int64_t>(kPiece, kFrames - f));
    const std::int16_t* w = frames.data() + static_cast<std::size_t>(f) * kChannels;
    for (int e = 0; e < kChannels; ++e) {
      std::int16_t* b = block.data() + static_cast<std::size_t>(e) * kFramesPerBlock + inBlock;
      float* r = rings.data() + static_cast<std::size_t>(e) * ring + pos;
      const double g = gain[e], o = offset[e];
      for (int i = 0; i < n; ++i) {
        const std::int16_t v = w[static_cast<std::size_t>(i) * kChannels + e];
        b[i] = v;
        r[i] = static_cast<float>(v * g + o);
      }
    }
    pos = (pos + static_cast<std::size_t>(n)) % ring;  // 1,024 divides the ring
    inBlock += n;
    if (inBlock >= kFramesPerBlock) {
      *sum += static_cast<std::uint64_t>(block[7]);
      inBlock = 0;
    }
  }
  const double s = Seconds(t0, Clock::now());
  *sum += static_cast<std::uint64_t>(rings[12345]) + static_cast<std::uint64_t>(block[99]);
  return s;
}

// The writer's block writes for a file of `blocks` blocks, the header closing it.
double WriterWrite(const std::string& folder, int blocks, std::int64_t* bytes) {
  BenchCard card;
  card.MessPath = folder + "/";
  card.MessDatei = "xwriterbench";
  card.SetClock("10", "usec", "", false, false);
  card.Messdauer = 10.000005;
  int count = 0;
  std::string message;
  if (!card.PrepareChannels(count, message, true) || !card.CCard::Start()) return -1;
  std::memset(g_Acq.pBlockBuffer.get(), 0x5A, static_cast<std::size_t>(g_Acq.nBlockSize));
  const auto t0 = Clock::now();
  bool ok = true;
  for (int b = 0; b < blocks && ok; ++b) {
    g_Acq.nBlockIndex = b;
    ok = card.WriteBlock();
  }
  g_Acq.nBlockIndex = blocks - 1;
  card.SetFramesWritten(static_cast<std::int64_t>(blocks) * g_Acq.nFramesPerBlock);
  card.WriteHeader();
  ok = card.CloseDataFile() && ok;
  const double s = Seconds(t0, Clock::now());
  *bytes = 32 + blocks * g_Acq.nBlockSize + static_cast<std::int64_t>(card.GetHeaderText().size());
  const std::string file = card.GetDataFileName();
  card.Stop();
  ::unlink(file.c_str());
  return ok ? s : -1;
}

// The bound: the same number of bytes written in the same block size, start to end.
double PlainWrite(const std::string& folder, std::int64_t bytes, std::int64_t blockSize) {
  const std::string path = folder + "/xplainbench.bin";
  const int fd = ::open(path.c_str(), O_CREAT | O_TRUNC | O_RDWR, 0600);
  if (fd < 0) return -1;
  std::vector<std::uint8_t> buffer(static_cast<std::size_t>(blockSize), 0x5A);
  const auto t0 = Clock::now();
  std::int64_t done = 0;
  bool ok = true;
  while (done < bytes && ok) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::int64_t>(blockSize, bytes - done));
    ok = ::write(fd, buffer.data(), n) == static_cast<ssize_t>(n);
    done += static_cast<std::int64_t>(n);
  }
  ok = ::close(fd) == 0 && ok;
  const double s = Seconds(t0, Clock::now());
  ::unlink(path.c_str());
  return ok ? s : -1;
}

// ---- 3. The once-a-second sync

constexpr double kSyncSeconds = 4.0;

double CpuSeconds() {
  rusage u{};
  ::getrusage(RUSAGE_SELF, &u);
  auto s = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec * 1e-6; };
  return s(u.ru_utime) + s(u.ru_stime);
}

// The test plug-in paced (frames when their time has come) or not.
bool PacePlugin(bool paced) {
  static qzacq::Plugin plugin;
  if (!plugin.Loaded()) return false;
  QzTestPluginConfig c = plugin.Defaults();
  c.paced = paced ? 1 : 0;
  plugin.Reset();
  plugin.Configure(c);
  return true;
}

// The path for kSyncSeconds in real time; the processor time it took.
double PacedPath(const std::string& folder, bool sync, std::int64_t* fileBytes) {
  SetDataFileSyncInterval(sync ? 1000 : 0);
  BenchCard card;
  card.MessPath = folder + "/";
  card.MessDatei = "xsyncbench";
  card.SetClock("10", "usec", "", false, false);
  card.Messdauer = kSyncSeconds + 0.000005;
  int count = 0;
  std::string message;
  double cpu = -1;
  if (card.PrepareChannels(count, message, true)) {
    const double c0 = CpuSeconds();
    if (card.Start()) {
      while (card.IsRunning()) ::usleep(1000);
      if (card.Stop()) cpu = CpuSeconds() - c0;
    }
  }
  SetDataFileSyncInterval(1000);
  const std::string file = card.GetDataFileName();
  const int fd = ::open(file.c_str(), O_RDONLY);
  if (fd >= 0) {
    *fileBytes = ::lseek(fd, 0, SEEK_END);
    ::close(fd);
  }
  ::unlink(file.c_str());
  return cpu;
}

// The same bytes written as they come, with a sync every second; its processor time.
double PacedPlainWrite(const std::string& folder, std::int64_t bytes) {
  const std::string path = folder + "/xplainsync.bin";
  const int fd = ::open(path.c_str(), O_CREAT | O_TRUNC | O_RDWR, 0600);
  if (fd < 0) return -1;
  std::vector<std::uint8_t> buffer(static_cast<std::size_t>(bytes), 0x5A);
  const double c0 = CpuSeconds();
  const auto t0 = Clock::now();
  std::int64_t done = 0;
  double synced = 0;
  bool ok = true;
  while (done < bytes && ok) {
    ::usleep(30000);  // the thread's idle sleep
    const double t = Seconds(t0, Clock::now());
    const std::int64_t due =
        std::min(bytes, static_cast<std::int64_t>(static_cast<double>(bytes) * t / kSyncSeconds));
    if (due > done)
      ok = ::write(fd, buffer.data() + done, static_cast<std::size_t>(due - done)) == due - done;
    done = due;
    if (t - synced >= 1.0) {
      ok = ok && ::fdatasync(fd) == 0;
      synced = t;
    }
  }
  ok = ::fdatasync(fd) == 0 && ::close(fd) == 0 && ok;
  const double cpu = CpuSeconds() - c0;
  ::unlink(path.c_str());
  return ok ? cpu : -1;
}

}  // namespace

int main(int argc, char** argv) {
  // The link is attached before main: run again in an instance of our own, so that the
  // benchmark never writes into the link of a recorder running on this machine.
  if (!std::getenv("QZ_ACQ_BENCH_INSTANCE")) {
    const std::string instance = FormatC("acq_bench_%d", static_cast<int>(::getpid()));
    ::setenv("QZ_ACQ_BENCH_INSTANCE", instance.c_str(), 1);
    ::setenv("QZ_INSTANCE", instance.c_str(), 1);
    ::execv("/proc/self/exe", argv);
    std::perror("acq_bench: cannot run again in an instance of its own");
    return 1;
  }
  const char* tmp = std::getenv("TMPDIR");
  const std::string folder = argc > 1 ? argv[1] : (tmp && *tmp ? tmp : "/tmp");
  const double samples = static_cast<double>(kFrames) * kChannels;

  std::vector<std::int16_t> frames;
  const double plugin = MakeFrames(frames);
  if (plugin < 0) {
    std::fprintf(stderr, "acq_bench: the test plug-in cannot be loaded from the program folder\n");
    return 1;
  }
  double path = 1e30, loop = 1e30;
  std::int64_t fileBytes = 0;
  std::uint64_t sum = 0;
  for (int run = 0; run < 5; ++run) {  // best of five, turn about
    const PathResult r = RunPath(folder);
    if (r.seconds < 0) return 1;
    path = std::min(path, r.seconds);
    fileBytes = r.fileBytes;
    loop = std::min(loop, PlainLoop(frames, &sum));
  }
  std::printf("recording path, 64 channels, 10 s at 100 kHz (%.0f samples, file %.1f MiB)\n",
              samples, static_cast<double>(fileBytes) / (1 << 20));
  std::printf("  path (plug-in -> conversion -> link -> file) %8.3f s  %7.1f Msamples/s\n", path,
              samples / path / 1e6);
  std::printf("  plain read-convert-copy loop                 %8.3f s  %7.1f Msamples/s\n", loop,
              samples / loop / 1e6);
  std::printf("  (of the path: the plug-in making the frames  %8.3f s)\n", plugin);
  std::printf("  ratio path / loop: %.2f (target at most 3)\n", path / loop);

  const int blocks = static_cast<int>((kFrames + kFramesPerBlock - 1) / kFramesPerBlock);
  double writer = 1e30, plain = 1e30;
  std::int64_t bytes = 0;
  for (int run = 0; run < 3; ++run) {
    const double w = WriterWrite(folder, blocks, &bytes);
    if (w < 0) {
      std::fprintf(stderr, "acq_bench: the writer failed\n");
      return 1;
    }
    writer = std::min(writer, w);
    const double p = PlainWrite(folder, bytes, g_Acq.nBlockSize > 0 ? g_Acq.nBlockSize : 2 << 20);
    if (p < 0) return 1;
    plain = std::min(plain, p);
  }
  const double mib = static_cast<double>(bytes) / (1 << 20);
  std::printf("data-file writer, %d blocks of %lld bytes (%.1f MiB)\n", blocks,
              static_cast<long long>(g_Acq.nBlockSize), mib);
  std::printf("  writer (CCard::WriteBlock, header, close) %8.3f s  %8.1f MiB/s\n", writer,
              mib / writer);
  std::printf("  plain sequential write                    %8.3f s  %8.1f MiB/s\n", plain,
              mib / plain);
  std::printf("  ratio writer / plain rate: %.0f %% (target at least 80 %%)\n",
              100.0 * plain / writer);

  if (!PacePlugin(true)) return 1;
  double withSync = 1e30, without = 1e30, plainSync = 1e30;
  std::int64_t syncBytes = 0;
  for (int run = 0; run < 3; ++run) {  // best of three, turn about
    const double a = PacedPath(folder, true, &syncBytes);
    const double b = PacedPath(folder, false, &syncBytes);
    const double c = PacedPlainWrite(folder, syncBytes);
    if (a < 0 || b < 0 || c < 0) {
      std::fprintf(stderr, "acq_bench: the paced runs failed\n");
      return 1;
    }
    withSync = std::min(withSync, a);
    without = std::min(without, b);
    plainSync = std::min(plainSync, c);
  }
  PacePlugin(false);
  std::printf("once-a-second sync, 64 channels at 100 kHz in real time for %.0f s (%.1f MiB)\n",
              kSyncSeconds, static_cast<double>(syncBytes) / (1 << 20));
  std::printf("  path with the sync (processor time)       %8.3f s\n", withSync);
  std::printf("  path without it                           %8.3f s\n", without);
  std::printf("  plain write of the bytes, synced each second %5.3f s\n", plainSync);
  std::printf("  ratio with / without the sync: %.3f (target at most 1.05)\n", withSync / without);
  std::printf("  ratio path with the sync / plain synced write: %.1f\n", withSync / plainSync);
  std::printf("(checksum %llu)\n", static_cast<unsigned long long>(sum));
  return 0;
}
