// The display's cost, each figure against a bound measured or fixed in the same run:
//  1. one cycle of the main frame (freeze the snapshot, 32 windows take their channels,
//     defrost) with 2,048 published channels of 10 new values each (1 kHz): against the
//     cycle's 10 ms budget, and against memcpy of the values the windows take;
//  2. in the same run, the cycle of an FFT window with 16 traces at N = 16,384 and a scope,
//     all on 50 kHz channels (500 new values each per cycle), with their drawing: the mean
//     (passes included), the median and the longest against the 10 ms budget;
//  3. the CPU share of the program Skorva (offscreen) while the link feeder writes 64
//     channels at 10 kHz for 10 s, against one core and against the feeder's own share.
//
//   display_bench [--cycles N] [--seconds S]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include <QApplication>

#include "ChildFrame.h"
#include "ChildWndDataView.h"
#include "ChildWndDataViewFFT.h"
#include "ChildWndDataViewScope.h"
#include "KXDLL.h"
#include "KanalInfo.h"
#include "Launcher.h"
#include "LinkFeeder.h"
#include "MainFrame.h"
#include "Paths.h"
#include "ProcessCpu.h"
#include "ShellHooks.h"
#include "SkorvaApp.h"
#include "SkorvaParts.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}
void Touch(void* p) { asm volatile("" : : "r"(p) : "memory"); }

// A data window's reads without its drawing: every value of its channels, through its reader.
class ReadingView : public CChildWndDataView {
public:
  std::vector<int> kanaele;
  std::vector<float> buffer = std::vector<float>(100000);
  long long taken = 0;
  void UpdateFromLink() override {
    for (int k : kanaele)
      taken += GetReader().ReadChan(k, buffer.data(), static_cast<int>(buffer.size()));
  }
};
class ReadingFrame : public CChildFrame {
protected:
  std::unique_ptr<CChildWndDataView> NewView() override { return std::make_unique<ReadingView>(); }
};

int Cycle(int cycles) {
  constexpr int kChannels = 2048, kWindows = 32, kPerCycle = 10;
  qztest::LinkFeeder feeder;
  std::vector<qztest::FeedChannel> channels(kChannels);
  for (int i = 0; i < kChannels; ++i) {
    channels[static_cast<std::size_t>(i)].mnr = std::to_string(i + 1);
    channels[static_cast<std::size_t>(i)].wave = qztest::FeedWave::Count;
  }
  feeder.SetChannels(channels);
  feeder.Publish(false);
  RegisterWindowKind(0, [] { return std::unique_ptr<CChildFrame>(new ReadingFrame); });

  std::string self = fw::ProgramPath();
  char* argv[] = {self.data(), nullptr};
  CSkorvaApp app;
  if (!app.Start(1, argv) || !app.GetMainFrame()) {
    std::fprintf(stderr, "display_bench: the display did not start\n");
    return 1;
  }
  CMainFrame& frame = *app.GetMainFrame();
  frame.RemoveAllRecorders();
  // As the windows read: the line recorder every channel, the others 64 each.
  for (int w = 0; w < kWindows; ++w) {
    auto* v = static_cast<ReadingView*>(frame.CreateRecorder(0)->GetView());
    if (w == 0)
      for (int k = 0; k < kChannels; ++k) v->kanaele.push_back(k);
    else
      for (int k = 0; k < 64; ++k) v->kanaele.push_back((w * 64 + k) % kChannels);
  }
  frame.KillTimer(1);  // the cycles of this benchmark only
  frame.OnBroadcast(1, 0);

  std::vector<double> times;
  long long values = 0;
  for (int c = 0; c < cycles + 20; ++c) {
    feeder.Write(kPerCycle);
    const auto t0 = Clock::now();
    frame.UpdateCycle();
    const auto t1 = Clock::now();
    if (c >= 20) times.push_back(Seconds(t0, t1));  // the first cycles fault the buffers in
  }
  for (int w = 0; w < kWindows; ++w)
    values += static_cast<ReadingView*>(frame.GetFrame(w)->GetView())->taken;
  std::sort(times.begin(), times.end());
  const double median = times[times.size() / 2];
  const double mean = [&] {
    double s = 0;
    for (double t : times) s += t;
    return s / static_cast<double>(times.size());
  }();

  // The bound: memcpy of the values the windows took in one cycle, in the same pieces.
  const long long perCycle = values / (cycles + 20);
  std::vector<float> src(static_cast<std::size_t>(kChannels * kPerCycle)), dst(src.size());
  const int pieces = static_cast<int>(perCycle / kPerCycle);
  const auto m0 = Clock::now();
  for (int c = 0; c < cycles; ++c)
    for (int p = 0; p < pieces; ++p) {
      const std::size_t at = static_cast<std::size_t>(p % kChannels) * kPerCycle;
      std::memcpy(dst.data() + at, src.data() + at, kPerCycle * sizeof(float));
      Touch(dst.data());
    }
  const double memcpyCycle = Seconds(m0, Clock::now()) / cycles;

  std::printf(
      "cycle: %d channels, %d windows, %d new values per channel, %lld values taken per cycle\n",
      kChannels, kWindows, kPerCycle, perCycle);
  std::printf(
      "  median %.3f ms, mean %.3f ms = %.1f %% of the 10 ms budget (target: under 10 %%)\n",
      median * 1e3, mean * 1e3, 100.0 * median / 0.010);
  std::printf("  %.1f x memcpy of the values taken (%.4f ms)\n", median / memcpyCycle,
              memcpyCycle * 1e3);
  app.Finish();
  RegisterWindowKind(0, {});
  return 0;
}

