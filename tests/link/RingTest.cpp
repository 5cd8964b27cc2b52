// The ring protocol and the header fields, through the exported functions, checked
// against the raw bytes of the mapping at the offsets the inter-process format fixes.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "KXDLL.h"
#include "SharedMapping.h"

namespace {

constexpr std::size_t kMapSize = 67110192;
constexpr std::int64_t kTable = 872;
constexpr std::int64_t kRecord = 456;

// A second view of "dllmemfilemap" in this process: the bytes every other process sees.
class Raw {
public:
  Raw() {
    std::string reason;
    ok_ = map_.Open("dllmemfilemap", kMapSize, &reason);
    EXPECT_TRUE(ok_) << reason;
    EXPECT_TRUE(map_.AlreadyExisted()) << "the library should have created it at load";
  }
  bool Ok() const { return ok_; }
  const char* Bytes(std::int64_t offset) const {
    return static_cast<const char*>(map_.Data()) + offset;
  }
  // Writes into the mapping behind the library's back, as any process of the user could.
  void Put(std::int64_t offset, const void* bytes, std::size_t size) {
    std::memcpy(static_cast<char*>(map_.Data()) + offset, bytes, size);
  }
  template <typename T>
  void PutValue(std::int64_t offset, T value) {
    Put(offset, &value, sizeof value);
  }
  std::int32_t I32(std::int64_t offset) const {
    std::int32_t v;
    std::memcpy(&v, Bytes(offset), 4);
    return v;
  }
  std::uint32_t U32(std::int64_t offset) const { return static_cast<std::uint32_t>(I32(offset)); }
  std::uint8_t U8(std::int64_t offset) const { return static_cast<std::uint8_t>(*Bytes(offset)); }
  double F64(std::int64_t offset) const {
    double v;
    std::memcpy(&v, Bytes(offset), 8);
    return v;
  }
  // Field at fieldOffset of the record of client k, channel i, with n channels laid out.
  std::int64_t Rec(int k, int i, int n, int fieldOffset) const {
    return kTable + (static_cast<std::int64_t>(k) * n + i) * kRecord + fieldOffset;
  }
  std::uint32_t RingValue(int n, int i, int index) const {
    return U32(I32(Rec(0, i, n, 420)) + static_cast<std::int64_t>(index) * 4);
  }

private:
  fw::SharedMapping map_;
  bool ok_ = false;
};

enum Field {
  kWritePos = 432,
  kReadPos = 436,
  kFrozenWrite = 440,
  kFrozenRead = 444,
  kCapacity = 448,
  kRingOffset = 420
};

std::vector<std::uint32_t> Seq(std::uint32_t first, int count) {
  std::vector<std::uint32_t> v(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i)
    v[static_cast<std::size_t>(i)] = first + static_cast<std::uint32_t>(i);
  return v;
}

void WriteValues(int channel, const std::vector<std::uint32_t>& values) {
  KX_WriteChan(channel, values.data(), static_cast<int>(values.size()));
}

std::vector<std::uint32_t> Read(KXCLIENT k, int channel, int count) {
  std::vector<std::uint32_t> v(static_cast<std::size_t>(count), 0xDEADBEEF);
  KX_ReadChan(k, channel, v.data(), count);
  return v;
}

std::int32_t Capacity(int n) { return ((67109320 - 2280 * n) / 4) / n; }

}  // namespace

TEST(LinkLayout, ChannelLayoutAndCapacityRule) {
  Raw raw;
  ASSERT_TRUE(raw.Ok());
  struct Case {
    int n;
    std::int32_t cap;
  };
  for (Case c :
       {Case{1, 16776760}, Case{2, Capacity(2)}, Case{2048, 7622}, Case{29382, Capacity(29382)}}) {
    SCOPED_TRACE(c.n);
    KX_SetNrOfChan(c.n);
    EXPECT_EQ(KX_GetNrOfChan(), c.n);
    EXPECT_EQ(raw.I32(0), c.n);
    const std::int64_t area = kTable + static_cast<std::int64_t>(c.n) * 2280;
    for (int i : {0, c.n - 1}) {
      for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(raw.I32(raw.Rec(k, i, c.n, kCapacity)), c.cap) << "client " << k;
        EXPECT_EQ(raw.I32(raw.Rec(k, i, c.n, kRingOffset)),
                  area + static_cast<std::int64_t>(i) * c.cap * 4);
        EXPECT_EQ(raw.I32(raw.Rec(k, i, c.n, kWritePos)), 0);
        EXPECT_EQ(raw.I32(raw.Rec(k, i, c.n, kReadPos)), 0);
      }
    }
    // The last ring ends inside the mapping.
    EXPECT_LE(area + static_cast<std::int64_t>(c.n) * c.cap * 4,
              static_cast<std::int64_t>(kMapSize));
  }
  EXPECT_GE(Capacity(29382), 1);

  // A count that cannot be laid out would run the table past the mapping: refused,
  // the layout stays.
  KX_SetNrOfChan(3);
  for (int bad : {-1, 29383, 1000000}) {
    KX_SetNrOfChan(bad);
    EXPECT_EQ(KX_GetNrOfChan(), 3) << bad;
  }

  // No channels: every channel operation gives nothing.
  KX_SetNrOfChan(0);
  EXPECT_EQ(KX_GetNrOfChan(), 0);
  std::uint32_t v = 7;
  KX_WriteChanOneFloatValue(0, &v);
  KX_FreezeBuffers(KXCLIENT_DISPLAY);
  EXPECT_EQ(KX_CheckChan(KXCLIENT_DISPLAY, 0), 0);
  EXPECT_EQ(KX_CheckChanEx(KXCLIENT_DISPLAY, 0), 0);
  EXPECT_EQ(KX_GetChanName(0), nullptr);
  EXPECT_EQ(EX_GetDataAvailable(1), 1000000000);
}

