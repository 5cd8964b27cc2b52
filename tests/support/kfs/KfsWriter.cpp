/*
 * Builds KFS bus recordings in memory, together with the sample values a reader should find in
 * them, and generates FIBEX descriptions of a chosen size. BuildKfs walks through the cycles,
 * packs seeded pseudo-random raw values into frame payloads and notes the physical value each
 * signal holds. A closing time record then decides how many samples the cycle adds. The file
 * header is made last, because it states the sample total, and goes in front of the description
 * text and the records.
 */
#include "KfsWriter.h"

#include <cstring>

namespace kfs {

namespace {

constexpr int kHeaderSize = 560;

// Overwrites bytes in place, so the string must already reach at + sizeof v. The type of v decides
// how many bytes are written; a fixed-width type keeps a field at its intended size.
template <typename T>
void Put(std::string& s, std::size_t at, T v) {
  std::memcpy(&s[at], &v, sizeof v);
}

// A linear congruential generator modulo 2^32. The lowest eight bits are dropped because they
// repeat after short periods, which leaves 24 bits per draw.
std::uint32_t Next(std::uint32_t& state) {
  state = state * 1664525u + 1013904223u;
  return state >> 8;
}

// A raw value of the signal's range: now and then its extremes, otherwise anything.
std::int64_t RawValue(const SignalCode& s, std::uint32_t& state) {
  // Longer signals still get values of at most 32 bits.
  const int bits = s.bitLength > 32 ? 32 : s.bitLength;
  const std::uint64_t span = std::uint64_t{1} << bits;
  const std::uint32_t pick = Next(state);
  std::uint64_t u;
  switch (pick % 8) {
    case 0: u = span - 1; break;                              // all bits set
    case 1: u = s.isSigned ? span / 2 : 0; break;             // lowest
    case 2: u = s.isSigned ? span / 2 - 1 : span - 1; break;  // highest
    // Two 24-bit draws are joined into 48 bits and cut to the signal's width.
    default: u = (static_cast<std::uint64_t>(Next(state)) << 24 ^ Next(state)) & (span - 1);
  }
  // Reads the bit pattern as two's complement. For 8 signed bits the span is 256, so 128 becomes
  // -128, 127 stays and 255 becomes -1.
  if (s.isSigned && u >= span / 2)
    return static_cast<std::int64_t>(u) - static_cast<std::int64_t>(span);
  return static_cast<std::int64_t>(u);
}

void SetBit(std::string& payload, std::int64_t byte, int bit, bool on) {
  // Bits outside the payload are dropped, so a signal reaching past the end is stored only in
  // part.
  if (byte < 0 || byte >= static_cast<std::int64_t>(payload.size())) return;
  auto& b = reinterpret_cast<unsigned char&>(payload[static_cast<std::size_t>(byte)]);
  b = static_cast<unsigned char>(on ? b | 1u << bit : b & ~(1u << bit));
}

void Pack(std::string& payload, const SignalCode& s, std::int64_t raw) {
  const auto bitsOf = static_cast<std::uint64_t>(raw);
  for (int i = 0; i < s.bitLength; ++i) {
    // The test against 64 comes first because shifting a 64-bit value by 64 or more is undefined;
    // such bits are written as zero.
    const bool on = i < 64 && (bitsOf >> i & 1u);
    if (s.highLow) {
      // bitPosition names the lowest bit, and higher bits move to lower byte addresses. Position 8
      // with 16 bits puts raw 0x1234 into bytes 0 and 1 as 12 34.
      const int q = s.bitPosition % 8 + i;  // bit of the 32-bit word
      SetBit(payload, s.bitPosition / 8 - q / 8, q % 8, on);
    } else {
      // Here higher bits move to higher addresses: position 4 with 8 bits puts 0xAB into two bytes
      // as B0 0A.
      const std::int64_t p = static_cast<std::int64_t>(s.bitPosition) + i;
      SetBit(payload, p / 8, static_cast<int>(p % 8), on);
    }
  }
}

bool Sends(const FrameCode& f, int cycle) {
  // Zero means every cycle, and this test also keeps the remainder below from dividing by zero.
  // Base 1 with repetition 4 sends in cycles 1, 5, 9 and so on.
  if (f.repetition == 0) return true;
  return (cycle - f.baseCycle) % f.repetition == 0;
}

}  // namespace

std::string KfsHeader(std::int64_t records, double interval, std::int64_t samples,
                      std::int32_t textAt, std::uint32_t textLength) {
  // Fields not set below, up to byte 560, stay zero, as does the byte after the 7-character magic.
  std::string h(kHeaderSize, '\0');
  std::memcpy(&h[0], "KFS 1.0", 7);
  Put(h, 8, records);
  Put(h, 16, interval);
  Put(h, 24, samples);
  Put(h, 32, textAt);
  Put(h, 36, textLength);
  return h;
}

std::string KfsRecord(int kind, int cycle, std::uint32_t time, int slot,
                      const std::string& payload) {
  std::string r(10, '\0');
  // The length has one byte, so a payload may have at most 255 bytes. Byte 3 of the 10-byte prefix
  // stays zero.
  r[0] = static_cast<char>(payload.size());
  r[1] = static_cast<char>(kind);
  r[2] = static_cast<char>(cycle);
  Put(r, 4, time);
  Put(r, 8, static_cast<std::uint16_t>(slot));
  return r + payload;
}

Written BuildKfs(const Recording& rec) {
  Written w;
  std::string records;
  std::uint32_t state = rec.seed;
  std::uint32_t time = 0, last = 0;
  // The value each signal holds, and its samples.
  std::vector<std::vector<double>> held(rec.frames.size());
  w.values.resize(rec.frames.size());
  for (std::size_t f = 0; f < rec.frames.size(); ++f) {
    held[f].assign(rec.frames[f].signals.size(), 0.0);
    w.values[f].resize(rec.frames[f].signals.size());
  }
  for (int n = 0; n < rec.cycles; ++n) {
    // The cycle number in the records wraps after 63, while n runs on for the gaps and the
    // strangers.
    const int cycle = n % 64;
    for (std::size_t f = 0; f < rec.frames.size(); ++f) {
      const FrameCode& frame = rec.frames[f];
      std::string payload(static_cast<std::size_t>(frame.payloadLength), '\0');
      if (!Sends(frame, cycle)) {
        if (!frame.jam) continue;
        // A jam record has the frame's slot and length but comes in a cycle that is not the
        // frame's own. Its random bytes leave the held values alone, so a reader must not decode
        // it.
        for (char& b : payload) b = static_cast<char>(Next(state));
        records += KfsRecord(1, cycle, 0, frame.slot, payload);
        continue;
      }
      for (std::size_t s = 0; s < frame.signals.size(); ++s) {
        const SignalCode& code = frame.signals[s];
        const std::int64_t raw = RawValue(code, state);
        Pack(payload, code, raw);
        held[f][s] = static_cast<double>(raw) * code.factor + code.offset;
      }
      records += KfsRecord(1, cycle, 0, frame.slot, payload);
      if (rec.strangers && n % 3 == 0) {
        // Records of another kind and of slot 999 change no expected value either. No frame of the
        // recording may use slot 999 itself.
        records += KfsRecord(2, cycle, 0, frame.slot, "other kind");
        records += KfsRecord(1, cycle, 0, 999, std::string(8, '\x7F'));
      }
    }
    // The gaps are used in rotation, so the list must not be empty.
    const std::uint32_t gap = rec.gaps[static_cast<std::size_t>(n) % rec.gaps.size()];
    time += gap;
    records += KfsRecord(3, cycle, time, 0, "");
    const std::uint32_t d = time - last;
    last = time;
    // A longer gap stands for several samples: 3000 gives 3 and 5000 gives 5. Up to 1500, and from
    // 20000 on, the cycle counts once.
    const std::int64_t k = d > 1500 && d < 20000 ? d / 990 : 1;
    w.samples += k;
    for (std::size_t f = 0; f < rec.frames.size(); ++f)
      for (std::size_t s = 0; s < held[f].size(); ++s)
        w.values[f][s].insert(w.values[f][s].end(), static_cast<std::size_t>(k), held[f][s]);
  }
  const auto textAt = static_cast<std::int32_t>(kHeaderSize);
  // The records follow the description directly, so their position depends on its length.
  const std::int64_t recordsAt = kHeaderSize + static_cast<std::int64_t>(rec.fibex.size());
  w.bytes = KfsHeader(recordsAt, rec.interval, w.samples, textAt,
                      static_cast<std::uint32_t>(rec.fibex.size())) +
            rec.fibex + records;
  return w;
}

std::string GenerateFibex2(int signals, int frames) {
  std::string x;
  // An estimate that saves reallocations; the string still grows when it is exceeded.
  x.reserve(static_cast<std::size_t>(signals) * 700 + static_cast<std::size_t>(frames) * 600);
  x += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
       "<fx:FIBEX xmlns:fx=\"http://www.asam.net/xml/fbx\" xmlns:ho=\"http://www.asam.net/xml\" "
       "VERSION=\"2.0.1\">\n <fx:ELEMENTS>\n  <fx:CLUSTERS>\n   <fx:CLUSTER ID=\"CL\">\n"
       "    <ho:SHORT-NAME>Generated</ho:SHORT-NAME>\n    <fx:PROTOCOL>FlexRay</fx:PROTOCOL>\n"
       "    <fx:CHANNEL-REFS><fx:CHANNEL-REF ID-REF=\"CH\"/></fx:CHANNEL-REFS>\n   </fx:CLUSTER>\n"
       "  </fx:CLUSTERS>\n  <fx:CHANNELS>\n   <fx:CHANNEL ID=\"CH\">\n"
       "    <ho:SHORT-NAME>A</ho:SHORT-NAME>\n    <fx:FRAME-TRIGGERINGS>\n";
  // Rounded up, so that all signals find a place. Without frames it is 0, and the signals are
  // still listed below but belong to no frame.
  const int perFrame = frames > 0 ? (signals + frames - 1) / frames : 0;
  for (int f = 0; f < frames; ++f) {
    const std::string id = std::to_string(f);
    x += "     <fx:FRAME-TRIGGERING ID=\"T" + id +
         "\">\n      <fx:TIMINGS><fx:ABSOLUTELY-SCHEDULED-TIMING>\n       <fx:SLOT-ID>" +
         std::to_string(f + 1) + "</fx:SLOT-ID>\n       <fx:BASE-CYCLE>" + std::to_string(f % 4) +
         "</fx:BASE-CYCLE>\n       <fx:CYCLE-REPETITION>4</fx:CYCLE-REPETITION>\n"
         "      </fx:ABSOLUTELY-SCHEDULED-TIMING></fx:TIMINGS>\n      <fx:FRAME-REF ID-REF=\"F" +
         id + "\"/>\n     </fx:FRAME-TRIGGERING>\n";
  }
  x += "    </fx:FRAME-TRIGGERINGS>\n   </fx:CHANNEL>\n  </fx:CHANNELS>\n  <fx:FRAMES>\n";
  for (int f = 0; f < frames; ++f) {
    x += "   <fx:FRAME ID=\"F" + std::to_string(f) + "\">\n    <ho:SHORT-NAME>Frame" +
         std::to_string(f) + "</ho:SHORT-NAME>\n    <fx:BYTE-LENGTH>" +
         std::to_string(perFrame * 2) + "</fx:BYTE-LENGTH>\n    <fx:SIGNAL-INSTANCES>\n";
    for (int k = 0; k < perFrame; ++k) {
      // Deals the signals out in turn. Ten signals in four frames give frame 0 the signals 0, 4
      // and 8, and frame 2 only 2 and 6, though each frame has the same byte length.
      const int s = f + k * frames;
      if (s >= signals) break;
      x +=
          "     <fx:SIGNAL-INSTANCE ID=\"I" + std::to_string(s) + "\">\n      <fx:BIT-POSITION>" +
          std::to_string(16 * k) +
          "</fx:BIT-POSITION>\n      <fx:IS-HIGH-LOW-BYTE-ORDER>false</fx:IS-HIGH-LOW-BYTE-ORDER>\n"
          "      <fx:SIGNAL-REF ID-REF=\"S" +
          std::to_string(s) + "\"/>\n     </fx:SIGNAL-INSTANCE>\n";
    }
    x += "    </fx:SIGNAL-INSTANCES>\n   </fx:FRAME>\n";
  }
  x += "  </fx:FRAMES>\n  <fx:SIGNALS>\n";
  for (int s = 0; s < signals; ++s) {
    const std::string id = std::to_string(s);
    x += "   <fx:SIGNAL ID=\"S" + id + "\">\n    <ho:SHORT-NAME>Signal" + id +
         "</ho:SHORT-NAME>\n    <ho:DESC>Generated signal " + id +
         "</ho:DESC>\n    <fx:CODING-REF ID-REF=\"C" + id + "\"/>\n   </fx:SIGNAL>\n";
  }
  x += "  </fx:SIGNALS>\n </fx:ELEMENTS>\n <fx:PROCESSING-INFORMATION>\n  <fx:UNIT-SPEC>\n"
       "   <fx:UNITS>\n";
  // Ten units are shared by all codings, which refer to them by s % 10; both numbers have to
  // change together.
  for (int u = 0; u < 10; ++u)
    x += "    <fx:UNIT ID=\"U" + std::to_string(u) + "\"><ho:DISPLAY-NAME>unit" +
         std::to_string(u) + "</ho:DISPLAY-NAME></fx:UNIT>\n";
  x += "   </fx:UNITS>\n  </fx:UNIT-SPEC>\n  <fx:CODINGS>\n";
  for (int s = 0; s < signals; ++s) {
    // Each signal has its own coding of 16 unsigned bits, matching the 16-bit spacing in the
    // frames. The numerator holds offset 0 and factor 0.1, so raw 250 means 25.
    x +=
        "   <fx:CODING ID=\"C" + std::to_string(s) +
        "\">\n    <ho:CODED-TYPE BASE-DATA-TYPE=\"A_UINT16\"><ho:BIT-LENGTH>16</ho:BIT-LENGTH>"
        "</ho:CODED-TYPE>\n    <ho:COMPU-METHODS><ho:COMPU-METHOD>\n     <ho:UNIT-REF ID-REF=\"U" +
        std::to_string(s % 10) +
        "\"/>\n     <ho:COMPU-INTERNAL-TO-PHYS><ho:COMPU-SCALES><ho:COMPU-SCALE>"
        "<ho:COMPU-RATIONAL-COEFFS>\n      <ho:COMPU-NUMERATOR><ho:V>0</ho:V><ho:V>0.1</ho:V>"
        "</ho:COMPU-NUMERATOR>\n     </ho:COMPU-RATIONAL-COEFFS></ho:COMPU-SCALE></ho:COMPU-SCALES>"
        "</ho:COMPU-INTERNAL-TO-PHYS>\n    </ho:COMPU-METHOD></ho:COMPU-METHODS>\n   "
        "</fx:CODING>\n";
  }
  x += "  </fx:CODINGS>\n </fx:PROCESSING-INFORMATION>\n</fx:FIBEX>\n";
  return x;
}

}  // namespace kfs
