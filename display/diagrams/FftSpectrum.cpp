/*
 * Turns transformed blocks into power values and correlates two blocks by way of the FFT. The
 * power step works on bins that are already transformed and overwrites their real parts, so a
 * phase has to be taken from them beforehand. The correlation runs its own transforms on local
 * copies and leaves its inputs alone unless out overlaps them.
 */
#include "FftSpectrum.h"

#include <cmath>
#include <vector>

#include "Fft.h"

double FftWindowEnbw(int window) {
  static const double kEnbw[kFftWindowCount] = {1.0,    0.667,          1.5,           1.36,
                                                1.1755, 3.770246506303, 2.215350782519};
  return window >= 0 && window < kFftWindowCount ? kEnbw[window] : 1.0;
}

void ComputePowerSpectrum(int count, float* re, const float* im, int window, bool density,
                          double df) {
  if (!re || !im || count <= 0) return;
  const double bandwidth = df * FftWindowEnbw(window);
  const bool divide = density && bandwidth > 0.0 && std::isfinite(bandwidth);
  for (int k = 0; k < count; ++k) {
    // Squared in double, because the square of a large float could overflow.
    double p = static_cast<double>(re[k]) * re[k] + static_cast<double>(im[k]) * im[k];
    if (divide) p /= bandwidth;
    // Half the squared amplitude is a sine's mean square: amplitude 2 gives 2, and as a density
    // with df 0.5 and Hann (1.5) 2 / 0.75 = 2.67.
    re[k] = static_cast<float>(p * 0.5);
  }
}

bool ComputeAutocorrelation(const float* x, const float* y, float* out, int n, bool normalised) {
  if (!x || !y || !out || n < 2 || (n & (n - 1)) != 0) return false;
  const std::size_t size = static_cast<std::size_t>(n);
  std::vector<float> aRe(size), aIm(size, 0.0f), bRe(size), bIm(size, 0.0f);
  double meanX = 0.0, meanY = 0.0;
  for (std::size_t i = 0; i < size; ++i) {
    meanX += x[i];
    meanY += y[i];
  }
  meanX /= n;
  meanY /= n;
  double sa = 0.0, sb = 0.0;
  // The sums use the rounded floats that are transformed, so numerator and norm match at lag 0.
  for (std::size_t i = 0; i < size; ++i) {
    aRe[i] = static_cast<float>(x[i] - meanX);
    bRe[i] = static_cast<float>(y[i] - meanY);
    sa += static_cast<double>(aRe[i]) * aRe[i];
    sb += static_cast<double>(bRe[i]) * bRe[i];
  }
  const double norm = normalised ? n * std::sqrt(sa * sb) : n;
  // Written negated so that a NaN norm also ends here.
  if (!(norm > 0.0) || !std::isfinite(norm)) {
    // No variance: nothing correlates, and the normalisation would divide by zero.
    for (std::size_t i = 0; i < size; ++i) out[i] = 0.0f;
    return true;
  }
  if (!ApplyWindowAndFFT(aRe.data(), aIm.data(), n, kFftWindowRectangle, false) ||
      !ApplyWindowAndFFT(bRe.data(), bIm.data(), n, kFftWindowRectangle, false))
    return false;
  // a times the conjugate of b; without its bin 0 (the means are gone already).
  for (std::size_t i = 0; i < size; ++i) {
    // Both parts are computed before storing, as im still needs the old aRe[i].
    const float re = aRe[i] * bRe[i] + aIm[i] * bIm[i];
    const float im = aIm[i] * bRe[i] - aRe[i] * bIm[i];
    aRe[i] = re;
    aIm[i] = im;
  }
  aRe[0] = aIm[0] = 0.0f;
  // The forward transform once more: the correlation at the negated lags, which for an
  // autocorrelation is the same.
  if (!ApplyWindowAndFFT(aRe.data(), aIm.data(), n, kFftWindowRectangle, false)) return false;
  // Two unscaled forward passes leave a factor N, which norm contains in both modes.
  const double h = 1.0 / norm;
  const std::size_t half = size / 2;
  // Swaps the halves: with N = 8, lag 0 moves to out[4] and positions 4 to 7 to out[0] to out[3].
  for (std::size_t i = 0; i < size - half; ++i) out[half + i] = static_cast<float>(h * aRe[i]);
  for (std::size_t i = 0; i < half; ++i) out[i] = static_cast<float>(h * aRe[half + i]);
  return true;
}