TEST(LinkRing, WriteToTheEndThenWrapAtTheNextWrite) {
  Raw raw;
  ASSERT_TRUE(raw.Ok());
  const int n = 2048;
  const std::int32_t cap = 7622;
  KX_SetNrOfChan(n);
  const int ch = 5;
  WriteValues(ch, Seq(1000, cap - 10));
  WriteValues(ch, Seq(1000 + cap - 10, 10));  // exactly the room up to the end
  EXPECT_EQ(raw.I32(raw.Rec(0, ch, n, kWritePos)), cap);

  KX_FreezeBuffers(KXCLIENT_DISPLAY);
  EXPECT_EQ(KX_CheckChan(KXCLIENT_DISPLAY, ch), cap);  // full ring: C, not 0
  EXPECT_EQ(Read(KXCLIENT_DISPLAY, ch, cap), Seq(1000, cap));
  EXPECT_EQ(raw.I32(raw.Rec(0, ch, n, kReadPos)), cap);

  const std::uint32_t next = 99;
  KX_WriteChanOneFloatValue(ch, &next);
  EXPECT_EQ(raw.RingValue(n, ch, 0), 99u);
  EXPECT_EQ(raw.I32(raw.Rec(0, ch, n, kWritePos)), 1);
  KX_FreezeBuffers(KXCLIENT_DISPLAY);
  EXPECT_EQ(KX_CheckChan(KXCLIENT_DISPLAY, ch), 1);
  EXPECT_EQ(Read(KXCLIENT_DISPLAY, ch, 1), Seq(99, 1));

  // The neighbours' rings are untouched.
  EXPECT_EQ(raw.RingValue(n, ch - 1, cap - 1), 0u);
  EXPECT_EQ(raw.RingValue(n, ch + 1, 0), 0u);
}

TEST(LinkRing, BlockWriteWrapsOnceAndReadsFollow) {
  const std::int32_t cap = Capacity(4);
  KX_SetNrOfChan(4);
  WriteValues(2, Seq(0, cap - 3));
  KX_FreezeBuffers(KXCLIENT_OUTSIDE1);
  EXPECT_EQ(KX_CheckChan(KXCLIENT_OUTSIDE1, 2), cap - 3);
  Read(KXCLIENT_OUTSIDE1, 2, cap - 3);

  // 3 values to the end, 5 from the start; the float variant stores the same words.
  std::vector<float> f{1.5f, -2.0f, 3.25f, 0.0f, 1e9f, -7.5f, 8.0f, 9.0f};
  KX_WriteChanFloat(2, f.data(), static_cast<int>(f.size()));
  KX_FreezeBuffers(KXCLIENT_OUTSIDE1);
  ASSERT_EQ(KX_CheckChan(KXCLIENT_OUTSIDE1, 2), 8);
  std::vector<float> back(8);
  KX_ReadChan(KXCLIENT_OUTSIDE1, 2, back.data(), 8);
  EXPECT_EQ(back, f);
  // Other clients keep their own positions: client 3 never read, and the writer has
  // lapped it by 6 values (the 5 beyond the ring and the oldest, which goes next).
  KX_FreezeBuffers(KXCLIENT_OUTSIDE3);
  EXPECT_EQ(KX_CheckChan(KXCLIENT_OUTSIDE3, 2), cap - 1);
  EXPECT_EQ(KX_GetLostValues(KXCLIENT_OUTSIDE3, 2), 6);
  EXPECT_EQ(KX_GetLostValues(KXCLIENT_OUTSIDE1, 2), 0);
  std::vector<std::uint32_t> held(static_cast<std::size_t>(cap - 1));
  KX_ReadChan(KXCLIENT_OUTSIDE3, 2, held.data(), cap - 1);
  EXPECT_EQ(held.front(), 6u);
  float last = 0;
  std::memcpy(&last, &held.back(), 4);
  EXPECT_EQ(last, 9.0f);
}

TEST(LinkRing, ReadsWithinOneFreezeAllSeeTheSameValues) {
  KX_SetNrOfChan(3);
  WriteValues(1, Seq(10, 6));
  KX_FreezeBuffers(KXCLIENT_DISPLAY);
  EXPECT_EQ(Read(KXCLIENT_DISPLAY, 1, 4), Seq(10, 4));
  EXPECT_EQ(Read(KXCLIENT_DISPLAY, 1, 4), Seq(10, 4));  // a second window, same values
  WriteValues(1, Seq(16, 2));                           // the writer goes on meanwhile
  EXPECT_EQ(KX_CheckChan(KXCLIENT_DISPLAY, 1), 6);      // counts stay frozen
  KX_DefrostBuffers();
  // The next cycle continues behind the last read.
  KX_FreezeBuffers(KXCLIENT_DISPLAY);
  EXPECT_EQ(KX_CheckChan(KXCLIENT_DISPLAY, 1), 4);
  EXPECT_EQ(Read(KXCLIENT_DISPLAY, 1, 4), Seq(14, 4));
}

