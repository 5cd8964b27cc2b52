// The FlexRay card's bus data without a device: signals cut out of payloads, the cycle
// filter, which records reach which signals, the rings read into frames, the clock across
// the device's 32-bit wrap.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "FlexRayBusData.h"

namespace {

BusSignalDescriptor Layout(int startBit, int length, int format) {
  BusSignalDescriptor d;
  SetBusSignalLayout(d, startBit, length, format);
  return d;
}

// A record as the plug-in writes it.
std::vector<std::uint8_t> Record(int kind, std::uint32_t id, std::uint32_t time, int channel = 0,
                                 int cycle = 0, std::vector<std::uint8_t> payload = {}) {
  BusRecord r;
  std::memset(&r, 0, sizeof r);
  r.nKind = static_cast<std::uint8_t>(kind);
  r.nId = id;
  r.nTime = time;
  r.nChannel = static_cast<std::uint8_t>(channel);
  r.nCycle = static_cast<std::int16_t>(cycle);
  std::memcpy(r.data, payload.data(), std::min<std::size_t>(payload.size(), sizeof r.data));
  std::vector<std::uint8_t> bytes(sizeof r);
  std::memcpy(bytes.data(), &r, sizeof r);
  return bytes;
}

void Append(std::vector<std::uint8_t>& all, const std::vector<std::uint8_t>& record) {
  all.insert(all.end(), record.begin(), record.end());
}

int Count(const std::vector<std::uint8_t>& all) {
  return static_cast<int>(all.size() / sizeof(BusRecord));
}

}  // namespace

TEST(FlexRayBus, ExtractionByLayout) {
  struct Case {
    const char* what;
    int startBit, length, format;
    std::vector<std::uint8_t> payload;  // from byte 0
    std::uint32_t value;
  };
  std::vector<std::uint8_t> ff(32, 0);
  const Case cases[] = {
      // 0xABC at bit 20: byte 2 carries its low nibble in bits 4..7.
      {"12-bit Intel at bit 20", 20, 12, 0, {0, 0, 0xC0, 0xAB, 0xFF}, 0xABC},
      {"signed 8-bit Motorola of 0xFF", 8, 8, 3, {0, 0xFF}, 0xFFFF},
      {"signed 8-bit Intel of 0x80", 0, 8, 1, {0x80}, 0xFF80},
      {"unsigned 16-bit Motorola", 8, 16, 2, {0x12, 0x34}, 0x1234},
      {"unsigned 8-bit Motorola keeps its sign bit", 0, 8, 2, {0xFF}, 0x00FF},
      {"32 bits Intel across four bytes", 0, 32, 0, {0x78, 0x56, 0x34, 0x12}, 0x12345678},
      {"signed 20 bits Motorola", 16, 20, 3, {0x0F, 0xFF, 0xFE}, 0xFFFFFFFE},
      {"the last byte read with zeros behind it", 2040, 8, 0, {}, 0x5A},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::uint8_t> payload(QZ_BUS_PAYLOAD_BYTES, 0);
    std::copy(c.payload.begin(), c.payload.end(), payload.begin());
    if (c.startBit == 2040) payload[255] = 0x5A;
    const BusSignalDescriptor d = Layout(c.startBit, c.length, c.format);
    std::uint32_t v = 0;
    ASSERT_TRUE(ExtractBusValue(d, payload.data(), v));
    EXPECT_EQ(c.value, v);
  }
  const BusSignalDescriptor d = Layout(20, 12, 0);
  EXPECT_EQ(2, d.byteIndex);
  EXPECT_EQ(4, d.shift);
  EXPECT_EQ(0xFFFu, d.mask);
  EXPECT_FALSE(d.wide);
  EXPECT_TRUE(Layout(0, 17, 0).wide);
  // A wide signal of a real format has no integer value.
  std::vector<std::uint8_t> payload(QZ_BUS_PAYLOAD_BYTES, 0);
  std::uint32_t v = 0;
  EXPECT_FALSE(ExtractBusValue(Layout(0, 32, 10), payload.data(), v));
}

