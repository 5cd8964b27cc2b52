#include "Fft.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

namespace {

// The window shapes use these multiples of pi over N (the periodic form).
constexpr double kTwoPi = 6.28318530717958;
constexpr double kFourPi = 12.56637061435916;
constexpr double kSixPi = 18.84955592153874;
constexpr double kEightPi = 25.13274122871832;
constexpr double kPi = 3.1415926535;

double WindowValue(int32_t window, int32_t i, int32_t n) {
  const double x = static_cast<double>(i) / n;
  switch (window) {
    case kFftWindowRectangle: return 1.0;
    case kFftWindowBartlett: {
      // A single point has no triangle; its weight is the peak.
      const int32_t half = n / 2;
      if (half == 0) return 1.0;
      return i < half ? static_cast<double>(i) / half : static_cast<double>(n - i) / half;
    }
    case kFftWindowHann: return 0.5 - 0.5 * std::cos(kTwoPi * x);
    case kFftWindowHamming: return 0.54 - 0.46 * std::cos(kTwoPi * x);
    case kFftWindowBlackman:
      return 0.42659071 - 0.2482803 * std::cos(kTwoPi * x) + 0.03842433 * std::cos(kFourPi * x);
    case kFftWindowFlatTop:
      return 0.21557895 - 0.41663158 * std::cos(kTwoPi * x) + 0.277263158 * std::cos(kFourPi * x) -
             0.083578947 * std::cos(kSixPi * x) + 0.006947358 * std::cos(kEightPi * x);
    case kFftWindowLowSidelobe:
      return 0.323215218 - 0.471492057 * std::cos(kTwoPi * x) + 0.17553428 * std::cos(kFourPi * x) -
             0.028497078 * std::cos(kSixPi * x) + 0.001261367 * std::cos(kEightPi * x);
  }
  return 1.0;
}

double AmplitudeFactor(int32_t window, int32_t n) {
  static const double kFactor[kFftWindowCount] = {
      2.0, 4.0, 4.0, 3.7, 4.69252, 2.0 * 4.638672, 2.0 * 3.093914};
  return kFactor[window] / n;
}

// What one transform size needs, computed once: the bit-reversal table and, per span h,
// the h twiddles e^(-i pi j / h) one after another (span h starts at h - 1), so that the
// butterfly loops read them in order.
//
// The reordering works on tiles: with N = 16 x M x 16, index (hi, mid, lo) goes to
// (rev lo, rev mid, rev hi), so that 16 x 16 values are read and written as runs of 16.
// Sizes below 256 use the partner of every index instead.
struct FftTables {
  int32_t n = 0;
  std::vector<uint32_t> reversed;      // N < 256: partner of every index; else of every mid
  std::vector<uint32_t> reversedHalf;  // the same for N / 2 (the real-input path)
  std::vector<float> wr, wi;
};

struct WindowTable {
  int32_t n = 0;
  int32_t window = 0;
  std::vector<float> w;
};

// The usual incremental bit reversal of 0 .. n - 1: the partner advances by halving n
// until it fits.
std::vector<uint32_t> BitReversal(int32_t n) {
  std::vector<uint32_t> partner(static_cast<size_t>(n));
  int32_t j = 0;
  for (int32_t i = 1; i < n; ++i) {
    int32_t m = n >> 1;
    while (m >= 1 && j >= m) {
      j -= m;
      m >>= 1;
    }
    j += m;
    partner[static_cast<size_t>(i)] = static_cast<uint32_t>(j);
  }
  return partner;
}

constexpr int32_t kTile = 16;
constexpr uint8_t kReverse4[kTile] = {0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15};

std::shared_ptr<const FftTables> MakeFftTables(int32_t n) {
  auto t = std::make_shared<FftTables>();
  t->n = n;
  t->reversed = BitReversal(n >= kTile * kTile ? n / (kTile * kTile) : n);
  const int32_t half = n / 2;
  t->reversedHalf = BitReversal(half >= kTile * kTile ? half / (kTile * kTile) : half);
  t->wr.resize(n > 1 ? n - 1 : 0);
  t->wi.resize(t->wr.size());
  for (int32_t h = 1; h < n; h *= 2) {
    for (int32_t k = 0; k < h; ++k) {
      const double theta = -k * kPi / h;
      t->wr[h - 1 + k] = static_cast<float>(std::cos(theta));
      t->wi[h - 1 + k] = static_cast<float>(std::sin(theta));
    }
  }
  return t;
}

std::shared_ptr<const WindowTable> MakeWindowTable(int32_t n, int32_t window) {
  auto t = std::make_shared<WindowTable>();
  t->n = n;
  t->window = window;
  t->w.resize(n);
  for (int32_t i = 0; i < n; ++i) t->w[i] = static_cast<float>(WindowValue(window, i, n));
  return t;
}

// The display transforms the same few sizes over and over; the tables of the most recent
// ones are kept. Shared pointers let a caller on another thread finish with a table that
// has just been pushed out.
std::mutex g_cacheLock;
std::vector<std::shared_ptr<const FftTables>> g_fftCache;
std::vector<std::shared_ptr<const WindowTable>> g_windowCache;
constexpr size_t kCacheEntries = 8;

template <class T, class Match, class Make>
std::shared_ptr<const T> Lookup(std::vector<std::shared_ptr<const T>>& cache, Match match,
                                Make make) {
  {
    std::lock_guard<std::mutex> lock(g_cacheLock);
    for (size_t i = 0; i < cache.size(); ++i) {
      if (match(*cache[i])) {
        auto hit = cache[i];
        if (i != 0) {
          cache.erase(cache.begin() + static_cast<std::ptrdiff_t>(i));
          cache.insert(cache.begin(), hit);
        }
        return hit;
      }
    }
  }
  auto made = make();  // outside the lock: large tables take a while
  std::lock_guard<std::mutex> lock(g_cacheLock);
  cache.insert(cache.begin(), made);
  if (cache.size() > kCacheEntries) cache.pop_back();
  return made;
}

// The kernels are written once as bodies that are always inlined, and compiled twice on
// x86-64: for the baseline and for AVX2 with FMA. The choice is made at the first call
// (an ifunc resolver would run before the sanitizers' runtimes are up).
#define QZ_FFT_BODY static inline __attribute__((always_inline))

typedef float v8sf __attribute__((vector_size(32)));

// Unaligned moves; macros, since a function passing 32-byte vectors by value would change
// its calling convention between the two clones.
#define QZ_LOAD8(v, p) std::memcpy(&(v), (p), sizeof(v8sf))
#define QZ_STORE8(p, v) std::memcpy((p), &(v), sizeof(v8sf))

// Window (with the amplitude factor folded in: the transform is linear) on both arrays.
QZ_FFT_BODY
void MultiplyWindowBody(float* __restrict re, float* __restrict im, const float* __restrict w,
                        int32_t n, float factor) {
  int32_t i = 0;
  const v8sf f = {factor, factor, factor, factor, factor, factor, factor, factor};
  for (; i + 8 <= n; i += 8) {
    v8sf wv, r, m;
    QZ_LOAD8(wv, w + i);
    QZ_LOAD8(r, re + i);
    QZ_LOAD8(m, im + i);
    wv *= f;
    r *= wv;
    m *= wv;
    QZ_STORE8(re + i, r);
    QZ_STORE8(im + i, m);
  }
  for (; i < n; ++i) {
    const float wv = w[i] * factor;
    re[i] *= wv;
    im[i] *= wv;
  }
}

// Decimation in time: the samples in bit-reversed order into the work arrays, then the
// spans h = 1, 2, 4, ... < N; the last pass writes back into re and im.
void Reorder(const float* re, const float* im, float* xr, float* xi, int32_t n,
             const uint32_t* partner) {
  for (int32_t i = 0; i < n; ++i) {
    xr[i] = re[partner[i]];
    xi[i] = im[partner[i]];
  }
}

// Lanes of two vectors by their index in both (__builtin_shufflevector: GCC and clang).
#define QZ_LO(a, b) __builtin_shufflevector(a, b, 0, 8, 1, 9, 4, 12, 5, 13)
#define QZ_HI(a, b) __builtin_shufflevector(a, b, 2, 10, 3, 11, 6, 14, 7, 15)
#define QZ_EVEN(a, b) __builtin_shufflevector(a, b, 0, 1, 8, 9, 4, 5, 12, 13)
#define QZ_ODD(a, b) __builtin_shufflevector(a, b, 2, 3, 10, 11, 6, 7, 14, 15)
#define QZ_FRONT(a, b) __builtin_shufflevector(a, b, 0, 1, 2, 3, 8, 9, 10, 11)
#define QZ_BACK(a, b) __builtin_shufflevector(a, b, 4, 5, 6, 7, 12, 13, 14, 15)

// Block (c, l) of a tile, transposed: destination row l + j, columns c .. c + 7, receives
// tile[c .. c + 7][l + j].
QZ_FFT_BODY
void Transpose8(const float (*tile)[kTile], int32_t c, int32_t l, float* const* rows) {
  v8sf r0, r1, r2, r3, r4, r5, r6, r7;
  QZ_LOAD8(r0, tile[c + 0] + l);
  QZ_LOAD8(r1, tile[c + 1] + l);
  QZ_LOAD8(r2, tile[c + 2] + l);
  QZ_LOAD8(r3, tile[c + 3] + l);
  QZ_LOAD8(r4, tile[c + 4] + l);
  QZ_LOAD8(r5, tile[c + 5] + l);
  QZ_LOAD8(r6, tile[c + 6] + l);
  QZ_LOAD8(r7, tile[c + 7] + l);
  const v8sf t0 = QZ_LO(r0, r1), t1 = QZ_HI(r0, r1);
  const v8sf t2 = QZ_LO(r2, r3), t3 = QZ_HI(r2, r3);
  const v8sf t4 = QZ_LO(r4, r5), t5 = QZ_HI(r4, r5);
  const v8sf t6 = QZ_LO(r6, r7), t7 = QZ_HI(r6, r7);
  const v8sf u0 = QZ_EVEN(t0, t2), u1 = QZ_ODD(t0, t2);
  const v8sf u2 = QZ_EVEN(t1, t3), u3 = QZ_ODD(t1, t3);
  const v8sf u4 = QZ_EVEN(t4, t6), u5 = QZ_ODD(t4, t6);
  const v8sf u6 = QZ_EVEN(t5, t7), u7 = QZ_ODD(t5, t7);
  const v8sf o0 = QZ_FRONT(u0, u4), o4 = QZ_BACK(u0, u4);
  const v8sf o1 = QZ_FRONT(u1, u5), o5 = QZ_BACK(u1, u5);
  const v8sf o2 = QZ_FRONT(u2, u6), o6 = QZ_BACK(u2, u6);
  const v8sf o3 = QZ_FRONT(u3, u7), o7 = QZ_BACK(u3, u7);
  QZ_STORE8(rows[l + 0] + c, o0);
  QZ_STORE8(rows[l + 1] + c, o1);
  QZ_STORE8(rows[l + 2] + c, o2);
  QZ_STORE8(rows[l + 3] + c, o3);
  QZ_STORE8(rows[l + 4] + c, o4);
  QZ_STORE8(rows[l + 5] + c, o5);
  QZ_STORE8(rows[l + 6] + c, o6);
  QZ_STORE8(rows[l + 7] + c, o7);
}

// N >= 256: the reordering by tiles, with spans 1 to 8 done on the tile. A tile holds, per
// destination column, the 16 values that go to the 16 destination rows; the spans combine
// columns, so every butterfly works on all 16 rows at once.
QZ_FFT_BODY
void ReorderWithFirstSpansBody(const float* re, const float* im, float* xr, float* xi, int32_t n,
                               const uint32_t* partner, const float* __restrict wr,
                               const float* __restrict wi) {
  const int32_t mids = n / (kTile * kTile);
  const int32_t stride = n / kTile;
  alignas(32) float tr[kTile][kTile];
  alignas(32) float ti[kTile][kTile];
  for (int32_t mid = 0; mid < mids; ++mid) {
    for (int32_t hi = 0; hi < kTile; ++hi) {
      std::memcpy(tr[kReverse4[hi]], re + hi * stride + mid * kTile, sizeof tr[0]);
      std::memcpy(ti[kReverse4[hi]], im + hi * stride + mid * kTile, sizeof ti[0]);
    }
    for (int32_t h = 1; h < kTile; h *= 2) {
      for (int32_t g = 0; g < kTile; g += 2 * h) {
        for (int32_t j = 0; j < h; ++j) {
          const float c = wr[h - 1 + j], d = wi[h - 1 + j];
          const v8sf cr = {c, c, c, c, c, c, c, c}, ci = {d, d, d, d, d, d, d, d};
          for (int32_t half = 0; half < kTile; half += 8) {
            float* pa = tr[g + j] + half;
            float* qa = ti[g + j] + half;
            float* pb = tr[g + j + h] + half;
            float* qb = ti[g + j + h] + half;
            v8sf ar, ai, br, bi;
            QZ_LOAD8(ar, pa);
            QZ_LOAD8(ai, qa);
            QZ_LOAD8(br, pb);
            QZ_LOAD8(bi, qb);
            const v8sf xr8 = cr * br - ci * bi, xi8 = cr * bi + ci * br;
            const v8sf a1r = ar + xr8, a1i = ai + xi8, b1r = ar - xr8, b1i = ai - xi8;
            QZ_STORE8(pa, a1r);
            QZ_STORE8(qa, a1i);
            QZ_STORE8(pb, b1r);
            QZ_STORE8(qb, b1i);
          }
        }
      }
    }
    const int32_t to = static_cast<int32_t>(partner[mid]) * kTile;
    float* rowR[kTile];
    float* rowI[kTile];
    for (int32_t lo = 0; lo < kTile; ++lo) {
      rowR[lo] = xr + kReverse4[lo] * stride + to;
      rowI[lo] = xi + kReverse4[lo] * stride + to;
    }
    for (int32_t c = 0; c < kTile; c += 8) {
      for (int32_t l = 0; l < kTile; l += 8) {
        Transpose8(tr, c, l, rowR);
        Transpose8(ti, c, l, rowI);
      }
    }
  }
}

// Spans 1, 2 and 4 over each group of eight.
void FirstSpans(float* xr, float* xi, int32_t n) {
  const float c = 0.70710678118654752f;  // cos pi/4
  for (int32_t g = 0; g < n; g += 8) {
    float* r = xr + g;
    float* m = xi + g;
    // span 1
    for (int32_t a = 0; a < 8; a += 2) {
      const float br = r[a + 1], bi = m[a + 1];
      r[a + 1] = r[a] - br;
      m[a + 1] = m[a] - bi;
      r[a] += br;
      m[a] += bi;
    }
    // span 2: twiddles 1, -i
    for (int32_t a = 0; a < 8; a += 4) {
      float br = r[a + 2], bi = m[a + 2];
      r[a + 2] = r[a] - br;
      m[a + 2] = m[a] - bi;
      r[a] += br;
      m[a] += bi;
      br = m[a + 3];
      bi = -r[a + 3];
      r[a + 3] = r[a + 1] - br;
      m[a + 3] = m[a + 1] - bi;
      r[a + 1] += br;
      m[a + 1] += bi;
    }
    // span 4: twiddles 1, (1 - i) / sqrt 2, -i, -(1 + i) / sqrt 2
    const float tr[4] = {r[4], c * (r[5] + m[5]), m[6], c * (m[7] - r[7])};
    const float ti[4] = {m[4], c * (m[5] - r[5]), -r[6], -c * (r[7] + m[7])};
    for (int32_t j = 0; j < 4; ++j) {
      r[j + 4] = r[j] - tr[j];
      m[j + 4] = m[j] - ti[j];
      r[j] += tr[j];
      m[j] += ti[j];
    }
  }
}

// One span h >= 8 on its own (radix 2), from x into y (the same arrays or the output).
QZ_FFT_BODY
void SpanBody(const float* xr, const float* xi, float* yr, float* yi, int32_t n, int32_t h,
              const float* __restrict wr, const float* __restrict wi) {
  for (int32_t g = 0; g < n; g += 2 * h) {
    for (int32_t j = 0; j < h; j += 8) {
      v8sf ar, ai, br, bi, cr, ci;
      QZ_LOAD8(ar, xr + g + j);
      QZ_LOAD8(ai, xi + g + j);
      QZ_LOAD8(br, xr + g + h + j);
      QZ_LOAD8(bi, xi + g + h + j);
      QZ_LOAD8(cr, wr + j);
      QZ_LOAD8(ci, wi + j);
      const v8sf tr = cr * br - ci * bi, ti = cr * bi + ci * br;
      const v8sf a1r = ar + tr, a1i = ai + ti, b1r = ar - tr, b1i = ai - ti;
      QZ_STORE8(yr + g + j, a1r);
      QZ_STORE8(yi + g + j, a1i);
      QZ_STORE8(yr + g + h + j, b1r);
      QZ_STORE8(yi + g + h + j, b1i);
    }
  }
}

// Spans h and 2h (h >= 8) in one pass, from x into y: the four values of each butterfly
// pair stay in registers. The twiddle of the second pair of span 2h is that of the first
// times -i.
QZ_FFT_BODY
void SpanPairBody(const float* xr, const float* xi, float* yr, float* yi, int32_t n, int32_t h,
                  const float* __restrict w1r, const float* __restrict w1i,
                  const float* __restrict w2r, const float* __restrict w2i) {
  for (int32_t g = 0; g < n; g += 4 * h) {
    for (int32_t j = 0; j < h; j += 8) {
      const int32_t k = g + j;
      v8sf ar, ai, br, bi, cr, ci, dr, di, ur, ui, vr, vi;
      QZ_LOAD8(ar, xr + k);
      QZ_LOAD8(ai, xi + k);
      QZ_LOAD8(br, xr + k + h);
      QZ_LOAD8(bi, xi + k + h);
      QZ_LOAD8(cr, xr + k + 2 * h);
      QZ_LOAD8(ci, xi + k + 2 * h);
      QZ_LOAD8(dr, xr + k + 3 * h);
      QZ_LOAD8(di, xi + k + 3 * h);
      QZ_LOAD8(ur, w1r + j);
      QZ_LOAD8(ui, w1i + j);
      QZ_LOAD8(vr, w2r + j);
      QZ_LOAD8(vi, w2i + j);
      // span h: (a, b) and (c, d) with twiddle u
      v8sf tr = ur * br - ui * bi, ti = ur * bi + ui * br;
      const v8sf a1r = ar + tr, a1i = ai + ti, b1r = ar - tr, b1i = ai - ti;
      tr = ur * dr - ui * di;
      ti = ur * di + ui * dr;
      const v8sf c1r = cr + tr, c1i = ci + ti, d1r = cr - tr, d1i = ci - ti;
      // span 2h: (a, c) with twiddle v, (b, d) with twiddle -i v
      tr = vr * c1r - vi * c1i;
      ti = vr * c1i + vi * c1r;
      const v8sf a2r = a1r + tr, a2i = a1i + ti, c2r = a1r - tr, c2i = a1i - ti;
      // (-i v) d = (vi dr + vr di) + i (vi di - vr dr)
      tr = vi * d1r + vr * d1i;
      ti = vi * d1i - vr * d1r;
      const v8sf b2r = b1r + tr, b2i = b1i + ti, d2r = b1r - tr, d2i = b1i - ti;
      QZ_STORE8(yr + k, a2r);
      QZ_STORE8(yi + k, a2i);
      QZ_STORE8(yr + k + h, b2r);
      QZ_STORE8(yi + k + h, b2i);
      QZ_STORE8(yr + k + 2 * h, c2r);
      QZ_STORE8(yi + k + 2 * h, c2i);
      QZ_STORE8(yr + k + 3 * h, d2r);
      QZ_STORE8(yi + k + 3 * h, d2i);
    }
  }
}

// Real input: the even samples into zr, the odd ones into zi (a complex sequence of N / 2
// points), each times the window and the amplitude factor (w null: the factor alone).
QZ_FFT_BODY
void SplitWindowedBody(const float* __restrict re, const float* __restrict w, int32_t n,
                       float factor, float* __restrict zr, float* __restrict zi) {
  int32_t i = 0;
  const v8sf f = {factor, factor, factor, factor, factor, factor, factor, factor};
  for (; i + 16 <= n; i += 16) {
    v8sf a, b;
    QZ_LOAD8(a, re + i);
    QZ_LOAD8(b, re + i + 8);
    if (w) {
      v8sf wa, wb;
      QZ_LOAD8(wa, w + i);
      QZ_LOAD8(wb, w + i + 8);
      a *= wa;
      b *= wb;
    }
    a *= f;
    b *= f;
    const v8sf even = __builtin_shufflevector(a, b, 0, 2, 4, 6, 8, 10, 12, 14);
    const v8sf odd = __builtin_shufflevector(a, b, 1, 3, 5, 7, 9, 11, 13, 15);
    QZ_STORE8(zr + i / 2, even);
    QZ_STORE8(zi + i / 2, odd);
  }
  for (; i < n; i += 2) {
    zr[i / 2] = re[i] * (w ? w[i] : 1.0f) * factor;
    zi[i / 2] = re[i + 1] * (w ? w[i + 1] : 1.0f) * factor;
  }
}

// The split step: from Z = FFT of the M = N / 2 pairs, the N bins of the real sequence.
// With A = Z[k] and B = conj Z[M - k], the even samples give E = (A + B) / 2 and the odd
// ones O = (A - B) / 2i, and X[k] = E + W^k O with W = e^(-2 pi i / N), whose powers are
// the twiddles of span M; X[N - k] is the conjugate of X[k].
QZ_FFT_BODY
void SplitStepBody(const float* __restrict zr, const float* __restrict zi, float* __restrict re,
                   float* __restrict im, int32_t n, const float* __restrict wr,
                   const float* __restrict wi) {
  const int32_t m = n / 2;
  re[0] = zr[0] + zi[0];
  im[0] = 0.0f;
  re[m] = zr[0] - zi[0];
  im[m] = 0.0f;
  int32_t k = 1;
  const v8sf half = {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f};
  for (; k + 8 <= m; k += 8) {
    v8sf ar, ai, br, bi, cr, ci;
    QZ_LOAD8(ar, zr + k);
    QZ_LOAD8(ai, zi + k);
    QZ_LOAD8(br, zr + m - k - 7);
    QZ_LOAD8(bi, zi + m - k - 7);
    br = __builtin_shufflevector(br, br, 7, 6, 5, 4, 3, 2, 1, 0);
    bi = -__builtin_shufflevector(bi, bi, 7, 6, 5, 4, 3, 2, 1, 0);
    QZ_LOAD8(cr, wr + k);
    QZ_LOAD8(ci, wi + k);
    const v8sf er = (ar + br) * half, ei = (ai + bi) * half;
    const v8sf orr = (ai - bi) * half, oi = (br - ar) * half;
    const v8sf xr = er + (cr * orr - ci * oi);
    const v8sf xi = ei + (cr * oi + ci * orr);
    QZ_STORE8(re + k, xr);
    QZ_STORE8(im + k, xi);
    const v8sf mr = __builtin_shufflevector(xr, xr, 7, 6, 5, 4, 3, 2, 1, 0);
    const v8sf mi = -__builtin_shufflevector(xi, xi, 7, 6, 5, 4, 3, 2, 1, 0);
    QZ_STORE8(re + n - k - 7, mr);
    QZ_STORE8(im + n - k - 7, mi);
  }
  for (; k < m; ++k) {
    const float ar = zr[k], ai = zi[k], br = zr[m - k], bi = -zi[m - k];
    const float er = 0.5f * (ar + br), ei = 0.5f * (ai + bi);
    const float orr = 0.5f * (ai - bi), oi = 0.5f * (br - ar);
    const float xr = er + (wr[k] * orr - wi[k] * oi);
    const float xi = ei + (wr[k] * oi + wi[k] * orr);
    re[k] = xr;
    im[k] = xi;
    re[n - k] = xr;
    im[n - k] = -xi;
  }
}

struct FftKernels {
  void (*multiplyWindow)(float*, float*, const float*, int32_t, float);
  void (*reorderWithFirstSpans)(const float*, const float*, float*, float*, int32_t,
                                const uint32_t*, const float*, const float*);
  void (*span)(const float*, const float*, float*, float*, int32_t, int32_t, const float*,
               const float*);
  void (*spanPair)(const float*, const float*, float*, float*, int32_t, int32_t, const float*,
                   const float*, const float*, const float*);
  void (*splitWindowed)(const float*, const float*, int32_t, float, float*, float*);
  void (*splitStep)(const float*, const float*, float*, float*, int32_t, const float*,
                    const float*);
};

#define QZ_FFT_KERNELS(name, target)                                                             \
  target void name##MultiplyWindow(float* re, float* im, const float* w, int32_t n,              \
                                   float factor) {                                               \
    MultiplyWindowBody(re, im, w, n, factor);                                                    \
  }                                                                                              \
  target void name##Reorder(const float* re, const float* im, float* xr, float* xi, int32_t n,   \
                            const uint32_t* partner, const float* wr, const float* wi) {         \
    ReorderWithFirstSpansBody(re, im, xr, xi, n, partner, wr, wi);                               \
  }                                                                                              \
  target void name##Span(const float* xr, const float* xi, float* yr, float* yi, int32_t n,      \
                         int32_t h, const float* wr, const float* wi) {                          \
    SpanBody(xr, xi, yr, yi, n, h, wr, wi);                                                      \
  }                                                                                              \
  target void name##SpanPair(const float* xr, const float* xi, float* yr, float* yi, int32_t n,  \
                             int32_t h, const float* w1r, const float* w1i, const float* w2r,    \
                             const float* w2i) {                                                 \
    SpanPairBody(xr, xi, yr, yi, n, h, w1r, w1i, w2r, w2i);                                      \
  }                                                                                              \
  target void name##SplitWindowed(const float* re, const float* w, int32_t n, float factor,      \
                                  float* zr, float* zi) {                                        \
    SplitWindowedBody(re, w, n, factor, zr, zi);                                                 \
  }                                                                                              \
  target void name##SplitStep(const float* zr, const float* zi, float* re, float* im, int32_t n, \
                              const float* wr, const float* wi) {                                \
    SplitStepBody(zr, zi, re, im, n, wr, wi);                                                    \
  }                                                                                              \
  const FftKernels name##Kernels = {name##MultiplyWindow, name##Reorder,       name##Span,       \
                                    name##SpanPair,       name##SplitWindowed, name##SplitStep};