TEST(LinkRing, NewestValuesAcrossTheWrap) {
  const std::int32_t cap = Capacity(2);
  KX_SetNrOfChan(2);
  WriteValues(0, Seq(0, cap - 2));
  WriteValues(0, Seq(cap - 2, 5));  // 2 at the end, 3 from the start: write position 3
  KX_FreezeBuffers(KXCLIENT_DISPLAY);
  std::vector<std::uint32_t> newest(5);
  EXPECT_EQ(KX_ReadChanFromEnd(KXCLIENT_DISPLAY, 0, newest.data(), 5), 0);
  EXPECT_EQ(newest, Seq(cap - 2, 5));
  // Everything older is skipped.
  KX_FreezeBuffers(KXCLIENT_DISPLAY);
  EXPECT_EQ(KX_CheckChan(KXCLIENT_DISPLAY, 0), 0);
  // One newest value, the logger's way.
  std::uint32_t last = 0;
  WriteValues(0, Seq(500, 2));
  KX_FreezeBuffers(KXCLIENT_DISPLAY);
  KX_ReadChanFromEnd(KXCLIENT_DISPLAY, 0, &last, 1);
  EXPECT_EQ(last, 501u);
}

TEST(LinkRing, FrozenPositionsGoStaleUntilTheNextFreeze) {
  Raw raw;
  ASSERT_TRUE(raw.Ok());
  KX_SetNrOfChan(2);
  WriteValues(1, Seq(0, 100));
  KX_FreezeBuffers(KXCLIENT_DISPLAY);
  ASSERT_EQ(KX_CheckChan(KXCLIENT_DISPLAY, 1), 100);
  KX_SetNrOfChan(2);  // a new publication resets write and read positions, not frozen ones
  EXPECT_EQ(raw.I32(raw.Rec(0, 1, 2, kWritePos)), 0);
  EXPECT_EQ(raw.I32(raw.Rec(0, 1, 2, kFrozenWrite)), 100);
  EXPECT_EQ(KX_CheckChan(KXCLIENT_DISPLAY, 1), 100);  // stale
  KX_FreezeBuffers(KXCLIENT_DISPLAY);
  EXPECT_EQ(KX_CheckChan(KXCLIENT_DISPLAY, 1), 0);
  WriteValues(1, Seq(7, 3));
  EXPECT_EQ(KX_CheckChan(KXCLIENT_DISPLAY, 1), 0);
  KX_FreezeBuffers(KXCLIENT_DISPLAY);
  EXPECT_EQ(KX_CheckChan(KXCLIENT_DISPLAY, 1), 3);
}

TEST(LinkRing, LiveVariants) {
  const std::int32_t cap = Capacity(1);
  KX_SetNrOfChan(1);
  WriteValues(0, Seq(0, 10));
  EXPECT_EQ(KX_CheckChanEx(KXCLIENT_OUTSIDE2, 0), 10);
  std::vector<std::uint32_t> v(4);
  EXPECT_EQ(KX_ReadChanEx(KXCLIENT_OUTSIDE2, 0, v.data(), 4, 0), 4);
  EXPECT_EQ(v, Seq(0, 4));
  EXPECT_EQ(KX_CheckChanEx(KXCLIENT_OUTSIDE2, 0), 6);
  EXPECT_EQ(KX_ReadChanEx(KXCLIENT_OUTSIDE2, 0, v.data(), 4, 1), 4);  // the newest 4
  EXPECT_EQ(v, Seq(6, 4));
  EXPECT_EQ(KX_CheckChanEx(KXCLIENT_OUTSIDE2, 0), 0);
  WriteValues(0, Seq(10, 5));
  KX_ResetBuffer(KXCLIENT_OUTSIDE2, -1);
  EXPECT_EQ(KX_CheckChanEx(KXCLIENT_OUTSIDE2, 0), 0);
  // The newest values across the wrap: the result is the number taken from the start.
  WriteValues(0, Seq(15, cap - 15));
  WriteValues(0, Seq(cap, 3));  // write position 3
  std::vector<std::uint32_t> w(5);
  EXPECT_EQ(KX_ReadChanEx(KXCLIENT_OUTSIDE2, 0, w.data(), 5, 1), 3);
  EXPECT_EQ(w, Seq(cap - 2, 5));
  // A single channel may be reset; an index out of range does nothing.
  KX_ResetBuffer(KXCLIENT_OUTSIDE2, 0);
  KX_ResetBuffer(KXCLIENT_OUTSIDE2, 1);
  EXPECT_EQ(KX_CheckChanEx(KXCLIENT_OUTSIDE2, 0), 0);
}

