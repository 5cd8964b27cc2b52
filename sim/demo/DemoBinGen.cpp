// Writes "demo.bin", the replay file of the demonstration device's plug-in: 32 channels of
// distinct, recognisable signals, 48,000 frames long. Every periodic signal has a period
// that divides 48,000 frames, so the replay loops without a seam; at a sample interval of
// 1 ms a loop lasts 48 s and a period of 1,000 frames is 1 Hz. docs/demo.md lists the
// channels.
//
//   demo_bin_gen <output file>
//
// The file is written beside its final name and renamed into place, so a failed run never
// leaves half a file behind. Exit status 0, or 1 with the reason on standard error.
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "DemoBin.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kFrames = static_cast<int>(QZ_DEMO_FRAMES);
constexpr int kChannels = static_cast<int>(QZ_DEMO_CHANNELS);

// Noise that is the same on every machine: splitmix64 for the bits, Box-Muller for the
// normal distribution (the standard library's distributions differ between libraries).
class Noise {
public:
  explicit Noise(std::uint64_t seed) : state_(seed) {}
  double Uniform() {  // [0, 1)
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    return static_cast<double>(z >> 11) * (1.0 / 9007199254740992.0);
  }
  double Normal() {
    const double u1 = 1.0 - Uniform();  // (0, 1]
    const double u2 = Uniform();
    return std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * kPi * u2);
  }

private:
  std::uint64_t state_;
};

double Sine(int f, int period, double amplitude, double phase = 0.0) {
  return amplitude * std::sin(2.0 * kPi * (f % period) / period + phase);
}

// Position within a period, 0 <= p < 1.
double Phase(int f, int period) { return static_cast<double>(f % period) / period; }

double Square(int f, int period, double low, double high, double duty = 0.5) {
  return Phase(f, period) < duty ? high : low;
}

double Triangle(int f, int period, double amplitude) {
  const double p = Phase(f, period);
  return amplitude * (p < 0.5 ? 4.0 * p - 1.0 : 3.0 - 4.0 * p);
}

// A square wave from 0 to high through an RC low-pass with time constant tau (frames), in
// its settled state: it starts the period where the settled curve starts, so it loops.
std::vector<double> ChargeDischarge(int period, double high, double tau) {
  std::vector<double> out(static_cast<std::size_t>(period));
  const double a = std::exp(-1.0 / tau);
  double v = 0.0;
  for (int pass = 0; pass < 2; ++pass)
    for (int i = 0; i < period; ++i) {
      const double target = i < period / 2 ? high : 0.0;
      v = target + (v - target) * a;
      if (pass == 1) out[static_cast<std::size_t>(i)] = v;
    }
  return out;
}

std::int16_t Raw(double volts) {
  // 20 V over 65,536 steps; raw 0 is 0 V.
  const double raw = std::round(volts * 65536.0 / 20.0);
  if (!(raw > -32768.0)) return -32768;
  if (raw > 32767.0) return 32767;
  return static_cast<std::int16_t>(raw);
}