QZ_FFT_KERNELS(Baseline, )
#if defined(__x86_64__)
QZ_FFT_KERNELS(Avx2, __attribute__((target("avx2,fma"))))
#endif

const FftKernels& Kernels() {
#if defined(__x86_64__)
  static const FftKernels& chosen = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")
                                        ? Avx2Kernels
                                        : BaselineKernels;
  return chosen;
#else
  return BaselineKernels;
#endif
}

// The complex transform of n points (n <= the tables' size; partner: the reordering of n).
void Transform(float* re, float* im, int32_t n, const FftTables& t, const uint32_t* partner,
               float* work) {
  if (n == 2) {
    const float ar = re[0], ai = im[0];
    re[0] = ar + re[1];
    im[0] = ai + im[1];
    re[1] = ar - re[1];
    im[1] = ai - im[1];
    return;
  }
  float* xr = work;
  float* xi = xr + n;
  int32_t h = 8;  // the first span still to run
  if (n >= kTile * kTile) {
    Kernels().reorderWithFirstSpans(re, im, xr, xi, n, partner, t.wr.data(), t.wi.data());
    h = kTile;
  } else {
    Reorder(re, im, xr, xi, n, partner);
  }
  if (n == 4) {
    // spans 1 and 2
    const float r0 = xr[0] + xr[1], i0 = xi[0] + xi[1], r1 = xr[0] - xr[1], i1 = xi[0] - xi[1];
    const float r2 = xr[2] + xr[3], i2 = xi[2] + xi[3], r3 = xr[2] - xr[3], i3 = xi[2] - xi[3];
    re[0] = r0 + r2;
    im[0] = i0 + i2;
    re[2] = r0 - r2;
    im[2] = i0 - i2;
    re[1] = r1 + i3;
    im[1] = i1 - r3;
    re[3] = r1 - i3;
    im[3] = i1 + r3;
    return;
  }
  if (h == 8) FirstSpans(xr, xi, n);
  if (n == 8) {
    std::memcpy(re, xr, sizeof(float) * 8);
    std::memcpy(im, xi, sizeof(float) * 8);
    return;
  }
  // The remaining spans in pairs; an odd one runs alone first. The last pass writes the
  // output.
  int spans = 0;
  for (int32_t s = h; s < n; s *= 2) ++spans;
  if (spans % 2 != 0) {
    const bool last = h * 2 >= n;
    Kernels().span(xr, xi, last ? re : xr, last ? im : xi, n, h, t.wr.data() + h - 1,
                   t.wi.data() + h - 1);
    h *= 2;
  }
  for (; h < n; h *= 4) {
    const bool last = h * 4 >= n;
    Kernels().spanPair(xr, xi, last ? re : xr, last ? im : xi, n, h, t.wr.data() + h - 1,
                       t.wi.data() + h - 1, t.wr.data() + 2 * h - 1, t.wi.data() + 2 * h - 1);
  }
}