// Values that would reach outside the rings, the table or the header are ignored:
// nothing is written, nothing is returned.
TEST(LinkRing, OversizedAndNegativeCountsAreIgnored) {
  Raw raw;
  ASSERT_TRUE(raw.Ok());
  const int n = 2048;
  const std::int32_t cap = 7622;
  KX_SetNrOfChan(n);
  WriteValues(0, Seq(1, 5));
  std::vector<std::uint32_t> big = Seq(100, cap + 1);
  const std::uint32_t neighbour = raw.RingValue(n, 1, 0);
  for (int count : {cap + 1, -1, -cap}) {
    SCOPED_TRACE(count);
    KX_WriteChan(0, big.data(), count);
    EXPECT_EQ(raw.I32(raw.Rec(0, 0, n, kWritePos)), 5);
    EXPECT_EQ(raw.RingValue(n, 1, 0), neighbour) << "ran into the next channel's ring";
    KX_FreezeBuffers(KXCLIENT_DISPLAY);
    std::vector<std::uint32_t> dest(static_cast<std::size_t>(cap) + 8, 0xAAAAAAAA);
    KX_ReadChan(KXCLIENT_DISPLAY, 0, dest.data(), count);
    KX_ReadChanFromEnd(KXCLIENT_DISPLAY, 0, dest.data(), count);
    EXPECT_EQ(KX_ReadChanEx(KXCLIENT_DISPLAY, 0, dest.data(), count, 1), 0);
    EXPECT_EQ(EX_GetData(0, 0, dest.data(), count), 0);
    EXPECT_EQ(dest[0], 0xAAAAAAAAu);
    EXPECT_EQ(raw.I32(raw.Rec(0, 0, n, kReadPos)), 0);
  }
  // A full ring in one call is still allowed.
  KX_WriteChan(0, big.data(), cap);
  EXPECT_EQ(raw.I32(raw.Rec(0, 0, n, kWritePos)), 5);  // 5 + cap wraps once to 5
  EXPECT_EQ(raw.RingValue(n, 0, 4), 100u + cap - 1);
}

TEST(LinkHeader, IndicesOutsideTheirRangeAreIgnored) {
  Raw raw;
  ASSERT_TRUE(raw.Ok());
  KX_QuitCommand();
  KX_SetXUnit("s");
  KX_Register(KXCLIENT_OUTSIDE1, 0);
  // Client 5 would land on the command slot, output 32 on the first new-value flag,
  // output -1 on the x-axis unit.
  KX_Register(static_cast<KXCLIENT>(5), 0x12345678);
  EX_Register(-1, 0x12345678);
  EXPECT_EQ(raw.I32(28), 0);
  EXPECT_EQ(raw.U32(8 + 4 * 4), 0u);  // hClientWnd[4] keeps what it had (0 here)
  KX_Analogout(32, 1.0);
  KX_Analogout(-1, 1.0);
  KX_Analogout(1000000, 1.0);
  EXPECT_EQ(raw.U8(584), 0);
  EXPECT_STREQ(KX_GetXUnit(), "s");
  EXPECT_FALSE(KX_AnalogoutState(32));
  EXPECT_EQ(KX_AnalogoutGet(-1), 0.0);

  KX_SetNrOfChan(2);
  WriteValues(0, Seq(1, 3));
  for (int bad : {-1, 5, 77}) {
    const auto k = static_cast<KXCLIENT>(bad);
    KX_FreezeBuffers(k);
    EXPECT_EQ(KX_CheckChan(k, 0), 0);
    std::uint32_t v = 0xAAAAAAAA;
    KX_ReadChan(k, 0, &v, 1);
    KX_ReadChanEx(k, 0, &v, 1, 0);
    KX_ResetBuffer(k, -1);
    EXPECT_EQ(v, 0xAAAAAAAAu);
    EXPECT_EQ(EX_GetDataAvailable(bad), 0);
  }
  EXPECT_EQ(raw.I32(28), 0);

  // Blob ranges must lie inside the 1,000,000 bytes.
  std::vector<char> bytes(16, 'x');
  KX_WriteBlob(bytes.data(), 999990, 16);
  KX_WriteBlob(bytes.data(), -8, 16);
  KX_WriteBlob(bytes.data(), 0x7FFFFFF0, 0x20);  // offset + length overflows an int
  KX_WriteBlob(bytes.data(), 0, -1);
  std::vector<char> back(16, 'y');
  KX_ReadBlob(back.data(), 999990, 16);
  KX_ReadBlob(back.data(), 0, -5);
  EXPECT_EQ(back, std::vector<char>(16, 'y'));
  KX_WriteBlob(bytes.data(), 1000000 - 16, 16);
  KX_ReadBlob(back.data(), 1000000 - 16, 16);
  EXPECT_EQ(back, bytes);
}

