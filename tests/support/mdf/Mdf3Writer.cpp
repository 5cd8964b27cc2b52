/*
 * Assembles the whole file in one string and writes it to disk in one go at the end. Within a
 * group, a block is appended only after the blocks it links to, so channels are built from last to
 * first and the records go in ahead of their data group. Links that point forward, from the header
 * and from one data group to the next, start as 0 and are patched once the target's offset is
 * known.
 */
#include "Mdf3Writer.h"

#include <cstring>
#include <fstream>

namespace mdftest {

namespace {

void Le(std::string& s, uint64_t v, int n) {
  for (int i = 0; i < n; ++i) s += char(uint8_t(v >> (8 * i)));
}
void LeF(std::string& s, double d) {
  uint64_t u;
  std::memcpy(&u, &d, 8);
  Le(s, u, 8);
}
// Cuts or pads with zero bytes to exactly n, so that later fields keep their offsets; a text of n
// or more characters ends up without a terminator.
void Fixed(std::string& s, const std::string& text, size_t n) {
  std::string t = text.substr(0, n);
  t.resize(n, '\0');
  s += t;
}
void SetLe(std::string& s, size_t pos, uint64_t v, int n) {
  for (int i = 0; i < n; ++i) s[pos + size_t(i)] = char(uint8_t(v >> (8 * i)));
}

// The file is built in memory; links are offsets into it.
struct Builder {
  std::string file;
  // Fills in the size field at bytes 2 and 3, which callers leave as 0, so a block must stay below
  // 65536 bytes. The returned offset is what other blocks store as a link.
  uint32_t Put(std::string block) {
    const uint32_t pos = uint32_t(file.size());
    SetLe(block, 2, block.size(), 2);
    file += block;
    return pos;
  }
  uint32_t Text(const std::string& text) {
    // Offset 0 belongs to the ID block, so a link of 0 can stand for no text.
    if (text.empty()) return 0;
    std::string b = "TX";
    Le(b, 0, 2);
    b += text;
    b += '\0';
    return Put(b);
  }
};

}  // namespace

bool WriteMdf3(const std::string& path, const Mdf3File& f, std::string* error) {
  Builder b;
  std::string id = "MDF     3.30    qztest  ";
  Le(id, f.bigEndian ? 1 : 0, 2);
  Le(id, 0, 2);  // IEEE floats
  Le(id, 330, 2);
  Le(id, 1252, 2);  // code page
  id.resize(64, '\0');
  b.file = id;

  std::string hd = "HD";
  Le(hd, 0, 2);
  Le(hd, 0, 4);  // first data group, patched
  Le(hd, 0, 4);  // comment, patched
  Le(hd, 0, 4);  // program block
  Le(hd, f.groups.size(), 2);
  Fixed(hd, f.date, 10);
  Fixed(hd, f.time, 8);
  Fixed(hd, f.author, 32);
  Fixed(hd, f.organization, 32);
  Fixed(hd, f.project, 32);
  Fixed(hd, f.subject, 32);
  Le(hd, 0, 8);  // time stamp
  Le(hd, 0, 2);
  Le(hd, 0, 2);
  Fixed(hd, "local PC reference time", 32);
  const uint32_t hdPos = b.Put(hd);
  SetLe(b.file, hdPos + 8, b.Text(f.comment), 4);

  // Holds where the next data group's offset goes: first byte 4 of HD (64 + 4 = 68), then byte 4
  // of the group before. The last group's field keeps its 0 and ends the chain.
  uint32_t linkField = hdPos + 4;
  for (const Mdf3Group& g : f.groups) {
    uint32_t next = 0;
    for (auto it = g.channels.rbegin(); it != g.channels.rend(); ++it) {
      const Mdf3Channel& c = *it;
      uint32_t cc = 0;
      if (c.conversion >= 0) {
        std::string ccb = "CC";
        Le(ccb, 0, 2);
        Le(ccb, 0, 2);
        LeF(ccb, 0.0);
        LeF(ccb, 0.0);
        Fixed(ccb, c.unit, 20);
        Le(ccb, uint64_t(c.conversion), 2);
        if (c.conversion == 0) {
          Le(ccb, 2, 2);
          LeF(ccb, c.p1);
          LeF(ccb, c.p2);
        } else {
          Le(ccb, 0, 2);
        }
        cc = b.Put(ccb);
      }
      const uint32_t longName = b.Text(c.longName);
      std::string cn = "CN";
      Le(cn, 0, 2);
      Le(cn, next, 4);
      Le(cn, cc, 4);
      Le(cn, 0, 4);
      Le(cn, 0, 4);
      Le(cn, 0, 4);
      Le(cn, c.channelType, 2);
      Fixed(cn, c.name, 32);
      Fixed(cn, "", 128);
      Le(cn, c.bitStart, 2);
      Le(cn, c.bitCount, 2);
      Le(cn, c.dataType, 2);
      Le(cn, 0, 2);
      LeF(cn, 0.0);
      LeF(cn, 0.0);
      LeF(cn, c.sampleRate);
      Le(cn, longName, 4);
      Le(cn, 0, 4);  // display name
      Le(cn, 0, 2);  // additional byte offset
      next = b.Put(cn);
    }
    std::string cg = "CG";
    Le(cg, 0, 2);
    Le(cg, 0, 4);
    Le(cg, next, 4);
    Le(cg, 0, 4);
    Le(cg, 0, 2);
    Le(cg, g.channels.size(), 2);
    Le(cg, g.recordSize, 2);
    // Whole records only: 10 bytes at a record size of 4 count as 2, and a record size of 0 gives
    // 0 instead of a division by zero.
    Le(cg, g.recordSize ? g.records.size() / g.recordSize : 0, 4);
    Le(cg, 0, 4);
    const uint32_t cgPos = b.Put(cg);
    const uint32_t data = uint32_t(b.file.size());
    b.file += g.records;
    std::string dg = "DG";
    Le(dg, 0, 2);
    Le(dg, 0, 4);
    Le(dg, cgPos, 4);
    Le(dg, 0, 4);
    Le(dg, g.records.empty() ? 0 : data, 4);
    Le(dg, 1, 2);
    Le(dg, g.recordIds, 2);
    Le(dg, 0, 4);
    const uint32_t dgPos = b.Put(dg);
    SetLe(b.file, linkField, dgPos, 4);
    linkField = dgPos + 4;
  }

  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(b.file.data(), std::streamsize(b.file.size()));
  if (!out) {
    if (error) *error = "cannot write " + path;
    return false;
  }
  return true;
}

}  // namespace mdftest