bool IsPowerOfTwo(int32_t n) { return n >= 1 && (n & (n - 1)) == 0; }

// True when every imaginary part is zero (either sign): the input is real.
bool IsReal(const float* im, int32_t n) {
  uint32_t bits = 0;
  for (int32_t i = 0; i < n; ++i) {
    uint32_t u;
    std::memcpy(&u, im + i, sizeof u);
    bits |= u << 1;
  }
  return bits == 0;
}

// The real-input smallest size: below it the complex transform is as quick.
constexpr int32_t kRealPathFrom = 16;

}  // namespace

bool ApplyWindowAndFFT(float* re, float* im, int32_t n, int32_t window, bool scale) {
  if (re == nullptr || im == nullptr || !IsPowerOfTwo(n) || window < 0 ||
      window >= kFftWindowCount) {
    return false;
  }
  // Everything that allocates comes first: without memory nothing is touched.
  std::shared_ptr<const WindowTable> w;
  std::shared_ptr<const FftTables> t;
  // Work arrays per thread, kept between calls: the display transforms the same sizes
  // every update.
  thread_local std::vector<float> work;
  try {
    if (window != kFftWindowRectangle) {
      w = Lookup(
          g_windowCache, [&](const WindowTable& e) { return e.n == n && e.window == window; },
          [&] { return MakeWindowTable(n, window); });
    }
    if (n > 1) {
      t = Lookup(
          g_fftCache, [&](const FftTables& e) { return e.n == n; },
          [&] { return MakeFftTables(n); });
      if (work.size() < 2 * static_cast<size_t>(n)) work.assign(2 * static_cast<size_t>(n), 0.0f);
    }
  } catch (const std::bad_alloc&) {
    return false;
  }

  const float factor = scale ? static_cast<float>(AmplitudeFactor(window, n)) : 1.0f;
  if (t && n >= kRealPathFrom && IsReal(im, n)) {
    // A real sequence of N points is a complex one of N / 2 (even samples real, odd ones
    // imaginary): half the transform, then the split step gives every bin.
    const int32_t m = n / 2;
    float* zr = work.data();
    float* zi = zr + m;
    Kernels().splitWindowed(re, w ? w->w.data() : nullptr, n, factor, zr, zi);
    Transform(zr, zi, m, *t, t->reversedHalf.data(), zi + m);
    Kernels().splitStep(zr, zi, re, im, n, t->wr.data() + m - 1, t->wi.data() + m - 1);
    return true;
  }
  if (w) {
    Kernels().multiplyWindow(re, im, w->w.data(), n, factor);
  } else if (scale) {
    for (int32_t i = 0; i < n; ++i) {
      re[i] *= factor;
      im[i] *= factor;
    }
  }
  if (t) Transform(re, im, n, *t, t->reversed.data(), work.data());
  return true;
}

void ConvertToDecibel(float* values, int32_t count, int32_t kind, double reference) {
  if (values == nullptr || count <= 0) return;
  if (reference == 0.0) {
    double largest = -1e37;
    for (int32_t i = 0; i < count; ++i) {
      if (values[i] > largest) largest = values[i];
    }
    reference = largest;
  }
  if (kind == 0) return;
  const double factor = kind == 1 ? 10.0 : kind == 2 ? 20.0 : 1.0;
  for (int32_t i = 0; i < count; ++i) {
    if (values[i] == 0.0f) continue;
    // A negative ratio (negative values, or a largest value below zero as reference) is
    // taken by its magnitude; one without a finite logarithm stays 0 like a zero value.
    const double ratio = std::fabs(values[i] / reference);
    values[i] =
        ratio > 0.0 && std::isfinite(ratio) ? static_cast<float>(factor * std::log10(ratio)) : 0.0f;
  }
}

void ComputeSpectrumPhase(const float* re, const float* im, float* phase, int32_t count) {
  for (int32_t k = 0; k < count; ++k) phase[k] = std::atan2(im[k], re[k]);
}