int SpectrumCycle(int cycles) {
  constexpr int kTraces = 16, kPerCycle = 500;  // 50 kHz, 10 ms
  qztest::LinkFeeder feeder;
  std::vector<qztest::FeedChannel> channels(kTraces + 1);
  for (int i = 0; i <= kTraces; ++i) {
    channels[static_cast<std::size_t>(i)].mnr = std::to_string(i + 1);
    channels[static_cast<std::size_t>(i)].frequency = 50.0 * (i + 1);
  }
  feeder.SetRate(50000);
  feeder.SetChannels(channels);
  feeder.Publish(false);
  for (int t = 0; t < kViewTypeCount; ++t) RegisterWindowKind(t, {});
  RegisterSkorvaParts();
  g_KanalListe.RemoveAll();  // the first run's 2,048 entries: the new display has none yet

  std::string self = fw::ProgramPath();
  char* argv[] = {self.data(), nullptr};
  CSkorvaApp app;
  if (!app.Start(1, argv) || !app.GetMainFrame()) {
    std::fprintf(stderr, "display_bench: the display did not start\n");
    return 1;
  }
  CMainFrame& frame = *app.GetMainFrame();
  frame.RemoveAllRecorders();
  auto* fft = dynamic_cast<CChildWndDataViewFFT*>(frame.CreateRecorder(6)->GetView());
  auto* scope = dynamic_cast<CChildWndDataViewScope*>(frame.CreateRecorder(5)->GetView());
  if (!fft || !scope) return 1;
  for (int i = 0; i < kTraces; ++i) fft->AddKanal(i, fw::Point(0, 30000), true);
  fft->SetFFTPoints(16384);
  fft->ResolveKanaele();
  scope->AddKanal(kTraces, {}, true);
  scope->SetTimeIndex(3);  // 0.1 s: 5,000 samples as min/max pairs
  frame.KillTimer(1);
  frame.OnBroadcast(1, 0);

  std::vector<double> times;
  const int warm = 40;
  for (int c = 0; c < cycles + warm; ++c) {
    feeder.Write(kPerCycle);
    const auto t0 = Clock::now();
    frame.UpdateCycle();
    const auto t1 = Clock::now();
    if (c >= warm) times.push_back(Seconds(t0, t1));
  }
  double sum = 0;
  for (double t : times) sum += t;
  const double mean = sum / static_cast<double>(times.size());
  std::sort(times.begin(), times.end());
  std::printf(
      "spectra: FFT window of %d traces at N = 16384 and a scope, 50 kHz channels, %d "
      "cycles, %lld passes, %lld screens\n",
      kTraces, cycles, static_cast<long long>(fft->GetPassCount()),
      static_cast<long long>(scope->GetCaptureCount()));
  std::printf(
      "  mean %.3f ms = %.1f %% of the 10 ms budget (target: under 25 %%), median %.3f ms, "
      "longest %.3f ms\n",
      mean * 1e3, 100.0 * mean / 0.010, times[times.size() / 2] * 1e3, times.back() * 1e3);
  app.Finish();
  for (int t = 0; t < kViewTypeCount; ++t) RegisterWindowKind(t, {});
  return 0;
}