TEST(FlexRayBus, SignalsMustLieInThePayload) {
  EXPECT_TRUE(BusSignalFits(2040, 8, 0));
  EXPECT_FALSE(BusSignalFits(2041, 8, 0));
  EXPECT_FALSE(BusSignalFits(2040, 16, 1));
  EXPECT_TRUE(BusSignalFits(8, 16, 2));   // Motorola: bytes 1 and 0
  EXPECT_FALSE(BusSignalFits(0, 16, 3));  // Motorola from byte 0 down: before byte 0
  EXPECT_FALSE(BusSignalFits(-1, 8, 0));
  EXPECT_FALSE(BusSignalFits(0, 33, 0));
  EXPECT_FALSE(BusSignalFits(0, 0, 0));
}

TEST(FlexRayBus, CycleFilterTakesItsCycles) {
  struct Case {
    int base, repetition;
    std::vector<int> taken;  // of cycles 0..11
  };
  const Case cases[] = {
      {1, 4, {1, 5, 9}},
      // The counter below the base: cycles 2 and 7 for base 7, repetition 5.
      {7, 5, {2, 7}},
      {0, 1, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.base * 100 + c.repetition);
    CFlexRayBusData bus;
    BusSignalDescriptor d = Layout(0, 8, 0);
    d.id = 40;
    d.bus = 0;
    d.baseCycle = c.base;
    d.cycleRep = c.repetition;
    ASSERT_TRUE(bus.FlexRay().Add(d, 0));
    bus.FlexRay().BuildIndex();
    std::vector<std::uint8_t> all;
    for (int cycle = 0; cycle < 12; ++cycle)
      Append(all, Record(QZ_BUS_KIND_FLEXRAY, 40, static_cast<std::uint32_t>(cycle * 10),
                         QZ_BUS_FLEXRAY_A, cycle, {static_cast<std::uint8_t>(cycle)}));
    bus.ReadRecords(all.data(), Count(all));
    const BusValueRing& ring = bus.FlexRay().Ring(0);
    ASSERT_EQ(static_cast<std::int64_t>(c.taken.size()), ring.writeCount);
    for (std::size_t k = 0; k < c.taken.size(); ++k) EXPECT_EQ(c.taken[k], ring.values[k]);
  }
}

TEST(FlexRayBus, RecordsReachTheSignalsOfTheirBus) {
  CFlexRayBusData bus;
  // Identifier 0x100 on CAN 1 and CAN 2, and slot 0x100 on FlexRay A and B.
  for (int b = 0; b < 2; ++b) {
    BusSignalDescriptor can = Layout(0, 8, 0);
    can.id = 0x100;
    can.bus = b;
    ASSERT_TRUE(bus.Can().Add(can, b));
    BusSignalDescriptor flexRay = Layout(0, 8, 0);
    flexRay.id = 0x100;
    flexRay.bus = b;
    ASSERT_TRUE(bus.FlexRay().Add(flexRay, 2 + b));
  }
  BusSignalDescriptor extended = Layout(8, 16, 0);
  extended.id = 0x1ABCDEF;
  extended.bus = 2;
  ASSERT_TRUE(bus.Can().Add(extended, 4));
  bus.Can().BuildIndex();
  bus.FlexRay().BuildIndex();
  std::vector<std::uint8_t> all;
  Append(all, Record(QZ_BUS_KIND_CAN1, 0x100, 0, 0, 0, {11}));
  Append(all, Record(QZ_BUS_KIND_CAN2, 0x100, 1, 0, 0, {22}));
  Append(all, Record(7, 0x100, 2, 0, 0, {33}));  // a CAN frame of no particular bus
  Append(all, Record(QZ_BUS_KIND_FLEXRAY, 0x100, 3, QZ_BUS_FLEXRAY_B, 0, {44}));
  Append(all, Record(QZ_BUS_KIND_FLEXRAY, 0x100, 4, 0, 0, {55}));  // either channel
  Append(all, Record(QZ_BUS_KIND_CAN3, 0x1ABCDEF | QZ_BUS_ID_EXTENDED, 5, 0, 0, {0, 0x34, 0x12}));
  Append(all, Record(QZ_BUS_KIND_CAN1, 0x101, 6, 0, 0, {99}));  // no signal
  bus.ReadRecords(all.data(), Count(all));
  const CBusSignalFamily& can = bus.Can();
  ASSERT_EQ(2, can.Ring(0).writeCount);  // CAN 1: its own frame and the one of no bus
  EXPECT_EQ(11, can.Ring(0).values[0]);
  EXPECT_EQ(33, can.Ring(0).values[1]);
  ASSERT_EQ(2, can.Ring(1).writeCount);
  EXPECT_EQ(22, can.Ring(1).values[0]);
  ASSERT_EQ(1, can.Ring(2).writeCount);
  EXPECT_EQ(0x1234, static_cast<std::uint16_t>(can.Ring(2).values[0]));
  const CBusSignalFamily& flexRay = bus.FlexRay();
  ASSERT_EQ(1, flexRay.Ring(0).writeCount);
  EXPECT_EQ(55, flexRay.Ring(0).values[0]);
  ASSERT_EQ(2, flexRay.Ring(1).writeCount);
  EXPECT_EQ(44, flexRay.Ring(1).values[0]);
  EXPECT_EQ(6, bus.BusTime());
}

