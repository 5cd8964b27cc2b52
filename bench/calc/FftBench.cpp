// ApplyWindowAndFFT against FFTW on the same data in the same run. Both sides do the same
// job: take fresh samples, apply the Hann window with amplitude scaling, transform the
// split real and imaginary arrays in place. The input is real, so the bound that counts is
// FFTW's real-input transform (r2c) with the window.
#include <fftw3.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "BenchReport.h"
#include "Fft.h"

namespace {

// Owns the arrays one benchmark run works on. The vectors keep their size for the object's life,
// so pointers taken from them, such as those stored in an FFTW plan, stay valid.
struct Data {
  explicit Data(int n) : input(n), re(n), im(n), window(n) {
    for (int i = 0; i < n; ++i) {
      input[i] = static_cast<float>(std::sin(0.37 * i) + 0.25 * std::cos(2.1 * i));
      // The Hann values average 0.5 and so sum to n / 2; the factor 4 / n brings a sine of
      // amplitude A, centred on a bin, out with magnitude A (A * n / 2 * 0.5 * 4 / n). For n =
      // 1024 the peak at i = 512 is 4 / 1024 = 0.00390625.
      window[i] = static_cast<float>((0.5 - 0.5 * std::cos(6.28318530717958 * i / n)) * 4.0 / n);
    }
  }
  // The transforms on re and im run in place and destroy their input, so this has to run before
  // each pass; otherwise a pass would window the previous spectrum. Its cost lies inside the timed
  // loop.
  void Fresh() {
    std::memcpy(re.data(), input.data(), sizeof(float) * input.size());
    std::memset(im.data(), 0, sizeof(float) * im.size());
  }
  std::vector<float> input, re, im, window;
};

void BM_ApplyWindowAndFFT(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Data d(n);
  for (auto _ : state) {
    d.Fresh();
    ApplyWindowAndFFT(d.re.data(), d.im.data(), n, kFftWindowHann, true);
    benchmark::DoNotOptimize(d.re.data());
    benchmark::ClobberMemory();
  }
}

void BM_Fftw(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Data d(n);
  // Length n with input and output stride 1: the real and imaginary parts lie contiguously in
  // their own arrays.
  fftwf_iodim dim = {n, 1, 1};
  // Planning with FFTW_MEASURE runs trial transforms that overwrite re and im; Fresh() refills
  // them in each pass. The split interface takes no sign argument and computes the forward
  // transform.
  fftwf_plan plan = fftwf_plan_guru_split_dft(1, &dim, 0, nullptr, d.re.data(), d.im.data(),
                                              d.re.data(), d.im.data(), FFTW_MEASURE);
  for (auto _ : state) {
    d.Fresh();
    for (int i = 0; i < n; ++i) {
      d.re[i] *= d.window[i];
      d.im[i] *= d.window[i];
    }
    // The new-array call demands the same in-place layout and alignment as in planning, which
    // holds because these are the planned arrays.
    fftwf_execute_split_dft(plan, d.re.data(), d.im.data(), d.re.data(), d.im.data());
    benchmark::DoNotOptimize(d.re.data());
    benchmark::ClobberMemory();
  }
  fftwf_destroy_plan(plan);
}

// FFTW at its fastest layout: interleaved complex values.
void BM_FftwInterleaved(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Data d(n);
  fftwf_complex* x = fftwf_alloc_complex(static_cast<size_t>(n));
  fftwf_plan plan = fftwf_plan_dft_1d(n, x, x, FFTW_FORWARD, FFTW_MEASURE);
  for (auto _ : state) {
    // Window and copy in one step straight from input, so Fresh() is not needed. Filling x must
    // come after planning, which overwrites it.
    for (int i = 0; i < n; ++i) {
      x[i][0] = d.input[i] * d.window[i];
      x[i][1] = 0.0f;
    }
    fftwf_execute(plan);
    benchmark::DoNotOptimize(x);
    benchmark::ClobberMemory();
  }
  fftwf_destroy_plan(plan);
  // Memory from fftwf_alloc_complex has to go back through fftwf_free.
  fftwf_free(x);
}

// FFTW's real-input transform: the windowed samples into N / 2 + 1 bins.
void BM_FftwReal(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Data d(n);
  float* in = fftwf_alloc_real(static_cast<size_t>(n));
  // The spectrum of real input is conjugate symmetric, so bins 0 to n / 2 describe it fully: 513
  // for n = 1024.
  fftwf_complex* out = fftwf_alloc_complex(static_cast<size_t>(n / 2 + 1));
  fftwf_plan plan = fftwf_plan_dft_r2c_1d(n, in, out, FFTW_MEASURE);
  for (auto _ : state) {
    for (int i = 0; i < n; ++i) in[i] = d.input[i] * d.window[i];
    fftwf_execute(plan);
    benchmark::DoNotOptimize(out);
    benchmark::ClobberMemory();
  }
  fftwf_destroy_plan(plan);
  fftwf_free(out);
  fftwf_free(in);
}

// Used for both registering and printing, so each size that is run also gets its line in the
// summary.
const int kSizes[] = {1024, 16384, 65536};

}  // namespace

int main(int argc, char** argv) {
  for (int n : kSizes) {
    // Name and argument form the collector's key, here "ApplyWindowAndFFT/1024" for the first
    // size; the lookups after the run must spell it the same way.
    benchmark::RegisterBenchmark("ApplyWindowAndFFT", BM_ApplyWindowAndFFT)
        ->Arg(n)
        ->Repetitions(7)
        ->ReportAggregatesOnly(true)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("FFTW", BM_Fftw)
        ->Arg(n)
        ->Repetitions(7)
        ->ReportAggregatesOnly(true)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("FFTWInterleaved", BM_FftwInterleaved)
        ->Arg(n)
        ->Repetitions(7)
        ->ReportAggregatesOnly(true)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("FFTWReal", BM_FftwReal)
        ->Arg(n)
        ->Repetitions(7)
        ->ReportAggregatesOnly(true)
        ->Unit(benchmark::kMicrosecond);
  }
  benchmark::Initialize(&argc, argv);
  MedianCollector collector;
  benchmark::RunSpecifiedBenchmarks(&collector);
  benchmark::Shutdown();

  std::printf(
      "\nApplyWindowAndFFT (Hann, scaled) against FFTW (FFTW_MEASURE) on the same data, "
      "median times; target ratio against the real-input transform <= 1.5\n");
  for (int n : kSizes) {
    const std::string arg = std::to_string(n);
    const double ours = collector.Median("ApplyWindowAndFFT/" + arg);
    const double split = collector.Median("FFTW/" + arg);
    const double interleaved = collector.Median("FFTWInterleaved/" + arg);
    const double real = collector.Median("FFTWReal/" + arg);
    // A benchmark left out by a command-line filter has median 0; skipping the size then also
    // avoids dividing by zero.
    if (ours > 0.0 && split > 0.0 && interleaved > 0.0 && real > 0.0) {
      std::printf(
          "  N = %6d: ours %9.2f us; FFTW real input %9.2f us, ratio %.2f (target <= 1.5); "
          "split arrays %9.2f us, ratio %.2f; interleaved %9.2f us, ratio %.2f\n",
          n, ours, real, ours / real, split, ours / split, interleaved, ours / interleaved);
    }
  }
  return 0;
}