// The 32 signals in volts, frame by frame.
std::vector<std::vector<double>> Signals() {
  std::vector<std::vector<double>> s(kChannels, std::vector<double>(kFrames));
  Noise noise1(1), noise2(2), noise3(3);
  const std::vector<double> rc = ChargeDischarge(2000, 8.0, 100.0);
  for (int f = 0; f < kFrames; ++f) {
    auto at = [&](int c) -> double& {
      return s[static_cast<std::size_t>(c)][static_cast<std::size_t>(f)];
    };
    at(0) = Sine(f, 1000, 5.0);
    at(1) = Sine(f, 500, 8.0);
    at(2) = Sine(f, 250, 2.0);
    at(3) = Sine(f, 2000, 9.0);
    at(4) = Sine(f, 100, 1.0);
    at(5) = 2.0 + Sine(f, 4000, 3.0);
    at(6) = Sine(f, 1000, 5.0, kPi / 2.0);  // cosine
    at(7) = Sine(f, 50, 6.0);
    at(8) = -9.0 + 18.0 * Phase(f, 2000);  // ramp
    at(9) = Triangle(f, 3000, 7.0);
    at(10) = Square(f, 1000, -4.0, 4.0);
    at(11) = Square(f, 200, 0.0, 5.0);
    at(12) = Square(f, 500, 0.0, 8.0, 0.1);  // pulses
    at(13) = noise1.Normal();                // sigma 1 V
    at(14) = Sine(f, 1000, 4.0) + 0.3 * noise2.Normal();
    at(15) = 0.5 + Sine(f, kFrames, 3.0) + Sine(f, kFrames / 2, 1.0, 1.0);      // slow drift
    at(16) = (4.0 + Sine(f, 4000, 3.0)) * std::sin(2.0 * kPi * Phase(f, 100));  // AM
    at(17) = 5.0 * std::sin(2.0 * kPi * Phase(f, 200) +
                            3.0 * std::sin(2.0 * kPi * Phase(f, 6000)));  // PM
    at(18) = Sine(f, 1000, 3.0) + Sine(f, 300, 2.0);
    at(19) = -7.0 + 2.0 * static_cast<double>((f % 4000) / 500);  // staircase of 8 steps
    at(20) = 1.0;
    at(21) = -2.5;
    at(22) = 0.0;
    at(23) = std::fabs(Sine(f, 2000, 6.0));
    at(24) = Sine(f, kFrames, 9.5);       // one period per loop
    at(25) = 6.0 - 12.0 * Phase(f, 800);  // falling ramp
    at(26) = Sine(f, 40, 3.0);
    at(27) = rc[static_cast<std::size_t>(f % 2000)];
    at(28) = Sine(f, 1000, 10.0);  // full scale
    at(29) = Square(f, 96, -9.0, 9.0);
    at(30) = -5.0 + 10.0 * noise3.Uniform();
    {
      const int t = f % 2000;  // a decaying burst every 2,000 frames
      at(31) = 8.0 * std::exp(-t / 300.0) * std::sin(2.0 * kPi * Phase(t, 50));
    }
  }
  return s;
}

bool WriteAll(const std::string& path, const std::vector<unsigned char>& bytes, std::string& why) {
  const std::string temp = path + ".part";
  std::FILE* file = std::fopen(temp.c_str(), "wb");
  if (!file) {
    why = temp + ": " + std::strerror(errno);
    return false;
  }
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  const bool closed = std::fclose(file) == 0;
  if (!written || !closed) {
    why = temp + ": cannot be written";
    std::remove(temp.c_str());
    return false;
  }
  if (std::rename(temp.c_str(), path.c_str()) != 0) {
    why = path + ": " + std::strerror(errno);
    std::remove(temp.c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: demo_bin_gen <output file>\n");
    return 1;
  }
  const auto signals = Signals();
  std::vector<unsigned char> bytes(QZ_DEMO_HEADER_SIZE +
                                   static_cast<std::size_t>(kFrames) * kChannels * 2u);
  std::memcpy(bytes.data(), QZ_DEMO_SIGNATURE, 8);
  QzDemoPut32(bytes.data() + 8, QZ_DEMO_HEADER_SIZE);
  QzDemoPut32(bytes.data() + 12, QZ_DEMO_CHANNELS);
  QzDemoPut32(bytes.data() + 16, QZ_DEMO_FRAMES);
  unsigned char* p = bytes.data() + QZ_DEMO_HEADER_SIZE;
  for (int f = 0; f < kFrames; ++f)
    for (int c = 0; c < kChannels; ++c) {
      const auto w = static_cast<std::uint16_t>(
          Raw(signals[static_cast<std::size_t>(c)][static_cast<std::size_t>(f)]));
      *p++ = static_cast<unsigned char>(w & 0xFFu);
      *p++ = static_cast<unsigned char>(w >> 8);
    }
  std::string why;
  if (!WriteAll(argv[1], bytes, why)) {
    std::fprintf(stderr, "demo_bin_gen: %s\n", why.c_str());
    return 1;
  }
  return 0;
}