TEST(FlexRayBus, WideSignalsUseTwoRings) {
  CFlexRayBusData bus;
  BusSignalDescriptor d = Layout(0, 32, 1);
  d.id = 5;
  ASSERT_TRUE(bus.Can().Add(d, 3));
  bus.Can().BuildIndex();
  EXPECT_EQ(2, bus.Can().RingCount());
  std::vector<std::uint8_t> all;
  Append(all, Record(QZ_BUS_KIND_CAN1, 5, 100, 0, 0, {0x78, 0x56, 0x34, 0x82}));
  bus.ReadRecords(all.data(), Count(all));
  std::int16_t frame[8] = {};
  bus.WriteFrame(0, 0.001, frame);
  EXPECT_EQ(0x5678, static_cast<std::uint16_t>(frame[3]));
  EXPECT_EQ(0x8234, static_cast<std::uint16_t>(frame[4]));
  std::int32_t both = 0;
  std::memcpy(&both, frame + 3, 4);
  EXPECT_EQ(static_cast<std::int32_t>(0x82345678u), both);
}

TEST(FlexRayBus, FramesTakeTheNewestValueNotAfterThem) {
  CFlexRayBusData bus;
  BusSignalDescriptor d = Layout(0, 16, 0);
  d.id = 1;
  ASSERT_TRUE(bus.Can().Add(d, 0));
  bus.Can().BuildIndex();
  std::int16_t frame[1] = {};
  // Nothing came yet: 0.
  bus.WriteFrame(0, 0.001, frame);
  EXPECT_EQ(0, frame[0]);
  // Values at 0.5, 2.0 and 2.5 ms (times from the first record, which came at 0.5 ms of
  // the device's clock: the device's clock is counted from it).
  std::vector<std::uint8_t> all;
  Append(all, Record(QZ_BUS_KIND_CAN1, 1, 1000, 0, 0, {10}));
  Append(all, Record(QZ_BUS_KIND_CAN1, 1, 2500, 0, 0, {20}));
  Append(all, Record(QZ_BUS_KIND_CAN1, 1, 3000, 0, 0, {30}));
  bus.ReadRecords(all.data(), Count(all));
  struct Step {
    std::int64_t frame;
    std::int16_t value;
  };
  // Frames every 1 ms: frame 0 at the first value's time takes it; frame 1 holds it;
  // frame 2 (2 ms) takes the newest of the values of 1.5 and 2 ms; the tail keeps it.
  const Step steps[] = {{0, 10}, {1, 10}, {2, 30}, {3, 30}, {4, 30}};
  for (const Step& s : steps) {
    bus.WriteFrame(s.frame, 0.001, frame);
    EXPECT_EQ(s.value, frame[0]) << "frame " << s.frame;
  }
  // A later batch: the value of 5 ms reaches frame 5, and the tail of a batch is no
  // longer one entry behind.
  all.clear();
  Append(all, Record(QZ_BUS_KIND_CAN1, 1, 6000, 0, 0, {40}));
  bus.ReadRecords(all.data(), Count(all));
  bus.WriteFrame(5, 0.001, frame);
  EXPECT_EQ(40, frame[0]);
}

