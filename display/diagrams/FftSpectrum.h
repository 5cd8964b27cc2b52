// What the FFT window makes of a transformed block: the power spectrum or its density, and
// the normalised autocorrelation of a block, all on ApplyWindowAndFFT (Fft.h).
#pragma once

// The equivalent noise bandwidth of window 0..6 in bins, as the power spectral density
// divides by it (Bartlett 0.667); 1 for any other number.
double FftWindowEnbw(int window);

// re and im hold count bins of a transform; re receives (re² + im²) × 0.5, and with
// density that divided by df × the window's noise bandwidth (left out when that is not
// a positive number).
void ComputePowerSpectrum(int count, float* re, const float* im, int window, bool density,
                          double df);

// The circular cross-correlation of the N values of x and y, each less its mean, with lag
// 0 at out[N/2] and the negative lags below it; normalised, divided by
// N × sqrt(Σa² × Σb²), so that the autocorrelation at lag 0 is 1. A block without variance
// (a constant) gives 0 everywhere. False, out untouched, when N is not a power of two of
// at least 2.
bool ComputeAutocorrelation(const float* x, const float* y, float* out, int n, bool normalised);
