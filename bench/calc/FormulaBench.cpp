// The load of calculated channels: 64 channels at 10 kHz, each through a fourth-order
// low-pass and a windowed RMS, fed in display updates of 10 ms. The figure is the share
// of one core that one second of data takes; beside it, the same volume of values merely
// copied, as a bound measured in the same run.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "BenchReport.h"
#include "CalcChannelSource.h"
#include "CalcFormula.h"

namespace {

constexpr int kChannels = 64;
constexpr int kRate = 10000;             // samples per second and channel
constexpr int kPerUpdate = kRate / 100;  // one 10 ms update
constexpr int kUpdates = kRate / kPerUpdate;

// One second of a sine per channel, handed out update by update.
class SecondOfData : public CCalcChannelSource {
public:
  SecondOfData() : m_values(kChannels, std::vector<float>(kRate)) {
    for (int c = 0; c < kChannels; ++c) {
      for (int i = 0; i < kRate; ++i) {
        m_values[c][i] = static_cast<float>(std::sin(2.0 * 3.14159265 * (50.0 + c) * i / kRate));
      }
    }
  }
  int GetKanalCount() const override { return kChannels; }
  int GetKanalPChan(int index) const override { return index; }
  std::string GetKanalMnr(int) const override { return std::string(); }
  double GetChanClkrate(int) const override { return 1.0 / kRate; }
  int CheckChan(int) override { return kPerUpdate; }
  void ReadChan(int index, float* buffer, int count) override {
    std::memcpy(buffer, m_values[index].data() + m_update * kPerUpdate, sizeof(float) * count);
  }
  void SetUpdate(int update) { m_update = update; }
  const float* Values(int c, int update) const { return m_values[c].data() + update * kPerUpdate; }

private:
  std::vector<std::vector<float>> m_values;
  int m_update = 0;
};

void BM_FormulaSecond(benchmark::State& state) {
  SecondOfData source;
  std::vector<CCalcFormula> formulas;
  formulas.reserve(kChannels);
  for (int c = 0; c < kChannels; ++c) {
    formulas.emplace_back(&source);
    const std::vector<std::string> tokens = {"[" + std::to_string(c) + "]", "lp(1000,4)",
                                             "rms(100)"};
    if (!formulas.back().Compile(tokens)) state.SkipWithError("compile failed");
  }
  for (auto _ : state) {
    for (int u = 0; u < kUpdates; ++u) {
      source.SetUpdate(u);
      for (CCalcFormula& f : formulas) {
        float* out = nullptr;
        benchmark::DoNotOptimize(f.Evaluate(&out));
        benchmark::DoNotOptimize(out);
      }
    }
  }
}

void BM_CopySecond(benchmark::State& state) {
  SecondOfData source;
  std::vector<float> buffer(kPerUpdate);
  for (auto _ : state) {
    for (int u = 0; u < kUpdates; ++u) {
      for (int c = 0; c < kChannels; ++c) {
        std::memcpy(buffer.data(), source.Values(c, u), sizeof(float) * kPerUpdate);
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
      }
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::RegisterBenchmark("FormulaSecond", BM_FormulaSecond)
      ->Repetitions(7)
      ->ReportAggregatesOnly(true)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("CopySecond", BM_CopySecond)
      ->Repetitions(7)
      ->ReportAggregatesOnly(true)
      ->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  MedianCollector collector;
  benchmark::RunSpecifiedBenchmarks(&collector);
  benchmark::Shutdown();

  const double formula = collector.Median("FormulaSecond/");
  const double copy = collector.Median("CopySecond/");
  if (formula > 0.0) {
    std::printf("\n64 channels at 10 kHz through [n] lp(1000,4) rms(100), 10 ms updates:\n");
    std::printf("  one second of data takes %.2f ms: %.2f %% of one core (target < 5 %%)\n",
                formula, formula / 10.0);
    if (copy > 0.0) {
      std::printf("  copying the same values takes %.3f ms: the formulas cost %.1f times a copy\n",
                  copy, formula / copy);
    }
  }
  return 0;
}