TEST(LinkHeader, RegistrationAndFlags) {
  Raw raw;
  ASSERT_TRUE(raw.Ok());
  KX_Register(KXCLIENT_DISPLAY, 0x81000001);
  EXPECT_TRUE(KX_IsSkorvaThere());
  EXPECT_EQ(raw.U32(8), 0x81000001u);
  KX_Register(KXCLIENT_RECORDER, 0x82000002);  // any other client clears the flag
  EXPECT_FALSE(KX_IsSkorvaThere());
  EXPECT_EQ(raw.U32(8 + 16), 0x82000002u);
  EXPECT_EQ(raw.U8(4), 0);
  EX_Register(0, 0x81000003);
  EXPECT_TRUE(KX_IsSkorvaThere());
  KX_Skorva(false);
  EXPECT_FALSE(KX_IsSkorvaThere());
  KX_Register(KXCLIENT_RECORDER, 0);

  KX_Run(true);
  EXPECT_TRUE(KX_IsRunning());
  EXPECT_EQ(raw.U8(288), 1);
  KX_Run(false);
  EXPECT_FALSE(KX_IsRunning());
}

TEST(LinkHeader, TextsAreCutToTheirFields) {
  Raw raw;
  ASSERT_TRUE(raw.Ok());
  const std::string longText(400, 'a');
  KX_SetXUnit(longText.c_str());
  EXPECT_EQ(std::string(KX_GetXUnit()), std::string(31, 'a'));
  KX_WriteCommand(longText.c_str());
  EXPECT_EQ(std::string(KX_ReadCommand()), std::string(255, 'a'));
  EXPECT_STREQ(raw.Bytes(32), KX_ReadCommand());
  KX_SetState(longText.c_str());
  EXPECT_EQ(std::string(KX_GetState()), std::string(255, 'a'));
  EXPECT_STREQ(raw.Bytes(616), KX_GetState());
  KX_WriteCommand("kurz");  // a shorter text leaves nothing of the longer one behind
  EXPECT_STREQ(KX_ReadCommand(), "kurz");
  EXPECT_EQ(raw.U8(32 + 100), 0);
  KX_WriteCommand(nullptr);
  EXPECT_STREQ(KX_ReadCommand(), "");
  // 8-bit texts pass unchanged.
  KX_SetState(
      "M\xfc\x64\xe9 \xb0"
      "C");
  EXPECT_STREQ(KX_GetState(),
               "M\xfc\x64\xe9 \xb0"
               "C");
}

TEST(LinkChannels, DefinitionsAndQueries) {
  Raw raw;
  ASSERT_TRUE(raw.Ok());
  const int n = 3;
  KX_SetNrOfChan(n);
  KX_SetChanDef(1, 17, "1234567890123", "Drehzahl", "1/min\xb2", "bipolar", 0.001, -1.0, 1.0, -10.0,
                10.0, 0x0F);
  KX_SetChanDef(3, 1, "x", "x", "x", "x", 1, 1, 1, 1, 1, 1);  // out of range: nothing
  EXPECT_STREQ(KX_GetChanMstnr(1), "123456789");              // 10-byte field
  EXPECT_STREQ(KX_GetChanName(1), "Drehzahl");
  EXPECT_STREQ(KX_GetChanUnit(1), "1/min\xb2");
  EXPECT_EQ(KX_GetChanPChan(1), 17);
  EXPECT_EQ(KX_GetChanClkrate(1), 0.001);
  EXPECT_EQ(KX_GetDigMsk(1), 0x0F);
  // In block 0 at the fixed offsets.
  EXPECT_STREQ(raw.Bytes(raw.Rec(0, 1, n, 10)), "Drehzahl");
  EXPECT_STREQ(raw.Bytes(raw.Rec(0, 1, n, 286)), "bipolar");
  EXPECT_EQ(raw.I32(raw.Rec(0, 1, n, 368)), 17);
  EXPECT_EQ(raw.F64(raw.Rec(0, 1, n, 392)), -10.0);
  EXPECT_EQ(raw.F64(raw.Rec(0, 1, n, 408)), 0.001);
  EXPECT_EQ(raw.I32(raw.Rec(0, 1, n, 416)), 0x0F);

  double r1 = 0, r2 = 0, r3 = 0, r4 = 0;
  KX_GetChanRange(1, r1, r2, r3, r4);
  EXPECT_EQ(r1, -1.0);
  EXPECT_EQ(r2, 1.0);
  EXPECT_EQ(r3, -10.0);
  EXPECT_EQ(r4, 10.0);
  double u1 = 5, u2 = 5, u3 = 5, u4 = 5;
  KX_GetChanRange(-1, u1, u2, u3, u4);
  EXPECT_EQ(u1 + u2 + u3 + u4, 20.0);

  int pchan = 0, msk = 0;
  char mstnr[10], name[256], unit[20], pol[82];
  double clk = 0, g1 = 0, g2 = 0;
  KX_GetChanDef(1, &pchan, mstnr, name, unit, pol, &clk, &g1, &g2, &msk);
  EXPECT_EQ(pchan, 17);
  EXPECT_STREQ(mstnr, "123456789");
  EXPECT_STREQ(pol, "bipolar");
  EXPECT_EQ(g2, 1.0);
  EXPECT_EQ(msk, 0x0F);

  KX_SetChanName(2, "Temperatur");
  KX_SetChanUnit(2,
                 "\xb0"
                 "C");
  KX_SetChanPolarity(2, "unipolar");
  KX_SetChanClk(2, 0.5);
  char name2[256] = "old", unit2[20] = "old";
  EX_GetChannelDef(2, &pchan, nullptr, name2, unit2);
  EXPECT_STREQ(name2, "Temperatur");
  EXPECT_STREQ(unit2,
               "\xb0"
               "C");
  EXPECT_EQ(EX_GetChannelCount(), n);
  EX_GetChannelDef(3, &pchan, mstnr, name2, unit2);  // out of range: untouched
  EXPECT_STREQ(name2, "Temperatur");

  for (int bad : {-1, 3, 1 << 30}) {
    EXPECT_EQ(KX_GetChanName(bad), nullptr);
    EXPECT_EQ(KX_GetChanMstnr(bad), nullptr);
    EXPECT_EQ(KX_GetChanUnit(bad), nullptr);
    EXPECT_EQ(KX_GetChanPChan(bad), 0);
    EXPECT_EQ(KX_GetChanClkrate(bad), 0.0);
    EXPECT_EQ(KX_GetDigMsk(bad), 0);
  }
}

