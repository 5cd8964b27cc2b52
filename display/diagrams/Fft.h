// Window functions, the radix-2 FFT and the decibel conversion shared by every spectrum
// of the display (FFT diagram, octave bands in FFT mode, the FFT data window).
#pragma once

#include <cstdint>

// Window numbers of ApplyWindowAndFFT, as stored in layout documents.
enum FftWindow : int32_t {
  kFftWindowRectangle = 0,
  kFftWindowBartlett = 1,
  kFftWindowHann = 2,
  kFftWindowHamming = 3,
  kFftWindowBlackman = 4,
  kFftWindowFlatTop = 5,
  kFftWindowLowSidelobe = 6,
};
constexpr int32_t kFftWindowCount = 7;

// Multiplies the N samples in re and im by the window, transforms them in place into
// the forward DFT X[k] = sum x[n] e^(-2 pi i k n / N) (bin k at position k) and, with
// scale set, multiplies the result by the window's amplitude factor so that a sine of
// amplitude A shows A at its bin. N must be a power of two (1 included) and the window
// 0 to 6; otherwise (or without memory for its tables) nothing is touched and the
// result is false. Any thread may call it.
bool ApplyWindowAndFFT(float* re, float* im, int32_t n, int32_t window, bool scale);

// kind 0 leaves the values, 1 gives 10 log10(v / reference), 2 gives 20 log10(v / reference),
// any other kind log10(v / reference). A reference of exactly 0 is replaced by the largest
// value. A value of exactly 0 stays 0; a ratio below 0 is taken by its magnitude.
void ConvertToDecibel(float* values, int32_t count, int32_t kind, double reference);

// The phase of each bin in radians: atan2(imaginary, real).
void ComputeSpectrumPhase(const float* re, const float* im, float* phase, int32_t count);
