/*
 * Lays out ".kdt" files from a Recording and computes the values a reader should get back from
 * them. Write puts out the lead block, then the samples in the layout of rec.org, then the text
 * header, through a Sink that appends to a file or to a string. The lead block comes first but
 * holds the header's position, so each layout works out its data size before its first output.
 * Expected repeats the conversions that PutSample applies to raw values. BytesSource joins both
 * sides: StandardRecording supplies the recording, WriteKdt stores it and Expectations describes
 * it.
 */
#include "KdtFixture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "TextUtil.h"

namespace kdt {

namespace {

// Bytes per sample. The block layout takes its strides from here while PutSample appends the
// actual bytes, so both must agree on every code used in block files. The default covers the
// 16-bit codes 1, 12 and 9.
int Width(int code) {
  switch (code) {
    case 7:
    case 10:
    case 13: return 4;
    case 11: return 8;
    case 8: return 1;
    default: return 2;
  }
}

// Code 9 has no word here and falls to int16. ChannelHead writes its typ line itself because that
// line also carries the mask.
const char* TypWord(int code) {
  switch (code) {
    case 1: return "int16";
    case 12: return "uint16";
    case 10: return "int32";
    case 13: return "uint32";
    case 7: return "real";
    case 11: return "real64";
    case 8: return "digital";
    default: return "int16";
  }
}

// The stored bytes of one sample.
void PutSample(std::string& out, int code, double raw) {
  char b[8];
  switch (code) {
    case 7: {
      float f = static_cast<float>(raw);
      std::memcpy(b, &f, 4);
      out.append(b, 4);
      return;
    }
    case 11:
      std::memcpy(b, &raw, 8);
      out.append(b, 8);
      return;
    case 10:
    case 13: {
      // Rounding to a signed 64-bit integer first makes the narrowing a plain cut to the low bits,
      // for negative values as well: -1 becomes 0xFFFFFFFF, which serves int32, and 3000000000
      // fits uint32 unchanged.
      std::uint32_t v = static_cast<std::uint32_t>(static_cast<std::int64_t>(std::llround(raw)));
      std::memcpy(b, &v, 4);
      out.append(b, 4);
      return;
    }
    default: {
      // Shared by codes 1, 12 and 9. A raw value of -30000 is stored as 35536, the same 16 bits in
      // both readings, and Expected casts the same way.
      std::uint16_t v = static_cast<std::uint16_t>(static_cast<std::int64_t>(std::llround(raw)));
      std::memcpy(b, &v, 2);
      out.append(b, 2);
      return;
    }
  }
}

// Append-only output with two targets. There is no seeking, so a position must be known before the
// bytes that mention it are put. Once UseMemory has been called, the string takes precedence over
// the file.
class Sink {
public:
  explicit Sink(const std::string& path)
      : f_(path.empty() ? nullptr : std::fopen(path.c_str(), "wb")) {}
  ~Sink() {
    if (f_) std::fclose(f_);
  }
  bool ok() const { return path_ok_ && (memory_ || f_); }
  void UseMemory(std::string* m) { memory_ = m; }
  void Put(const std::string& s) {
    if (memory_) {
      memory_->append(s);
      return;
    }
    // A short write is remembered, not reported here. Later calls carry on, and Finish returns
    // false in the end.
    if (f_ && std::fwrite(s.data(), 1, s.size(), f_) != s.size()) path_ok_ = false;
  }
  bool Finish() {
    if (memory_) return true;
    if (!f_) return false;
    bool good = path_ok_ && std::fflush(f_) == 0;
    std::fclose(f_);
    // Cleared so that the destructor does not close the same file a second time.
    f_ = nullptr;
    return good;
  }

private:
  std::FILE* f_;
  std::string* memory_ = nullptr;
  bool path_ok_ = true;
};

// Header lines end in CR LF whatever the platform; the file is opened in binary mode, so nothing
// translates them.
void Line(std::string& h, const std::string& s) { h += s + "\r\n"; }

void ChannelHead(std::string& h, const Recording& rec, const Channel& c, int index,
                 std::int64_t dataOffset) {
  Line(h, "beginchannel:");
  Line(h, FormatC("channel_offset:%lld", static_cast<long long>(dataOffset)));
  // A channel names its type only where it differs from the file-level typ line. Code 9 is always
  // written out, since its mask is needed to pick the bits.
  if (c.code == 9)
    Line(h, FormatC("typ:digital16.%04x", c.mask));
  else if (c.code != rec.fileCode)
    Line(h, std::string("typ:") + TypWord(c.code));
  if (c.code != 9) {
    Line(h, FormatC("ampli:%.12g", c.ampli));
    Line(h, FormatC("offset:%.12g", c.offset));
    Line(h, "ylow:-10");
    Line(h, "yhigh:10");
  }
  // The channel's own block length, for example Block500 for a divider of 2 in a file with 1000
  // frames per block. The divider must not be zero and should divide the block length evenly.
  if (rec.org == Org::Block) Line(h, FormatC("org:Block%d", rec.framesPerBlock / c.divider));
  Line(h, "mnr:" + c.mnr);
  Line(h, "name:" + c.name);
  Line(h, "unit:" + c.unit);
  Line(h, "$Pol.:+");
  for (const std::string& l : c.lines) Line(h, l);
  Line(h, FormatC("pchan:%d", index));
  Line(h, FormatC("clk:%g", c.interval));
  Line(h, FormatC("frames:%lld", static_cast<long long>(c.frames)));
  Line(h, "endchannel:");
}

std::string FileHead(const Recording& rec) {
  std::string h;
  Line(h, "beginheader:");
  Line(h, std::string("typ:") + TypWord(rec.fileCode));
  switch (rec.org) {
    case Org::Block: Line(h, FormatC("org:Block%d", rec.framesPerBlock)); break;
    case Org::Linear: Line(h, "org:linear"); break;
    case Org::Compress1: Line(h, "org:compress1"); break;
  }
  Line(h, "starttime:5.03.2024  9:07:03");
  // Without pre-trigger frames these lines are left out entirely, and Write then lays out the
  // blocks from frame 0.
  if (rec.ptFrames > 0) {
    Line(h, FormatC("PTBlocks:%lld", static_cast<long long>(rec.ptBlocks)));
    Line(h, FormatC("PTReadPos:%lld", static_cast<long long>(rec.ptReadPos)));
    Line(h, FormatC("PTFrames:%lld", static_cast<long long>(rec.ptFrames)));
  }
  Line(h, "$MVersion:1.0.0");
  for (const std::string& l : rec.headerLines) Line(h, l);
  Line(h, "endheader:");
  return h;
}

// Runs of one channel: (repeat, raw value).
std::vector<std::pair<int, double>> Runs(const Recording& rec, int ch) {
  const Channel& c = rec.channels[static_cast<std::size_t>(ch)];
  // The count has to fit its field: seven bits beside the value bit for code 8, a full byte
  // otherwise. 300 equal int16 samples therefore become two runs, of 255 and 45.
  const int maxRepeat = c.code == 8 ? 127 : 255;
  std::vector<std::pair<int, double>> runs;
  for (std::int64_t i = 0; i < c.frames; ++i) {
    double v = rec.raw(ch, i);
    // Compared at stored precision, so doubles that become the same float share one run.
    if (c.code == 7) v = static_cast<float>(v);
    if (!runs.empty() && runs.back().second == v && runs.back().first < maxRepeat)
      ++runs.back().first;
    else
      runs.emplace_back(1, v);
  }
  return runs;
}

std::string RunBytes(int code, const std::pair<int, double>& run) {
  std::string s;
  if (code == 8) {
    // Value and count share one byte: a run of five ones is 0x85, a run of five zeros 0x05.
    s += static_cast<char>((run.second != 0 ? 0x80 : 0) | run.first);
    return s;
  }
  s += static_cast<char>(run.first);
  PutSample(s, code, run.second);
  return s;
}

bool Write(Sink& out, const Recording& rec) {
  const int n = static_cast<int>(rec.channels.size());
  std::string header;
  std::int64_t pos = 32;
  std::vector<std::string> chunks;  // data in file order (small organisations)
  // Absolute file positions of each channel's first byte. They start behind the 32-byte lead block
  // and go into the channel_offset lines at the end.
  std::vector<std::int64_t> offsets(static_cast<std::size_t>(n), 32);

  if (rec.org == Org::Linear) {
    std::string data;
    for (int ch = 0; ch < n; ++ch) {
      const Channel& c = rec.channels[static_cast<std::size_t>(ch)];
      offsets[static_cast<std::size_t>(ch)] = pos + static_cast<std::int64_t>(data.size());
      if (c.code == 8) {
        // Rounded up to whole bytes: 30001 bits take 3751 bytes, the last holding a single sample
        // in its lowest bit. Sample i sits in byte i / 8 at bit i % 8.
        std::string bytes(static_cast<std::size_t>((c.frames + 7) / 8), '\0');
        for (std::int64_t i = 0; i < c.frames; ++i)
          if (rec.raw(ch, i) != 0)
            bytes[static_cast<std::size_t>(i / 8)] |= static_cast<char>(1 << (i % 8));
        data += bytes;
      } else {
        for (std::int64_t i = 0; i < c.frames; ++i) PutSample(data, c.code, rec.raw(ch, i));
      }
    }
    // The samples are gathered in memory first because their total size gives the header position.
    out.Put(LeadBlock(pos + static_cast<std::int64_t>(data.size()), rec.oldMagic));
    out.Put(data);
  } else if (rec.org == Org::Compress1) {
    // Blocks of the channels take turns in the file, so that every link jumps forward over
    // the blocks of the others.
    std::vector<std::vector<std::string>> blocks(static_cast<std::size_t>(n));
    for (int ch = 0; ch < n; ++ch) {
      const int code = rec.channels[static_cast<std::size_t>(ch)].code;
      auto runs = Runs(rec, ch);
      // Cuts the runs into blocks of at most runsPerBlock. That number must be positive, or the
      // loop would not advance, and must fit the 16-bit run count at the start of a block.
      for (std::size_t r = 0; r < runs.size(); r += static_cast<std::size_t>(rec.runsPerBlock)) {
        std::string b;
        const std::size_t end =
            std::min(runs.size(), r + static_cast<std::size_t>(rec.runsPerBlock));
        for (std::size_t k = r; k < end; ++k) b += RunBytes(code, runs[k]);
        blocks[static_cast<std::size_t>(ch)].push_back(Le16(static_cast<std::int64_t>(end - r)) +
                                                       b);
      }
      // A channel without samples still gets one block with a count of 0, so that it has a first
      // position to offer as its offset below.
      if (blocks[static_cast<std::size_t>(ch)].empty())
        blocks[static_cast<std::size_t>(ch)].push_back(Le16(0));
    }
    std::vector<std::vector<std::int64_t>> at(static_cast<std::size_t>(n));
    std::vector<std::pair<int, std::size_t>> order;
    // Takes block k of each channel that still has one. With three blocks in channel 0 and one in
    // channel 1 the order is 0/0, 1/0, 0/1, 0/2.
    for (std::size_t k = 0;; ++k) {
      bool any = false;
      for (int ch = 0; ch < n; ++ch) {
        if (k < blocks[static_cast<std::size_t>(ch)].size()) {
          order.emplace_back(ch, k);
          any = true;
        }
      }
      if (!any) break;
    }
    std::int64_t p = 32;
    for (auto [ch, k] : order) {
      at[static_cast<std::size_t>(ch)].push_back(p);
      // The extra 4 bytes are the link, which is not in the block yet. All positions are settled
      // in this pass because a link may point to a block further on.
      p += static_cast<std::int64_t>(blocks[static_cast<std::size_t>(ch)][k].size()) + 4;
    }
    std::string data;
    for (auto [ch, k] : order) {
      const auto& list = at[static_cast<std::size_t>(ch)];
      // The link goes between the run count and the runs. It holds the absolute position of the
      // channel's next block, or 0 in its last one.
      const std::int64_t next = k + 1 < list.size() ? list[k + 1] : 0;
      const std::string& b = blocks[static_cast<std::size_t>(ch)][k];
      data += b.substr(0, 2) + Le32(next) + b.substr(2);
    }
    for (int ch = 0; ch < n; ++ch)
      offsets[static_cast<std::size_t>(ch)] = at[static_cast<std::size_t>(ch)][0];
    out.Put(LeadBlock(p, rec.oldMagic));
    out.Put(data);
    pos = p;
  } else {
    // Blocks of F frames: each channel's F / divider values as one region, channels one
    // after the other; a pre-trigger ring in blocks 0 .. PTBlocks - 1.
    const std::int64_t F = rec.framesPerBlock;
    std::vector<std::int64_t> per(static_cast<std::size_t>(n));
    std::int64_t stride = 0;
    std::int64_t blocksNeeded = 0;
    for (int ch = 0; ch < n; ++ch) {
      const Channel& c = rec.channels[static_cast<std::size_t>(ch)];
      // Values of this channel in one block. A channel keeps the same place in every block, so its
      // first offset plus multiples of the stride reaches all its regions.
      const std::int64_t B = F / c.divider;
      per[static_cast<std::size_t>(ch)] = B;
      offsets[static_cast<std::size_t>(ch)] = 32 + stride;
      stride += B * Width(c.code);
      const std::int64_t pf = rec.ptFrames / c.divider;
      const std::int64_t tail = c.frames - pf;
      // Ring blocks count in full, even when the ring is not filled; only the frames after the
      // trigger are divided into further blocks. With 40000 frames, 1500 of them before the
      // trigger, B = 1000 and two ring blocks, that is 2 + 39 = 41.
      std::int64_t blocks =
          pf > 0 ? rec.ptBlocks + (tail > 0 ? (tail + B - 1) / B : 0) : (c.frames + B - 1) / B;
      blocksNeeded = std::max(blocksNeeded, blocks);
    }
    // A recording without frames still gets one block, filled with zeros.
    blocksNeeded = std::max<std::int64_t>(blocksNeeded, 1);
    out.Put(LeadBlock(32 + blocksNeeded * stride, rec.oldMagic));
    std::string block;
    for (std::int64_t b = 0; b < blocksNeeded; ++b) {
      block.clear();
      for (int ch = 0; ch < n; ++ch) {
        const Channel& c = rec.channels[static_cast<std::size_t>(ch)];
        const std::int64_t B = per[static_cast<std::size_t>(ch)];
        const std::int64_t pf = rec.ptFrames / c.divider, pr = rec.ptReadPos / c.divider;
        const std::int64_t ring = rec.ptBlocks * B;
        for (std::int64_t j = 0; j < B; ++j) {
          std::int64_t p;
          if (pf > 0 && b < rec.ptBlocks) {
            // Maps a ring slot to its frame, the oldest frame being at the read position. With a
            // ring of 2000 and a read position of 700, slot 700 holds frame 0 and slot 0 holds
            // frame 1300. Adding ring before the second remainder keeps slots below the read
            // position from going negative.
            p = ((b * B + j - pr) % ring + ring) % ring;
            // Slots beyond the pre-trigger frames hold no sample. With 1500 frames in that ring
            // these are slots 200 to 699.
            if (p >= pf) p = -1;
          } else if (pf > 0) {
            p = pf + (b - rec.ptBlocks) * B + j;
          } else {
            p = b * B + j;
          }
          // Unused slots and the rest of the last block are filled with zeros, and raw is asked
          // only for frames the channel has.
          PutSample(block, c.code, p >= 0 && p < c.frames ? rec.raw(ch, p) : 0.0);
        }
      }
      out.Put(block);
    }
    pos = 32 + blocksNeeded * stride;
  }

  // The text must start exactly at the position given to LeadBlock, so nothing may be put between
  // the samples and this header.
  header = FileHead(rec);
  for (int ch = 0; ch < n; ++ch)
    ChannelHead(header, rec, rec.channels[static_cast<std::size_t>(ch)], ch,
                offsets[static_cast<std::size_t>(ch)]);
  out.Put(header);
  return out.Finish();
}

}  // namespace

const char* OrgName(Org org) {
  switch (org) {
    case Org::Linear: return "Linear";
    case Org::Compress1: return "Compress1";
    default: return "Block";
  }
}

// Low byte first: 0x1234 gives the bytes 34 12. Higher bits are dropped, and negative values come
// out in two's complement.
std::string Le16(std::int64_t v) {
  std::string s(2, '\0');
  for (int i = 0; i < 2; ++i)
    s[static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
  return s;
}

std::string Le32(std::int64_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i)
    s[static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
  return s;
}

std::string LeadBlock(std::int64_t headerOffset, bool oldMagic) {
  std::string lead(32, '\0');
  std::memcpy(lead.data(), oldMagic ? "PELN" : "PELN64", oldMagic ? 4 : 6);
  // The position starts at byte 8 and takes 4 or 8 bytes depending on the magic. With the old
  // magic only its low 32 bits are kept and the following bytes stay zero.
  const int bytes = oldMagic ? 4 : 8;
  for (int i = 0; i < bytes; ++i)
    lead[static_cast<std::size_t>(8 + i)] =
        static_cast<char>((static_cast<std::uint64_t>(headerOffset) >> (8 * i)) & 0xFF);
  return lead;
}

bool WriteKdt(const std::string& path, const Recording& rec) {
  Sink sink(path);
  if (!sink.ok()) return false;
  return Write(sink, rec);
}

std::string BuildKdt(const Recording& rec) {
  std::string bytes;
  // The empty path opens no file, so UseMemory has to come before Write, or there would be no
  // target.
  Sink sink("");
  sink.UseMemory(&bytes);
  Write(sink, rec);
  return bytes;
}

double Expected(const Recording& rec, int channel, std::int64_t i) {
  const Channel& c = rec.channels[static_cast<std::size_t>(channel)];
  const double raw = rec.raw(channel, i);
  // Cast below to the type of the code just as PutSample narrows it, so a raw value outside the
  // range wraps equally on both sides. Only the integer codes 1, 12, 10 and 13 are scaled: with
  // ampli 0.5 and offset -2, raw -30000 gives -15002.
  const std::int64_t r = static_cast<std::int64_t>(std::llround(raw));
  switch (c.code) {
    case 1: return static_cast<double>(static_cast<std::int16_t>(r)) * c.ampli + c.offset;
    case 12: return static_cast<double>(static_cast<std::uint16_t>(r)) * c.ampli + c.offset;
    case 10: return static_cast<double>(static_cast<std::int32_t>(r)) * c.ampli + c.offset;
    case 13: return static_cast<double>(static_cast<std::uint32_t>(r)) * c.ampli + c.offset;
    case 7: return static_cast<float>(raw);
    case 11: return raw;
    case 8: return raw != 0 ? 1.0 : 0.0;
    case 9: {
      // The masked bits are moved down to bit 0: mask 0x0030 on word 0x0025 leaves 0x0020 and
      // gives 2. A zero mask skips the search for the lowest bit, which would not end, and yields
      // 0.
      const unsigned word = static_cast<std::uint16_t>(r);
      int shift = 0;
      while (c.mask && !((c.mask >> shift) & 1)) ++shift;
      return static_cast<double>((word & c.mask) >> shift);
    }
    default: return 0.0;
  }
}

Recording StandardRecording(Org org) {
  Recording rec;
  rec.org = org;
  rec.fileCode = 1;
  auto add = [&](const char* name, int code, std::int64_t frames, int divider = 1) {
    Channel c;
    c.name = name;
    c.unit = "V";
    // Numbered from 1, since the channel is not in the list yet; the pchan line counts from 0.
    c.mnr = FormatC("%d", static_cast<int>(rec.channels.size()) + 1);
    c.code = code;
    c.frames = frames;
    c.divider = divider;
    c.interval = 0.001 * divider;
    c.ampli = code == 1 || code == 10 ? 0.5 : 1.0;
    c.offset = code == 1 ? -2.0 : 0.0;
    rec.channels.push_back(c);
  };
  switch (org) {
    case Org::Block:
      // 40,000 frames, of them 1,500 before the trigger in a ring of two blocks.
      rec.framesPerBlock = 1000;
      rec.ptBlocks = 2;
      rec.ptReadPos = 700;
      rec.ptFrames = 1500;
      add("Pressure", 1, 40000);
      add("Speed", 10, 40000);
      add("Slow", 1, 20000, 2);
      add("Force", 7, 40000);
      add("Counter", 13, 40000);
      add("Bits", 9, 40000);
      // Applies to the channel just added, so it has to follow its add call directly. The order of
      // the calls also matters because raw below picks its pattern by channel index.
      rec.channels.back().mask = 0x0004;
      add("Word", 12, 40000);
      break;
    case Org::Linear:
      add("Pressure", 1, 30001);
      add("Speed", 10, 30001);
      add("Switch", 8, 30001);
      add("Force", 7, 30001);
      add("Energy", 11, 25000);
      add("Word", 12, 30001);
      add("Bits", 9, 30001);
      rec.channels.back().mask = 0x0030;
      break;
    case Org::Compress1:
      rec.runsPerBlock = 700;
      add("Pressure", 1, 30001);
      add("Force", 7, 30001);
      add("Switch", 8, 30001);
      add("Level", 1, 20000);
      break;
  }
  // Runs of equal values for the run-length organisation, a varying pattern otherwise.
  rec.raw = [org](int ch, std::int64_t i) -> double {
    if (org == Org::Compress1) {
      // Run length grows with the channel index: 3 samples for channel 0, 4 for channel 1. Channel
      // 2 holds each bit for two such runs, 10 samples.
      const std::int64_t run = i / (3 + ch);
      switch (ch) {
        case 2: return static_cast<double>((run / 2) % 2);
        case 1: return static_cast<double>(run % 41) * 0.25 - 5.0;
        default: return static_cast<double>(run % 2001 - 1000);
      }
    }
    // Stays within -30000 to 30000 and so fits int16; the step and start differ by channel, which
    // makes mixed-up channels show.
    const std::int64_t v = (i * (7 + 2 * ch) + 13 * ch) % 60001 - 30000;
    switch (ch) {
      case 1: return static_cast<double>(v * 1000);  // int32 beyond 16 bits
      case 2:
        return org == Org::Linear ? static_cast<double>((i / 3 + i / 5) % 2)
                                  : static_cast<double>(v);
      case 3: return static_cast<double>(v) * 0.125;  // float
      case 4:
        return org == Org::Linear ? static_cast<double>(v) * 1e-3
                                  : static_cast<double>(v + 3000000000LL);
      // Moved to 0 to 60000, so values above 32767 test the unsigned reading of 16 bits.
      case 5: return static_cast<double>((v + 30000) & 0xFFFF);
      default: return static_cast<double>(v);
    }
  };
  return rec;
}

WrittenFile Expectations(const Recording& rec, const std::string& path) {
  WrittenFile f;
  f.path = path;
  // One copy of the recording is shared by all value functions, which keeps them usable after the
  // caller's recording is gone.
  auto shared = std::make_shared<Recording>(rec);
  for (int ch = 0; ch < static_cast<int>(rec.channels.size()); ++ch) {
    const Channel& c = rec.channels[static_cast<std::size_t>(ch)];
    ExpectedChannel e;
    e.name = c.name;
    e.unit = c.unit;
    e.mnr = c.mnr;
    e.frames = c.frames;
    e.interval = c.interval;
    e.value = [shared, ch](std::int64_t i) { return Expected(*shared, ch, i); };
    f.channels.push_back(e);
  }
  return f;
}

WrittenFile BytesSource(Org org, const std::string& folder) {
  const Recording rec = StandardRecording(org);
  const std::string path = folder + "/" + OrgName(org) + ".kdt";
  // The folder must already exist. On failure path stays empty and error carries the reason.
  if (!WriteKdt(path, rec)) {
    WrittenFile f;
    f.error = "cannot write " + path;
    return f;
  }
  return Expectations(rec, path);
}

}  // namespace kdt