TEST(LinkHeader, CommandSlotAndAnalogOutputs) {
  KX_QuitCommand();
  EXPECT_TRUE(KX_IsCommandDone());
  EXPECT_TRUE(KX_SetCommand(static_cast<ECOMMAND>(3)));
  EXPECT_FALSE(KX_IsCommandDone());
  EXPECT_FALSE(KX_SetCommand(static_cast<ECOMMAND>(4)));  // occupied: the old one stays
  EXPECT_EQ(KX_GetCommand(), static_cast<ECOMMAND>(3));
  KX_QuitCommand();
  EXPECT_EQ(KX_GetCommand(), ECOMMAND_NONE);
  EXPECT_TRUE(KX_SetCommand(static_cast<ECOMMAND>(4)));
  EXPECT_EQ(KX_GetCommand(), static_cast<ECOMMAND>(4));
  KX_QuitCommand();

  KX_AnalogoutGet(31);
  EXPECT_FALSE(KX_AnalogoutState(31));
  KX_Analogout(31, -4.25);
  EXPECT_TRUE(KX_AnalogoutState(31));
  EXPECT_FALSE(KX_AnalogoutState(30));
  EXPECT_EQ(KX_AnalogoutGet(31), -4.25);
  EXPECT_FALSE(KX_AnalogoutState(31));
  EXPECT_EQ(KX_AnalogoutGet(31), -4.25);  // the value stays without the flag
}

TEST(LinkChannels, SmallestAvailableCount) {
  KX_SetNrOfChan(3);
  WriteValues(0, Seq(0, 8));
  WriteValues(1, Seq(0, 3));
  WriteValues(2, Seq(0, 5));
  EXPECT_EQ(EX_GetDataAvailable(2), 3);  // freezes client 2 itself
  std::vector<std::uint32_t> v(3);
  EX_GetData(2, 1, v.data(), 3);
  EXPECT_EQ(v, Seq(0, 3));
  EXPECT_EQ(EX_GetDataAvailable(2), 0);
}

// A reader that falls more than a ring behind is told exactly how many values it lost and
// goes on with the oldest the ring still holds, by a freeze (client 0) and by a live read
// (client 2), however many laps the writer ran.
TEST(LinkRing, ALappedReaderSkipsToTheOldestHeldAndCountsWhatItLost) {
  const int n = 2048;
  const std::int32_t cap = 7622;
  struct Case {
    std::int64_t written;  // between two reads
    std::int64_t lost;
  };
  for (Case c : {Case{cap - 1, 0}, Case{cap, 1}, Case{cap + 100, 101},
                 Case{5LL * cap + 7, 4LL * cap + 8}, Case{3, 0}}) {
    SCOPED_TRACE(c.written);
    KX_SetNrOfChan(n);
    std::uint32_t next = 0;
    auto write = [&](std::int64_t count) {
      for (; count > 0; count -= cap) {
        const int now = static_cast<int>(std::min<std::int64_t>(count, cap));
        WriteValues(9, Seq(next, now));
        next += static_cast<std::uint32_t>(now);
      }
    };
    write(1000);
    KX_FreezeBuffers(KXCLIENT_DISPLAY);
    ASSERT_EQ(Read(KXCLIENT_DISPLAY, 9, 1000), Seq(0, 1000));
    std::vector<std::uint32_t> live(static_cast<std::size_t>(cap));
    ASSERT_EQ(KX_ReadChanEx(KXCLIENT_OUTSIDE2, 9, live.data(), 1000, 0), 1000);

    write(c.written);
    const std::int64_t held = c.written - c.lost;
    const auto first = static_cast<std::uint32_t>(1000 + c.lost);
    KX_FreezeBuffers(KXCLIENT_DISPLAY);
    EXPECT_EQ(KX_GetLostValues(KXCLIENT_DISPLAY, 9), c.lost);
    EXPECT_EQ(EX_GetDataLost(0, 9), c.lost);
    EXPECT_EQ(KX_GetLostValues(KXCLIENT_DISPLAY, 8), 0) << "the neighbour kept up";
    ASSERT_EQ(KX_CheckChan(KXCLIENT_DISPLAY, 9), held);
    EXPECT_EQ(Read(KXCLIENT_DISPLAY, 9, static_cast<int>(held)),
              Seq(first, static_cast<int>(held)));
    EXPECT_EQ(KX_CheckChanEx(KXCLIENT_OUTSIDE2, 9), held);
    const int taken = KX_ReadChanEx(KXCLIENT_OUTSIDE2, 9, live.data(), static_cast<int>(held), 0);
    EXPECT_EQ(KX_GetLostValues(KXCLIENT_OUTSIDE2, 9), c.lost);
    EXPECT_GT(taken, 0);
    EXPECT_EQ(live.front(), first);
    EXPECT_EQ(KX_CheckChanEx(KXCLIENT_OUTSIDE2, 9), 0);

    // From here on they keep up again.
    write(10);
    KX_FreezeBuffers(KXCLIENT_DISPLAY);
    EXPECT_EQ(KX_GetLostValues(KXCLIENT_DISPLAY, 9), 0);
    EXPECT_EQ(Read(KXCLIENT_DISPLAY, 9, KX_CheckChan(KXCLIENT_DISPLAY, 9)), Seq(next - 10, 10));
  }
}