int CpuShare(int seconds) {
  constexpr int kChannels = 64;
  std::vector<std::string> args = {"--rate", "10000", "--stdin"};
  for (int i = 0; i < kChannels; ++i) {
    args.push_back("--channel");
    args.push_back("mnr=" + std::to_string(i + 1) + ",wave=sine,freq=" + std::to_string(1 + i % 7));
  }
  qztest::FeederProcess feeder;
  std::string reason;
  if (!feeder.Start(args, &reason) || feeder.WaitForLine("ready").empty()) {
    std::fprintf(stderr, "display_bench: no feeder: %s\n", reason.c_str());
    return 1;
  }
  feeder.Send("publish");
  feeder.WaitForLine("ok publish");
  const int pid = fw::StartProgram(fw::JoinPath(fw::ProgramFolder(), "Skorva"), {}, &reason);
  if (pid < 0 || !fw::WaitForWindow("SkorvaWnd", "", 30000)) {
    std::fprintf(stderr, "display_bench: Skorva did not start: %s\n", reason.c_str());
    return 1;
  }
  feeder.Send("start");
  feeder.WaitForLine("ok start");
  const double s0 = CpuSeconds(pid), f0 = CpuSeconds(feeder.Pid());
  const auto t0 = Clock::now();
  feeder.Send("run " + std::to_string(seconds));
  feeder.WaitForLine("ok run", (seconds + 30) * 1000);
  const double wall = Seconds(t0, Clock::now());
  const double s1 = CpuSeconds(pid), f1 = CpuSeconds(feeder.Pid());
  const double skorva = (s1 - s0) / wall, writer = (f1 - f0) / wall;
  std::printf("cpu: Skorva while %d channels arrive at 10 kHz for %.1f s: %.2f %% of one core\n",
              kChannels, wall, 100.0 * skorva);
  std::printf("  the feeder writing them: %.2f %% of one core (Skorva / feeder = %.2f)\n",
              100.0 * writer, writer > 0 ? skorva / writer : 0.0);
  std::printf("  values still waiting for client 0 after the run: %d\n",
              KX_CheckChanEx(KXCLIENT_DISPLAY, 0));
  feeder.Send("broadcast 14");
  fw::WaitForProgram(pid, 20000);
  feeder.Send("quit");
  feeder.Wait();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  int cycles = 500, seconds = 10;
  for (int i = 1; i + 1 < argc; ++i) {
    if (!std::strcmp(argv[i], "--cycles")) cycles = std::max(10, std::atoi(argv[i + 1]));
    if (!std::strcmp(argv[i], "--seconds")) seconds = std::max(1, std::atoi(argv[i + 1]));
  }
  // A world of its own: no window system needed, no settings of the user touched, no
  // other program of this user met on the bus.
  char dir[] = "/tmp/display_bench.XXXXXX";
  if (!::mkdtemp(dir)) return 1;
  ::setenv("XDG_CONFIG_HOME", dir, 1);
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  ::setenv("QZ_INSTANCE", ("display_bench_" + std::to_string(::getpid())).c_str(), 1);
  int rc = 0;
  {
    QApplication qt(argc, argv);
    rc = Cycle(cycles);
    if (rc == 0) rc = SpectrumCycle(std::max(cycles, 400));
  }
  if (rc == 0) rc = CpuShare(seconds);
  std::string cleanup = std::string(dir) + "/QZ/Skorva.ini";
  std::remove(cleanup.c_str());
  std::remove((std::string(dir) + "/QZ").c_str());
  std::remove(dir);
  return rc;
}
