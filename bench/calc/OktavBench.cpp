// Octave-band analysis of third bands (20 Hz to 20 kHz, Slow) on one 48 kHz channel: the
// time one second of samples costs on one core, by filter bank and by FFT, as a fraction of
// real time; beside it a memcpy of the same second measured in the same run, the bound of
// merely touching the samples.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "BenchReport.h"
#include "OktavAnalyse.h"

namespace {

constexpr int kRate = 48000;

std::vector<float> Signal() {
  std::vector<float> v(kRate);
  unsigned noise = 1;
  for (int i = 0; i < kRate; ++i) {
    noise = noise * 1664525u + 1013904223u;
    v[static_cast<std::size_t>(i)] =
        static_cast<float>(std::sin(2.0 * 3.14159265358979 * 1000.0 * i / kRate) +
                           0.5 * (static_cast<double>(noise >> 8) / (1 << 24) - 0.5));
  }
  return v;
}

void BM_OktavSecond(benchmark::State& state) {
  const std::vector<float> v = Signal();
  COktavAnalyse a;
  OktavSettings s;
  s.bandwidth = 1;
  s.calcMode = static_cast<int>(state.range(0));
  s.fmin = 20.0;
  s.fmax = 20000.0;
  a.Setup(s, {1.0 / kRate});
  for (auto _ : state) {
    benchmark::DoNotOptimize(a.Write(0, v.data(), kRate));
    benchmark::ClobberMemory();
  }
  state.counters["bands"] = a.GetTable().GetCount();
}

void BM_Memcpy(benchmark::State& state) {
  const std::vector<float> v = Signal();
  std::vector<float> out(v.size());
  for (auto _ : state) {
    std::memcpy(out.data(), v.data(), sizeof(float) * v.size());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
}

}  // namespace

int main(int argc, char** argv) {
  for (int mode : {1, 0})
    benchmark::RegisterBenchmark("OktavSecond", BM_OktavSecond)
        ->Arg(mode)
        ->Repetitions(7)
        ->ReportAggregatesOnly(true)
        ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("Memcpy", BM_Memcpy)
      ->Arg(kRate)
      ->Repetitions(7)
      ->ReportAggregatesOnly(true)
      ->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  MedianCollector collector;
  benchmark::RunSpecifiedBenchmarks(&collector);
  benchmark::Shutdown();

  const double copy = collector.Median("Memcpy/" + std::to_string(kRate));
  std::printf(
      "\nThird-octave bands 20 Hz - 20 kHz of one 48 kHz channel, one second of samples on "
      "one core, median; target fraction of real time <= 0.1\n");
  for (int mode : {1, 0}) {
    const double ms = collector.Median("OktavSecond/" + std::to_string(mode));
    if (ms > 0.0 && copy > 0.0)
      std::printf(
          "  %-11s %8.3f ms: fraction of real time %.4f (target <= 0.1); %.0f x a "
          "memcpy of the same second (%.4f ms)\n",
          mode == 1 ? "filter bank" : "FFT", ms, ms / 1000.0, ms / copy, copy);
  }
  return 0;
}