// Whatever another process writes into the table, no call reaches outside the rings, the
// caller's buffers or a text's field; out-of-range values read as no channels or nothing
// new, and the next layout the recorder makes works again.
TEST(LinkFaults, DamagedFieldsReadAsNothingAndTheNextLayoutMends) {
  Raw raw;
  ASSERT_TRUE(raw.Ok());
  const int n = 4;
  const std::int32_t cap = Capacity(n);
  struct Damage {
    const char* what;
    std::function<void(Raw&)> apply;
  };
  const std::int64_t chan1 = raw.Rec(0, 1, n, 0);
  const std::vector<Damage> damages = {
      {"huge channel count", [](Raw& r) { r.PutValue<std::int32_t>(0, 0x7fffffff); }},
      {"negative channel count", [](Raw& r) { r.PutValue<std::int32_t>(0, -7); }},
      {"largest channel count", [](Raw& r) { r.PutValue<std::int32_t>(0, 29382); }},
      {"capacity", [&](Raw& r) { r.PutValue<std::int32_t>(chan1 + kCapacity, 0x7fffffff); }},
      {"capacity of another client",
       [&](Raw& r) { r.PutValue<std::int32_t>(r.Rec(1, 1, n, kCapacity), cap / 2); }},
      {"ring offset", [&](Raw& r) { r.PutValue<std::int32_t>(chan1 + kRingOffset, 66000000); }},
      {"write position", [&](Raw& r) { r.PutValue<std::int32_t>(chan1 + kWritePos, -3); }},
      {"lap and position", [&](Raw& r) { r.PutValue<std::uint64_t>(chan1 + 424, ~0ULL); }},
      {"read position", [&](Raw& r) { r.PutValue<std::int32_t>(chan1 + kReadPos, 1 << 30); }},
      {"frozen positions",
       [&](Raw& r) {
         r.PutValue<std::int32_t>(chan1 + kFrozenWrite, -1);
         r.PutValue<std::int32_t>(chan1 + kFrozenRead, 0x7fffffff);
       }},
      {"texts without an end",
       [&](Raw& r) {
         const std::string x(456, 'x');
         r.Put(chan1, x.data(), 368);  // Mstnr, name, unit and polarity to the last byte
         r.Put(32, x.data(), 256);     // command text
         r.Put(296, x.data(), 32);     // x-axis unit
         r.Put(616, x.data(), 256);    // state text
       }},
      {"everything 0xFF",
       [&](Raw& r) {
         const std::vector<char> ff(static_cast<std::size_t>(kTable) + 5 * n * kRecord, '\xff');
         r.Put(0, ff.data(), ff.size());
       }},
  };
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.what);
    KX_SetNrOfChan(n);
    WriteValues(1, Seq(1, 20));
    KX_FreezeBuffers(KXCLIENT_DISPLAY);
    ASSERT_EQ(KX_CheckChan(KXCLIENT_DISPLAY, 1), 20);
    Read(KXCLIENT_DISPLAY, 1, 20);
    const std::int64_t ring2 = raw.I32(raw.Rec(0, 2, n, kRingOffset));
    const std::uint32_t ring2Start = raw.U32(ring2);
    d.apply(raw);

    // Every kind of call, for every channel the damaged count might name.
    EXPECT_GE(KX_GetNrOfChan(), 0);
    EXPECT_LE(KX_GetNrOfChan(), 29382);
    const std::vector<std::uint32_t> block = Seq(500, cap);
    std::vector<std::uint32_t> dest(static_cast<std::size_t>(cap) + 16, 0xAAAAAAAA);
    KX_WriteChan(1, block.data(), 7);
    KX_WriteChanOneFloatValue(1, block.data());
    KX_WriteChan(1, block.data(), cap);
    EXPECT_EQ(raw.U32(ring2), ring2Start) << "wrote into the next channel's ring";
    for (int ch = 0; ch < std::max(n, KX_GetNrOfChan()) && ch < 64; ++ch) {
      for (KXCLIENT k : {KXCLIENT_DISPLAY, KXCLIENT_OUTSIDE1}) {
        KX_FreezeBuffers(k);
        const int avail = KX_CheckChan(k, ch);
        EXPECT_GE(avail, 0);
        EXPECT_LE(avail, cap);
        KX_ReadChan(k, ch, dest.data(), std::min(avail, cap));
        KX_ReadChanFromEnd(k, ch, dest.data(), std::min(avail, 5));
        const int live = KX_CheckChanEx(k, ch);
        EXPECT_GE(live, 0);
        KX_ReadChanEx(k, ch, dest.data(), std::min(live, cap), 0);
        EXPECT_GE(KX_GetLostValues(k, ch), 0);
      }
      for (const char* t : {KX_GetChanName(ch), KX_GetChanMstnr(ch), KX_GetChanUnit(ch)})
        if (t) {
          EXPECT_LT(std::strlen(t), 256u);
        }
      char name[256], mstnr[10], unit[20], pol[82];
      KX_GetChanDef(ch, nullptr, mstnr, name, unit, pol, nullptr, nullptr, nullptr, nullptr);
    }
    EXPECT_EQ(dest[static_cast<std::size_t>(cap)], 0xAAAAAAAAu) << "read past the count";
    EXPECT_LT(std::strlen(KX_ReadCommand()), 256u);
    EXPECT_LT(std::strlen(KX_GetState()), 256u);
    EXPECT_LT(std::strlen(KX_GetXUnit()), 32u);
    EX_GetDataAvailable(1);

    // The recorder lays the channels out again: all is well.
    KX_SetNrOfChan(n);
    EXPECT_EQ(KX_GetNrOfChan(), n);
    KX_FreezeBuffers(KXCLIENT_DISPLAY);
    EXPECT_EQ(KX_CheckChan(KXCLIENT_DISPLAY, 1), 0);
    WriteValues(1, Seq(77, 3));
    KX_FreezeBuffers(KXCLIENT_DISPLAY);
    EXPECT_EQ(KX_GetLostValues(KXCLIENT_DISPLAY, 1), 0);
    ASSERT_EQ(KX_CheckChan(KXCLIENT_DISPLAY, 1), 3);
    EXPECT_EQ(Read(KXCLIENT_DISPLAY, 1, 3), Seq(77, 3));
    EXPECT_EQ(raw.RingValue(n, 1, 0), 77u);
  }
}