TEST(FlexRayBus, AFrameBeforeTheFirstValueTakesIt) {
  CFlexRayBusData bus;
  BusSignalDescriptor a = Layout(0, 16, 0);
  a.id = 1;
  BusSignalDescriptor b = Layout(0, 16, 0);
  b.id = 2;
  ASSERT_TRUE(bus.Can().Add(a, 0));
  ASSERT_TRUE(bus.Can().Add(b, 1));
  bus.Can().BuildIndex();
  std::vector<std::uint8_t> all;
  Append(all, Record(QZ_BUS_KIND_CAN1, 1, 0, 0, 0, {1}));
  Append(all, Record(QZ_BUS_KIND_CAN1, 2, 5000, 0, 0, {2}));  // 5 ms after the first
  bus.ReadRecords(all.data(), Count(all));
  std::int16_t frame[2] = {};
  bus.WriteFrame(1, 0.001, frame);
  EXPECT_EQ(1, frame[0]);
  EXPECT_EQ(2, frame[1]);
}

TEST(FlexRayBus, OverwrittenEntriesAreSkipped) {
  CFlexRayBusData bus;
  BusSignalDescriptor d = Layout(0, 16, 0);
  d.id = 1;
  ASSERT_TRUE(bus.Can().Add(d, 0));
  bus.Can().BuildIndex();
  std::vector<std::uint8_t> all;
  const int n = BusValueRing::kSize + 100;
  for (int i = 0; i < n; ++i)
    Append(all, Record(QZ_BUS_KIND_CAN1, 1, static_cast<std::uint32_t>(i), 0, 0,
                       {static_cast<std::uint8_t>(i & 0xFF), static_cast<std::uint8_t>(i >> 8)}));
  bus.ReadRecords(all.data(), Count(all));
  std::int16_t frame[1] = {};
  bus.WriteFrame(0, 0.001, frame);  // 0 us: long overwritten; the oldest kept is later
  bus.WriteFrame(1, 0.001, frame);  // 1000 us: the value of 1000 us
  bus.WriteFrame(10, 0.001, frame);
  EXPECT_EQ(n - 1, frame[0]);
  EXPECT_EQ(n, bus.Can().Ring(0).readPos);
}

TEST(FlexRayBus, TheClockRunsOnAcrossTheWrap) {
  CFlexRayBusData bus;
  BusSignalDescriptor d = Layout(0, 8, 0);
  d.id = 3;
  ASSERT_TRUE(bus.Can().Add(d, 0));
  bus.Can().BuildIndex();
  const std::uint32_t start = 0xFFFFFFFFu - 4999999u;  // 5 s before the wrap
  for (int s = 0; s < 10; ++s) {
    std::vector<std::uint8_t> all;
    const std::uint32_t stamp = start + static_cast<std::uint32_t>(s) * 1000000u;
    Append(all, Record(QZ_BUS_KIND_CAN1, 3, stamp, 0, 0, {static_cast<std::uint8_t>(s)}));
    bus.ReadRecords(all.data(), Count(all));
    EXPECT_EQ(static_cast<std::int64_t>(s) * 1000000, bus.BusTime());
  }
  // A record a little older than the newest keeps its own time.
  std::vector<std::uint8_t> late;
  Append(late, Record(QZ_BUS_KIND_CAN1, 3, start + 8500000u, 0, 0, {99}));
  bus.ReadRecords(late.data(), Count(late));
  EXPECT_EQ(9000000, bus.BusTime());
  EXPECT_EQ(8500000, bus.Can().Ring(0).times[10]);
  std::int16_t frame[1] = {};
  bus.WriteFrame(9, 1.0, frame);
  EXPECT_EQ(99, frame[0]);  // the newest entry not later than 9 s is the late one at 8.5 s
  bus.Restart();
  EXPECT_EQ(0, bus.BusTime());
}

TEST(FlexRayBus, FamiliesRefuseWhatTheyCannotHold) {
  CFlexRayBusData bus;
  BusSignalDescriptor d = Layout(0, 8, 0);
  for (int i = 0; i < CBusSignalFamily::kMaxRings; ++i) ASSERT_TRUE(bus.Can().Add(d, i));
  EXPECT_FALSE(bus.Can().Add(d, 0));
  bus.Can().Clear();
  EXPECT_EQ(0, bus.Can().RingCount());
  BusSignalDescriptor wide = Layout(0, 32, 0);
  for (int i = 0; i < CBusSignalFamily::kMaxRings / 2; ++i) ASSERT_TRUE(bus.Can().Add(wide, 2 * i));
  EXPECT_FALSE(bus.Can().Add(d, 0));
  EXPECT_EQ(CFlexRayBusData::FrameTime(3, 0.0001), 300);
  EXPECT_EQ(CFlexRayBusData::FrameTime(7, 0.00001), 70);
}
