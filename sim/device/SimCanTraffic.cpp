/*
 * Turns a scenario into periodic senders and computes their frames on demand, so no frame is
 * stored between calls. Build must run first: it lays module channels and message fields out as
 * signal parts and indexes the senders by identifier. Frames, Latest and PeriodOf then derive
 * sending times from whole multiples of each period, and Data evaluates the parts at a tick.
 * Reading and writing of signals share one bit mapping, so a value written with a given layout is
 * found again with the same layout.
 */
#include "SimCanTraffic.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <tuple>

#include "SimLogLine.h"

namespace qzsim {

namespace {

// The byte and bit of bit j (0 = least significant) of a signal; false outside the data.
bool BitPlace(int bytes, int startBit, int j, bool motorola, int& byte, int& bit) {
  // For a word starting at bit 8, j = 0 gives q = 15 (byte 1, bit 0), j = 8 gives q = 7 (byte 0,
  // bit 0) and j = 15 gives q = 0 (byte 0, bit 7).
  if (motorola) {
    // Numbered from the first byte's most significant bit, the value's bits run
    // backwards from its least significant one.
    const int q = (startBit / 8) * 8 + 7 - startBit % 8 - j;
    // The signal would run on before the first byte.
    if (q < 0) return false;
    byte = q / 8;
    bit = 7 - q % 8;
  } else {
    const int p = startBit + j;
    byte = p / 8;
    bit = p % 8;
  }
  return byte < bytes;
}

int Clamp(long long v, int lo, int hi) {
  return static_cast<int>(std::max<long long>(lo, std::min<long long>(hi, v)));
}

// The result 0 also marks a type code that sends nothing; Build skips such a module even if it
// names its channels.
int DefaultChannels(long long code) {
  switch (code) {
    case 10:
    case 13: return 8;
    case 11: return 4;
    case 1:
    case 2:
    case 5: return 14;
    default: return 0;
  }
}

// The rate word as milliseconds: the module server's reading of it (docs/sim.md, D3uziz).
void Periods(long long code, int channels, const std::string& rate, double& fast, double& slow) {
  double r = 0.0;
  // A missing word counts as 100, an unreadable one as 0.
  if (!ParseReal(rate, r)) r = rate.empty() ? 100.0 : 0.0;
  // The factor applies to types 2 and 5: type 2 with 14 channels and rate 5 sends every 50 ms.
  const int k = channels == 1 ? 1 : channels == 2 ? 2 : channels == 14 ? 10 : 1;
  switch (code) {
    case 1: fast = r * 100.0; break;
    case 2: fast = r * k; break;
    case 5:
      if (channels <= 2) {
        fast = r * k;
      } else {
        // Here the rate word selects a period: 1 gives 50 ms for the voltages and, by the factor
        // below, 500 ms for the temperatures.
        const int c = static_cast<int>(r);
        fast = c == 0 ? 15.0 : c == 1 ? 50.0 : c == 4 ? 200.0 : 100.0;
      }
      break;
    default: fast = r; break;
  }
  if (!(fast > 0.0)) fast = 0.5;  // a rate "0" is half a millisecond
  slow = code == 5 && channels > 2 ? fast * 10.0 : fast;
}

// At least one tick, because Latest and Frames divide by the period. Half a millisecond becomes 50
// ticks.
std::int64_t Ticks(double ms) {
  return std::max<std::int64_t>(1, std::llround(ms * static_cast<double>(kCanTicksPerMs)));
}

// Channel<k>= "mode,range,bipolar": the range in 0.1 V, 100 when missing.
double ChannelRange(const CanBusModule& m, int k) {
  const std::string v = m.Get("Channel" + std::to_string(k));
  const std::size_t a = v.find_first_of(",;/ ");
  if (a == std::string::npos) return 100.0;
  const std::size_t b = v.find_first_of(",;/ ", a + 1);
  long long range = 0;
  if (!ParseInt(v.substr(a + 1, b == std::string::npos ? std::string::npos : b - a - 1), range) ||
      range <= 0)
    return 100.0;
  return static_cast<double>(range);
}

}  // namespace

std::uint64_t CanGetBits(const std::uint8_t* data, int bytes, int startBit, int length,
                         bool motorola) {
  std::uint64_t v = 0;
  for (int j = 0; j < length && j < 64; ++j) {
    int byte = 0, bit = 0;
    if (BitPlace(bytes, startBit, j, motorola, byte, bit) && (data[byte] >> bit) & 1u)
      v |= std::uint64_t{1} << j;
  }
  return v;
}

void CanPutBits(std::uint8_t* data, int bytes, int startBit, int length, bool motorola,
                std::uint64_t value) {
  for (int j = 0; j < length && j < 64; ++j) {
    int byte = 0, bit = 0;
    if (!BitPlace(bytes, startBit, j, motorola, byte, bit)) continue;
    // Changing one bit at a time leaves neighbouring signals in the same byte untouched.
    const std::uint8_t mask = static_cast<std::uint8_t>(1u << bit);
    if ((value >> j) & 1u)
      data[byte] = static_cast<std::uint8_t>(data[byte] | mask);
    else
      data[byte] = static_cast<std::uint8_t>(data[byte] & ~mask);
  }
}

std::int64_t CanSignalValue(const std::uint8_t* data, int bytes, int startBit, int length,
                            int format) {
  length = std::max(1, std::min(length, 64));
  const std::uint64_t raw = CanGetBits(data, bytes, startBit, length, CanFormatMotorola(format));
  if (CanFormatReal(format) && (length == 32 || length == 64)) {
    double v = 0.0;
    if (length == 32) {
      const std::uint32_t bits = static_cast<std::uint32_t>(raw);
      float f = 0.0f;
      std::memcpy(&f, &bits, sizeof f);
      v = f;
    } else {
      std::memcpy(&v, &raw, sizeof v);
    }
    // Infinity and NaN have no whole number to clamp to, so they read as 0.
    if (!std::isfinite(v)) return 0;
    return std::max(-2147483648.0, std::min(2147483647.0, std::nearbyint(v)));
  }
  // A real format of another length than 32 or 64 is read as a signed integer. The test for 64
  // keeps the shift within the word's width; 0xFFFF in 16 bits becomes -1.
  if ((CanFormatSigned(format) || CanFormatReal(format)) && length < 64 &&
      (raw >> (length - 1)) & 1u)
    return static_cast<std::int64_t>(raw | (~std::uint64_t{0} << length));
  return static_cast<std::int64_t>(raw);
}

void CanPutValue(std::uint8_t* data, int bytes, int startBit, int length, int format,
                 double value) {
  length = std::max(1, std::min(length, 64));
  const bool motorola = CanFormatMotorola(format);
  if (CanFormatReal(format) && (length == 32 || length == 64)) {
    std::uint64_t bits = 0;
    if (length == 32) {
      const float f = static_cast<float>(value);
      std::uint32_t b = 0;
      std::memcpy(&b, &f, sizeof b);
      bits = b;
    } else {
      std::memcpy(&bits, &value, sizeof bits);
    }
    CanPutBits(data, bytes, startBit, length, motorola, bits);
    return;
  }
  const bool isSigned = CanFormatSigned(format) || CanFormatReal(format);
  // A signed 16-bit signal holds -32768 to 32767, so 40000 is stored as 32767.
  const double lo = isSigned ? -std::ldexp(1.0, length - 1) : 0.0;
  // The largest doubles below 2^63 and 2^64 stay whole numbers of the casts below.
  const double hi = std::min(std::ldexp(1.0, isSigned ? length - 1 : length) - 1.0,
                             isSigned ? 9223372036854774784.0 : 18446744073709549568.0);
  // A value that is not finite is written as 0, not as a limit of the range.
  const double v = std::max(lo, std::min(hi, std::isfinite(value) ? std::nearbyint(value) : 0.0));
  // A negative double must pass through the signed type, as its direct conversion to unsigned is
  // undefined.
  const std::uint64_t bits = v < 0.0 ? static_cast<std::uint64_t>(static_cast<std::int64_t>(v))
                                     : static_cast<std::uint64_t>(v);
  CanPutBits(data, bytes, startBit, length, motorola, bits);
}

double CanSignalAt(const Signal& msSignal, std::int64_t tick) {
  Signal s = msSignal;
  // A period below 1 ms is raised to 1 ms before scaling, so the signal never has a period of zero
  // ticks.
  s.period = std::max<std::int64_t>(1, s.period) * kCanTicksPerMs;
  s.phase *= kCanTicksPerMs;
  return SignalValue(s, tick);
}

void CanTraffic::Build(const CanBusScenario& bus, const std::vector<int>& ports) {
  senders_.clear();
  byId_.clear();
  // Gives the plug-in's port number counted from 1; 0 means the scenario port is not among those
  // asked for.
  auto portOf = [&ports](int scenarioPort) {
    for (std::size_t i = 0; i < ports.size(); ++i)
      if (ports[i] == scenarioPort) return static_cast<int>(i) + 1;
    return 0;
  };
  for (const CanBusModule& m : bus.modules) {
    const int port = portOf(m.port);
    if (port == 0) continue;
    const long long code = m.Int("Type", 0);
    const int channels = Clamp(m.Int("Channels", DefaultChannels(code)), 0, 16);
    if (DefaultChannels(code) == 0 || channels == 0) continue;
    // For the full-size types, IDBase 100, DevNr 2 and IDStep 4 give 108 as the first identifier.
    long long base = m.Int("IDBase", 0);
    if (code == 1 || code == 2 || code == 5) base += m.Int("DevNr", 0) * m.Int("IDStep", 0);
    // Both choices are signed, since the words carry negative values too.
    const int format = m.Int("Format", 0) == 1 ? 3 : 1;
    double fast = 0.0, slow = 0.0;
    Periods(code, channels, m.Get("Rate"), fast, slow);
    const bool dualTemperatures = code == 5 && channels > 2;
    // Message index and word position of every channel.
    std::map<int, CanSender> messages;
    for (int r = 0; r < channels; ++r) {
      int message = r / 4, position = r % 4;
      double scale = 1.0;
      bool temperature = true;
      switch (code) {
        case 10:
        case 13: scale = m.Int("Resolution", 0) == 1 ? 1.0 : 10.0; break;
        case 1: scale = 1.0; break;
        case 11:
          message = 0;
          // A range of 100 is 10 V, so 5 V becomes 16384 digits.
          scale = 32768.0 / (ChannelRange(m, r) * 0.1);
          temperature = false;
          break;
        case 2:
          scale = 1000.0;
          temperature = false;
          break;
        case 5:
          if (!dualTemperatures) {
            message = 0;
            position = r;
            scale = 1000.0;
            temperature = false;
            break;
          }
          {
            // Temperatures (channels 0 to 6) fill messages 2 and 3, voltages messages 0 and 1.
            // Adding 1 from channel 7 on starts the voltages at position 0 of a fresh message.
            static const int kOffsets[14] = {2, 2, 2, 2, 3, 3, 3, 0, 0, 0, 0, 1, 1, 1};
            if (r >= 14) continue;
            message = kOffsets[r];
            position = (r < 7 ? r : r + 1) % 4;
            temperature = r < 7;
            scale = temperature ? 1.0 : 1000.0;
          }
          break;
        default: break;
      }
      CanSender& s = messages[message];
      s.port = port;
      // Limited to 29 bits; a negative sum becomes identifier 0.
      const long long id = std::max(0ll, std::min(base + message, 0x1FFFFFFFll));
      s.id = static_cast<std::uint32_t>(id);
      s.extended = CanIdExtended(s.id);
      s.length = 8;
      s.period = Ticks(dualTemperatures && temperature ? slow : fast);
      CanSender::Part part;
      // The start bit names the least significant bit, which in Motorola order lies in the word's
      // second byte: position 1 starts at bit 24 there, at bit 16 in Intel order.
      part.startBit = position * 16 + (format == 3 ? 8 : 0);
      part.length = 16;
      part.format = format;
      part.scale = scale;
      const auto it = m.channelSignals.find(r);
      if (it != m.channelSignals.end()) part.signal = it->second;
      s.parts.push_back(part);
    }
    for (auto& [index, s] : messages) senders_.push_back(std::move(s));
  }
  for (const CanBusMessage& msg : bus.messages) {
    const int port = portOf(msg.port);
    if (port == 0) continue;
    CanSender s;
    s.port = port;
    s.id = CanIdValue(msg.id);
    // Taken from the identifier as given, because the masked value has lost bit 31: 0x80000123 is
    // sent as 0x123, extended.
    s.extended = CanIdExtended(msg.id);
    s.length = msg.length;
    s.period = Ticks(msg.periodMs);
    std::memcpy(s.bytes, msg.data, sizeof s.bytes);
    for (const CanBusField& f : bus.fields) {
      // Fields match by identifier alone, so the same identifier on two ports gets the same
      // signals.
      if (CanIdValue(f.id) != s.id) continue;
      CanSender::Part part;
      part.startBit = f.startBit;
      part.length = f.length;
      part.format = f.format;
      part.signal = f.signal;
      s.parts.push_back(part);
    }
    senders_.push_back(s);
  }
  // Indexed once the list is complete. Positions are stored, not pointers, so they stay valid when
  // the object is copied.
  for (std::size_t i = 0; i < senders_.size(); ++i) byId_[senders_[i].id].push_back(i);
}

// Parts are written in order over the fixed bytes, so where two overlap the later one wins.
void CanTraffic::Data(const CanSender& s, std::int64_t tick, std::uint8_t out[8]) const {
  std::memcpy(out, s.bytes, 8);
  for (const CanSender::Part& p : s.parts)
    CanPutValue(out, s.length, p.startBit, p.length, p.format,
                CanSignalAt(p.signal, tick) * p.scale);
}

const CanSender* CanTraffic::Latest(std::uint32_t id, std::int64_t tick,
                                    std::int64_t& sentAt) const {
  const auto it = byId_.find(CanIdValue(id));
  if (it == byId_.end() || tick < 0) return nullptr;
  const CanSender* best = nullptr;
  for (std::size_t i : it->second) {
    const CanSender& s = senders_[i];
    // Rounds down to the last sending: at tick 2500, periods 1000 and 700 give 2000 and 2100, so
    // the second is newer. On a tie the later sender wins.
    const std::int64_t at = tick / s.period * s.period;
    if (!best || at >= sentAt) {
      best = &s;
      sentAt = at;
    }
  }
  return best;
}

std::int64_t CanTraffic::PeriodOf(std::uint32_t id) const {
  const auto it = byId_.find(CanIdValue(id));
  if (it == byId_.end()) return 0;
  // Zero can stand for "none yet" because Ticks never gives a period below 1.
  std::int64_t p = 0;
  for (std::size_t i : it->second)
    if (p == 0 || senders_[i].period < p) p = senders_[i].period;
  return p;
}

void CanTraffic::Frames(std::int64_t from, std::int64_t to,
                        const std::function<void(std::int64_t, const CanSender&)>& each) const {
  if (to <= from || to < 0) return;
  std::vector<std::tuple<std::int64_t, std::size_t>> due;
  for (std::size_t i = 0; i < senders_.size(); ++i) {
    const std::int64_t p = senders_[i].period;
    // The start is exclusive, so calls that continue at the previous end neither repeat nor miss a
    // frame: period 1000 from 1000 to 3000 gives 2000 and 3000. Only a negative start includes the
    // sending at 0.
    for (std::int64_t n = from < 0 ? 0 : from / p + 1; n * p <= to; ++n) due.emplace_back(n * p, i);
  }
  // Frames were gathered sender by sender; the pair sorts by tick first and by sender index at
  // equal ticks.
  std::sort(due.begin(), due.end());
  for (const auto& [tick, i] : due) each(tick, senders_[i]);
}

}  // namespace qzsim