// A damaged write position or lap word is mended by the writer's next write: readers lose
// at most what the damage made unreadable, and go on without a new layout.
TEST(LinkFaults, TheWriterMendsItsOwnPositions) {
  Raw raw;
  ASSERT_TRUE(raw.Ok());
  const int n = 4;
  KX_SetNrOfChan(n);
  WriteValues(3, Seq(0, 50));
  KX_FreezeBuffers(KXCLIENT_DISPLAY);
  Read(KXCLIENT_DISPLAY, 3, 50);
  const std::int32_t cap = Capacity(n);
  raw.PutValue<std::uint64_t>(raw.Rec(0, 3, n, 424), (3ULL << 32) | 0x7fffffffu);
  KX_FreezeBuffers(KXCLIENT_DISPLAY);
  EXPECT_EQ(KX_CheckChan(KXCLIENT_DISPLAY, 3), 0) << "a position outside the ring: nothing new";
  WriteValues(3, Seq(50, 5));  // goes on from the live position, 50
  EXPECT_EQ(raw.I32(raw.Rec(0, 3, n, kWritePos)), 55);
  KX_FreezeBuffers(KXCLIENT_DISPLAY);
  // The damaged lap count stays: the reader sees a jump of three laps and counts it as
  // lost (all but the ring's newest cap - 1 values), then follows on.
  EXPECT_EQ(KX_GetLostValues(KXCLIENT_DISPLAY, 3), 3LL * cap + 5 - (cap - 1));
  Read(KXCLIENT_DISPLAY, 3, KX_CheckChan(KXCLIENT_DISPLAY, 3));
  WriteValues(3, Seq(55, 4));
  KX_FreezeBuffers(KXCLIENT_DISPLAY);
  EXPECT_EQ(KX_GetLostValues(KXCLIENT_DISPLAY, 3), 0);
  EXPECT_EQ(Read(KXCLIENT_DISPLAY, 3, KX_CheckChan(KXCLIENT_DISPLAY, 3)), Seq(55, 4));

  // A read position outside the ring is mended by the reader: what comes next arrives,
  // for the frozen and the live path alike.
  for (KXCLIENT k : {KXCLIENT_DISPLAY, KXCLIENT_OUTSIDE2}) {
    KX_ResetBuffer(k, 3);
    raw.PutValue<std::int32_t>(raw.Rec(k, 3, n, kReadPos), -12345);
    KX_FreezeBuffers(k);
    EXPECT_EQ(KX_CheckChan(k, 3), 0);
    EXPECT_EQ(KX_CheckChanEx(k, 3), 0);
    WriteValues(3, Seq(60, 2));
    KX_FreezeBuffers(k);
    EXPECT_EQ(Read(k, 3, KX_CheckChan(k, 3)), Seq(60, 2)) << k;
  }
}
