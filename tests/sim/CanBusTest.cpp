// The simulated CAN bus of the device library (sim/device/SimCanBus.h) and the CAN
// interface plug-in stand-ins on it, loaded by their Windows names from the program folder
// as the CAN card loads them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>
#include <string>

#include "Library.h"
#include "PluginApi.h"
#include "SimCanBus.h"
#include "SimCanTraffic.h"
#include "SimStandIn.h"
#include "TestWorld.h"
#include "TextUtil.h"

namespace {

// Ports count from 1 in the text and from 0 once parsed. The names hold single-byte characters
// such as \xC4, where the blank after it also ends the escape. A '#' starts a remark that runs to
// the end of its line.
const char* const kScenario =
    "# two Vector ports and a Kvaser one\n"
    "port Vector:VN1630A Kanal 1\n"
    "port Vector:VN1630A Kanal 2\n"
    "port Kvaser:Leaf \xC4 1\n"
    "module 1 S/N=4711 Type=10 IDBase=1536 Format=0 Rate=500 Channels=8 Resolution=0 InfoMsg=1\n"
    "module 2 S/N=815 Type=5 IDBase=256 DevNr=2 IDStep=16 Rate=2 Channels=14 Channel3=0,200,1\n"
    "signal 4711 3 sine 20 1000 25   # degrees around 25\n"
    "message 1 0x100 8 10 11 22 33 44 55 66 77 88\n"
    "field 0x100 16 12 3 ramp 2000 500 100 -50\n"
    "trigger 2 250000 0x123\n";

TEST(CanBusScenario, ReadsWritesAndRefusesWhatItCannotTake) {
  qzsim::CanBusScenario bus;
  std::string reason;
  ASSERT_TRUE(bus.Parse(kScenario, reason)) << reason;
  ASSERT_EQ(bus.ports.size(), 3u);
  EXPECT_EQ(bus.ports[0], "Vector:VN1630A Kanal 1");
  EXPECT_EQ(bus.PortsWithPrefix("Kvaser:"), std::vector<std::string>{"Kvaser:Leaf \xC4 1"});
  ASSERT_EQ(bus.modules.size(), 2u);
  qzsim::CanBusModule* m = bus.FindModule("815");
  ASSERT_NE(m, nullptr);
  // "module 2" in the text is index 1 in the list of ports.
  EXPECT_EQ(m->port, 1);
  EXPECT_EQ(m->Int("IDStep"), 16);
  EXPECT_EQ(m->Get("Channel3"), "0,200,1");
  // A key the line does not give reads as empty text.
  EXPECT_EQ(m->Get("Resolution"), "");
  const qzsim::CanBusModule* t = bus.FindModule("4711");
  ASSERT_EQ(t->channelSignals.count(3), 1u);
  EXPECT_EQ(t->channelSignals.at(3).shape, qzsim::Shape::Sine);
  // The numbers after the shape are amplitude, period, offset and phase; the last ones can be left
  // out. "sine 20 1000 25" therefore swings by 20 around 25 with a period of 1000.
  EXPECT_EQ(t->channelSignals.at(3).period, 1000);
  EXPECT_EQ(t->channelSignals.at(3).offset, 25.0);
  ASSERT_EQ(bus.messages.size(), 1u);
  EXPECT_EQ(bus.messages[0].id, 0x100u);
  EXPECT_EQ(bus.messages[0].data[7], 0x88);
  EXPECT_EQ(bus.ModulesOnPort(0).size(), 1u);
  ASSERT_EQ(bus.fields.size(), 1u);
  // A field line gives identifier, start bit, length and format before its signal, so 16, 12 and 3
  // stand in front of "ramp".
  EXPECT_EQ(bus.fields[0].startBit, 16);
  EXPECT_EQ(bus.fields[0].format, 3);
  EXPECT_EQ(bus.fields[0].signal.shape, qzsim::Shape::Ramp);
  EXPECT_EQ(bus.fields[0].signal.phase, -50);
  EXPECT_TRUE(bus.trigger.present);
  EXPECT_EQ(bus.trigger.port, 1);
  EXPECT_EQ(bus.trigger.bitrate, 250000);
  EXPECT_EQ(bus.trigger.id, 0x123);

  // Written back and read again: the same bus.
  m->Set("IDBase", "288");
  m->Set("Resolution", "1");
  const std::string dir = qztest::MakeTempDir("canbus");
  const std::string path = dir + "/bus.txt";
  ASSERT_TRUE(bus.Save(path, reason)) << reason;
  qzsim::CanBusScenario again;
  ASSERT_TRUE(again.Load(path, reason)) << reason;
  EXPECT_EQ(again.Text(), bus.Text());
  EXPECT_EQ(again.FindModule("815")->Get("IDBase"), "288");
  EXPECT_EQ(again.FindModule("815")->Get("Resolution"), "1");

  struct Bad {
    const char* text;
    const char* reason;
  };
  // The expected texts are fragments, searched for anywhere in the reason; most start at the line
  // number and so leave out the name given to Parse. The first field case fails because 60 + 8
  // bits go past the 64 of a message, the second because 65 bits are too long by themselves.
  const Bad bad[] = {
      {"port\n", ":1: port needs a name"},
      {"module 1 S/N=1\n", ":1: module needs the number of a port"},
      {"port A\nmodule 1 Type=10\n", ":2: module needs S/N="},
      {"port A\nmodule 1 S/N=1 Rate\n", "is no KEY=VALUE word"},
      {"port A\nmodule 1 S/N=1 Rate=a=b\n", "holds a '='"},
      {"port A\nmodule 1 S/N=1\nmodule 1 S/N=1\n", "a second module"},
      {"port A\nsignal 9 0 sine 1 10\n", ":2: signal names no module"},
      {"port A\nmodule 1 S/N=1\nsignal 1 16 sine 1 10\n", ":3: signal needs"},
      {"port A\nmessage 1 0x100 2 10 11 22 33\n", "at most LENGTH bytes"},
      {"port A\nmessage 1 0x100 1 10 1G\n", "no hexadecimal byte"},
      {"field 0x100 60 8 4 sine 1 10\n", ":1: field needs"},
      {"field 0x100 0 65 1 sine 1 10\n", ":1: field needs"},
      {"port A\ntrigger 1 250000\n", ":2: trigger needs"},
      {"port A\ntrigger 1 250000 70000\n", ":2: trigger needs"},
      {"port A\ntrigger 1 250000 1\ntrigger 1 500000 2\n", ":3: a second trigger"},
      {"wire 1\n", "unknown item \"wire\""},
  };
  for (const Bad& b : bad) {
    EXPECT_FALSE(bus.Parse(b.text, reason, "f")) << b.text;
    EXPECT_NE(reason.find(b.reason), std::string::npos) << b.text << ": " << reason;
    // A refused text leaves an empty bus, even where its first line was a good port and where the
    // object held a full scenario before.
    EXPECT_TRUE(bus.ports.empty() && bus.modules.empty());
  }
  EXPECT_FALSE(bus.Load(dir + "/missing.txt", reason));
  EXPECT_NE(reason.find("missing.txt"), std::string::npos);
}

// The port list of a plug-in as the card reads it: the count and the buffer's text.
struct Ports {
  int count = 0;
  std::string text;
};

Ports ReadPorts(const char* plugin) {
  fw::Library lib;
  std::string reason;
  EXPECT_TRUE(lib.Load(plugin, &reason)) << reason;
  auto ports = lib.Function<DRV_GETCANPORTS>("drv_GetCanPorts");
  EXPECT_NE(ports, nullptr);
  Ports out;
  if (!ports) return out;
  // One byte more than the plug-in may fill. It serves as a guard: it must still hold 0x55 after
  // the call, and is then turned into the terminator, so the text ends even if the plug-in used
  // the whole buffer.
  char buffer[QZ_DRV_CAN_PORTS_BYTES + 1];
  std::memset(buffer, 0x55, sizeof buffer);
  out.count = ports(buffer);
  EXPECT_EQ(buffer[QZ_DRV_CAN_PORTS_BYTES], 0x55) << "written past the buffer";
  buffer[QZ_DRV_CAN_PORTS_BYTES] = '\0';
  out.text = buffer;
  return out;
}

TEST(CanPlugins, PortsComeFromTheBusByMakerAndKnobs) {
  const std::string dir = qztest::MakeTempDir("canports");
  ASSERT_TRUE(qztest::WriteFile(dir + "/bus.txt", kScenario));
  ::setenv(qzsim::CanBusScenario::kEnvironment, (dir + "/bus.txt").c_str(), 1);
  ::setenv("QZSIM_LOG_DIR", dir.c_str(), 1);

  // Both plug-ins read the same bus file, and each lists the ports whose names begin with its own
  // maker. The names are joined by tabs.
  Ports v = ReadPorts("CANVector.DLL");
  EXPECT_EQ(v.count, 2);
  EXPECT_EQ(v.text, "Vector:VN1630A Kanal 1\tVector:VN1630A Kanal 2");
  Ports k = ReadPorts("CANKVASER.DLL");
  EXPECT_EQ(k.count, 1);
  EXPECT_EQ(k.text, "Kvaser:Leaf \xC4 1");

  // The knob gives 0, 2 or 3 names: the bus's first, then made-up ones.
  struct Knob {
    const char* options;
    int count;
    const char* text;
  };
  // The last row makes the returned count and the text disagree on purpose: a count of 3 with two
  // names in the buffer.
  const Knob knobs[] = {
      {"--ports 0", 0, ""},
      {"--ports 3", 3, "Vector:VN1630A Kanal 1\tVector:VN1630A Kanal 2\tVector:Sim Channel 3"},
      {"--ports 2 --port-count 3", 3, "Vector:VN1630A Kanal 1\tVector:VN1630A Kanal 2"},
  };
  for (const Knob& kn : knobs) {
    ::setenv("QZSIM_CANVECTOR_OPTIONS", kn.options, 1);
    v = ReadPorts("CANVector.DLL");
    EXPECT_EQ(v.count, kn.count) << kn.options;
    EXPECT_EQ(v.text, kn.text) << kn.options;
  }
  ::unsetenv("QZSIM_CANVECTOR_OPTIONS");

  // Names longer than the buffer: cut at its end, never written past it.
  const std::string longName(200, 'x');
  ASSERT_TRUE(qztest::WriteFile(dir + "/bus.txt",
                                "port Vector:" + longName + "1\nport Vector:" + longName + "2\n"));
  v = ReadPorts("CANVector.DLL");
  // The count still tells of both ports although the text is cut. The text fills the buffer to its
  // last byte, so the terminator ReadPorts adds is what ends it.
  EXPECT_EQ(v.count, 2);
  EXPECT_EQ(v.text.size(), static_cast<std::size_t>(QZ_DRV_CAN_PORTS_BYTES));

  // Without a scenario a computer has no CAN ports.
  ::unsetenv(qzsim::CanBusScenario::kEnvironment);
  EXPECT_EQ(ReadPorts("CANVector.DLL").count, 0);
  const auto log = qztest::ReadSimLog(dir + "/CANVECTOR.log");
  ASSERT_FALSE(log.empty());
  // Earlier calls wrote to the same log, so the newest entry is the one that belongs to the call
  // above.
  EXPECT_EQ(log.back().kind, "ports");
  EXPECT_EQ(log.back().Int("count"), 0);
  ::unsetenv("QZSIM_LOG_DIR");
}

TEST(CanPlugins, PresentValuesAndTheInitArguments) {
  const std::string dir = qztest::MakeTempDir("canvalue");
  ::setenv("QZSIM_LOG_DIR", dir.c_str(), 1);
  ::setenv("QZSIM_CAN_OPTIONS", "--signal 3 constant 0 10 1234", 1);
  fw::Library lib;
  std::string reason;
  ASSERT_TRUE(lib.Load("CAN.DLL", &reason)) << reason;
  auto init = lib.Function<DRV_INIT_CAN>("drv_init");
  auto one = lib.Function<DRV_GETONEVALUE>("drv_getonevalue");
  ASSERT_TRUE(init && one);
  // C++ has no arrays of length 0, so there is one unused record beside a channel count of 0.
  ChanInfo records[1] = {};
  EXPECT_EQ(init(0, records, 0.1, -1, 0, 0, 2), 0);
  char text[256] = {};
  // The option gives channel 3 a constant with amplitude 0 and offset 1234, so the present value
  // is the offset whatever the time.
  EXPECT_EQ(one(3, text), 1234);
  const auto log = qztest::ReadSimLog(dir + "/CAN.log");
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].kind, "init");
  EXPECT_EQ(log[0].Int("channels"), 0);
  EXPECT_EQ(log[0].Int("trigger"), -1);
  EXPECT_EQ(log[0].Int("videoPort"), 2);
  EXPECT_EQ(log[1].kind, "onevalue");
  EXPECT_EQ(log[1].Int("value"), 1234);
  ::unsetenv("QZSIM_CAN_OPTIONS");
  ::unsetenv("QZSIM_LOG_DIR");
}

// Writes each value into a message, compares the bytes and reads the value back, so that a mistake
// shared by writing and reading still shows in the bytes. In formats 0 to 3 an odd number means
// signed, and 2 and 3 mean Motorola order.
TEST(CanTraffic, OneBitLayoutForIntelMotorolaAndTheDbcStartBits) {
  struct Case {
    // The start is the place of the value's lowest bit, counted as byte * 8 + bit, for both
    // orders. Intel goes on into higher bytes and Motorola into lower ones. With start 12 and
    // length 12, 0x123 puts its 3 into the upper half of byte 1 and 0x12 into byte 0.
    int start, length, format;
    std::vector<std::uint8_t> bytes;
    long long value;
  };
  const Case cases[] = {
      {0, 16, 1, {0x34, 0x12, 0, 0}, 0x1234},                   // Intel word in bytes 0, 1
      {8, 16, 3, {0x12, 0x34, 0, 0}, 0x1234},                   // Motorola word: its low byte 1
      {24, 16, 3, {0, 0, 0x12, 0x34}, 0x1234},                  // the module's word at position 1
      {4, 12, 0, {0x30, 0x12, 0, 0}, 0x123},                    // Intel from the middle of a byte
      {12, 12, 2, {0x12, 0x30, 0, 0}, 0x123},                   // Motorola into the byte before
      {0, 8, 1, {0xFB, 0, 0, 0}, -5},                           // signed
      {0, 8, 0, {0xFB, 0, 0, 0}, 251},                          // unsigned
      {40, 32, 2, {0, 0, 0x12, 0x34, 0x56, 0x78}, 0x12345678},  // 32-bit Motorola
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.start << "|" << c.length << " format " << c.format);
    std::uint8_t data[8] = {};
    qzsim::CanPutValue(data, 8, c.start, c.length, c.format, static_cast<double>(c.value));
    // Compares as many bytes as the case lists; a 16-bit case gives four, so spilling into the
    // neighbours shows.
    EXPECT_EQ(std::vector<std::uint8_t>(data, data + c.bytes.size()), c.bytes);
    EXPECT_EQ(qzsim::CanSignalValue(data, 8, c.start, c.length, c.format), c.value);
    if (!qzsim::CanFormatMotorola(c.format)) continue;
    // A ".dbc" file names a Motorola signal by its most significant bit.
    std::uint8_t msb[8] = {};
    // Sets the highest bit of the value alone and then looks for where it landed. With start 8 and
    // length 16 the lowest bit is bit 0 of byte 1 and the highest is bit 7 of byte 0, so the
    // converted start bit must be 7.
    qzsim::CanPutBits(msb, 8, c.start, c.length, true, std::uint64_t{1} << (c.length - 1));
    int place = -1;
    for (int b = 0; b < 64; ++b)
      if ((msb[b / 8] >> (b % 8)) & 1) place = b;
    EXPECT_EQ(place, ConvertCANStartBit(c.start, c.length));
  }
  // Bits beyond the message's bytes read as 0 and are not written; values are clamped.
  std::uint8_t two[8] = {0, 0, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55};
  // The message has 2 bytes and the value starts in the second, so its low byte 0xFF is stored and
  // the high byte 0x7F is lost. Reading gives 0xFF and not 0x55FF, although the array goes on
  // behind the message.
  qzsim::CanPutValue(two, 2, 8, 16, 1, 0x7FFF);
  EXPECT_EQ(two[1], 0xFF);
  EXPECT_EQ(two[2], 0x55);
  EXPECT_EQ(qzsim::CanSignalValue(two, 2, 8, 16, 0), 0xFF);
  std::uint8_t clamp[8] = {};
  qzsim::CanPutValue(clamp, 8, 0, 8, 1, 1000.0);
  // 1000 does not fit into 8 signed bits and is held at 127 instead of wrapping around.
  EXPECT_EQ(qzsim::CanSignalValue(clamp, 8, 0, 8, 1), 127);
  // Reals: the float's bits; the record reads them rounded.
  std::uint8_t real[8] = {};
  qzsim::CanPutValue(real, 8, 0, 32, 10, 1234.6);
  EXPECT_EQ(qzsim::CanSignalValue(real, 8, 0, 32, 10), 1235);
  // The lowest bit is in byte 7 and the value runs down to byte 0, so it takes up the whole
  // message. On reading, -2.5e9 is held at the lowest 32-bit integer.
  qzsim::CanPutValue(real, 8, 7 * 8, 64, 13, -2.5e9);
  EXPECT_EQ(qzsim::CanSignalValue(real, 8, 7 * 8, 64, 13), -2147483648LL);
}

// A small bus with two Vector ports around a Kvaser one, so that a port's place on the bus differs
// from its number within its maker. The modules differ in byte order, rate and how their
// identifiers come about; the third starts at IDBase 512 + DevNr 1 * IDStep 8 = 520.
const char* const kTraffic =
    "port Vector:A\n"
    "port Kvaser:K\n"
    "port Vector:B\n"
    "module 1 S/N=1 Type=10 IDBase=1536 Format=0 Rate=100 Channels=8 Resolution=0\n"
    "module 1 S/N=2 Type=11 IDBase=1538 Format=1 Rate=10 Channels=4 Channel1=0,50,1\n"
    "module 3 S/N=3 Type=5 IDBase=512 DevNr=1 IDStep=8 Format=0 Rate=1 Channels=14\n"
    "module 2 S/N=4 Type=10 IDBase=1600 Rate=100\n"
    "signal 1 5 constant 0 1000 21.5\n"
    "signal 2 1 constant 0 1000 2.5\n"
    "signal 3 8 constant 0 1000 1.234\n"
    "signal 3 2 constant 0 1000 80\n"
    "message 3 0x7FF 8 20\n"
    "message 3 0x12345 2 20 AA BB\n"
    "message 1 0x300 8 10\n"
    "field 0x300 0 16 1 ramp 1000 100\n"
    "trigger 3 250000 0x123\n";

TEST(CanTraffic, ModulesSendTheirChannelsAtTheirRatesWithTheirEncoding) {
  qzsim::CanBusScenario bus;
  std::string reason;
  ASSERT_TRUE(bus.Parse(kTraffic, reason)) << reason;
  qzsim::CanTraffic traffic;
  // The list holds bus indexes counted from 0. Module 4 sits on index 1, so its identifier 1600
  // must not turn up below.
  traffic.Build(bus, {0, 2});  // the Vector ports; the Kvaser module is not heard
  std::map<std::uint32_t, const qzsim::CanSender*> by;
  // The map keeps pointers to the traffic's own senders, so traffic must neither be rebuilt nor go
  // away while by is in use.
  for (const qzsim::CanSender& s : traffic.Senders()) by[s.id] = &s;
  const std::vector<std::uint32_t> ids = {0x300, 520,  521,  522,   523,
                                          1536,  1537, 1538, 0x7FF, 0x12345};
  // The same count together with each expected identifier being present means that there is
  // nothing else. Eight channels at base 1536 need two messages, as four 16-bit values fill one.
  ASSERT_EQ(by.size(), ids.size());
  for (std::uint32_t id : ids) EXPECT_EQ(by.count(id), 1u) << id;
  EXPECT_EQ(by[1536]->period, 100 * qzsim::kCanTicksPerMs);
  EXPECT_EQ(by[1538]->period, 10 * qzsim::kCanTicksPerMs);
  // The third module's messages run at two speeds: 520 comes every 50 ms and 522 every 500 ms.
  EXPECT_EQ(by[520]->period, 50 * qzsim::kCanTicksPerMs);  // DUAL-Scan rate 1: 50/500
  EXPECT_EQ(by[522]->period, 500 * qzsim::kCanTicksPerMs);
  EXPECT_EQ(by[520]->port, 2);
  // 0x7FF is the highest identifier that fits the standard 11 bits; 0x12345 needs the extended
  // form.
  EXPECT_FALSE(by[0x7FF]->extended);
  EXPECT_TRUE(by[0x12345]->extended);
  EXPECT_EQ(traffic.PeriodOf(520), 50 * qzsim::kCanTicksPerMs);
  EXPECT_EQ(traffic.PeriodOf(0x555), 0);

  std::uint8_t d[8];
  traffic.Data(*by[1537], 0, d);  // channel 5 at position 1: 0.1 degree a digit
  // Channels count from 0 and go four to a message, so channel 5 is position 1 of the second
  // message and starts at bit 16. 21.5 degrees at 0.1 a digit are 215.
  EXPECT_EQ(qzsim::CanSignalValue(d, 8, 16, 16, 1), 215);
  traffic.Data(*by[1538], 0, d);  // 2.5 V of a 5 V range, Motorola
  // 2.5 of 5 V is half of 32768, so 16384 or 0x4000, sent with the high byte first.
  EXPECT_EQ(d[2], 0x40);
  EXPECT_EQ(d[3], 0x00);
  traffic.Data(*by[520], 0, d);  // DUAL-Scan voltage channel 8: 1 mV a digit
  EXPECT_EQ(qzsim::CanSignalValue(d, 8, 16, 16, 1), 1234);
  traffic.Data(*by[522], 0, d);  // temperature channel 2: 1 degree a digit
  EXPECT_EQ(qzsim::CanSignalValue(d, 8, 32, 16, 1), 80);
  traffic.Data(*by[0x12345], 0, d);
  EXPECT_EQ(d[0], 0xAA);
  // A tick is a hundredth of a millisecond. The data follow the tick asked for, even at 2500 and
  // 9999, which are no sending times of this 10 ms message.
  for (std::int64_t tick : {0, 2500, 9999}) {
    traffic.Data(*by[0x300], tick, d);
    qzsim::Signal ramp;
    ramp.shape = qzsim::Shape::Ramp;
    ramp.amplitude = 1000;
    ramp.period = 100;
    EXPECT_EQ(qzsim::CanSignalValue(d, 8, 0, 16, 1), std::llround(qzsim::CanSignalAt(ramp, tick)))
        << tick;
  }
  // The newest message of an identifier at a time, and the traffic in time order.
  std::int64_t at = -1;
  // At a period of 100 ms, or 10000 ticks, the message went out at 0, 10000 and 20000, so at 25000
  // the newest is the one from 20000.
  EXPECT_EQ(traffic.Latest(1536, 25000, at), by[1536]);
  EXPECT_EQ(at, 20000);
  EXPECT_EQ(traffic.Latest(0x555, 25000, at), nullptr);
  std::vector<std::pair<std::int64_t, std::uint32_t>> frames;
  // The start is left out of the range and the end belongs to it: -1 is needed to get the frames
  // at 0, and those at 1000 still count. Identifiers 1538 and 0x300 have a period of 10 ms, which
  // makes 10 + 2 frames.
  traffic.Frames(-1, 1000,
                 [&](std::int64_t t, const qzsim::CanSender& s) { frames.emplace_back(t, s.id); });
  // At 0 every sender, then the 10 ms ones again at 1000.
  ASSERT_EQ(frames.size(), ids.size() + 2);
  for (std::size_t i = 1; i < frames.size(); ++i) EXPECT_LE(frames[i - 1].first, frames[i].first);
  EXPECT_EQ(frames.back().first, 1000);
}

// A CAN plug-in loaded as the card loads it, on the bus file of a test folder.
struct CanPlugin {
  // The variables are set before the plug-in is loaded, while the bus file is just named here. A
  // test writes it afterwards, before drv_init or drv_startlog. As the environment belongs to the
  // whole process, two of these objects must not live at the same time.
  explicit CanPlugin(const std::string& options = {}) {
    dir = qztest::MakeTempDir("canplugin");
    busFile = dir + "/bus.txt";
    ::setenv(qzsim::CanBusScenario::kEnvironment, busFile.c_str(), 1);
    ::setenv("QZSIM_LOG_DIR", dir.c_str(), 1);
    ::setenv("QZSIM_CANVECTOR_OPTIONS", options.c_str(), 1);
    std::string reason;
    EXPECT_TRUE(lib.Load("CANVector.DLL", &reason)) << reason;
    setBitrate = lib.Function<DRV_SETBITRATE>("drv_setBitrate");
    init = lib.Function<DRV_INIT_CAN>("drv_init");
    run = lib.Function<DRV_RUN>("drv_run");
    stop = lib.Function<DRV_STOP>("drv_stop");
    getData = lib.Function<DRV_GETDATA>("drv_getdata");
    startLog = lib.Function<DRV_STARTLOG>("drv_startlog");
    getLog = lib.Function<DRV_GETLOG>("drv_getlog");
    stopLog = lib.Function<DRV_STOPLOG>("drv_stoplog");
    sendCan = lib.Function<DRV_SENDCAN>("drv_sendcan");
  }
  ~CanPlugin() {
    ::unsetenv(qzsim::CanBusScenario::kEnvironment);
    ::unsetenv("QZSIM_LOG_DIR");
    ::unsetenv("QZSIM_CANVECTOR_OPTIONS");
  }
  // Reads the whole log file anew at each call, so it also shows entries written since the last
  // one.
  std::vector<qztest::SimLogEntry> Log(const std::string& kind) const {
    std::vector<qztest::SimLogEntry> out;
    for (const auto& e : qztest::ReadSimLog(dir + "/CANVECTOR.log"))
      if (e.kind == kind) out.push_back(e);
    return out;
  }
  // Everything the log brings within about ms milliseconds.
  std::vector<CCANFrame> Fetch(int ms) {
    // drv_getlog is given no size, so the batch must have room for the most frames one call can
    // bring.
    std::vector<CCANFrame> all, batch(QZ_DRV_LOG_BUFFER_FRAMES);
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < until) {
      const int n = getLog(batch.data());
      all.insert(all.end(), batch.begin(), batch.begin() + n);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return all;
  }
  std::string dir, busFile;
  fw::Library lib;
  // The function pointers lead into the loaded library and may be called only while lib is alive.
  DRV_SETBITRATE setBitrate = nullptr;
  DRV_INIT_CAN init = nullptr;
  DRV_RUN run = nullptr;
  DRV_STOP stop = nullptr;
  DRV_GETDATA getData = nullptr;
  DRV_STARTLOG startLog = nullptr;
  DRV_GETLOG getLog = nullptr;
  DRV_STOPLOG stopLog = nullptr;
  DRV_SENDCAN sendCan = nullptr;
};

// Describes one channel to be cut out of a CAN message, the form in which drv_init gets them. A
// message size of 8 bytes is entered for each, also for identifiers that send fewer.
ChanInfo Record(int row, int id, int start, int length, int format) {
  ChanInfo c{};
  c.nSourceRow = row;
  c.nKind = QZ_CHAN_CAN;
  c.nCANId = id;
  c.nCANStartBit = start;
  c.nCANWordLength = length;
  c.nCANFormat = format;
  c.nCANDataBytes = 8;
  return c;
}

// drv_getdata delivers frames of 16-bit words with the records in the order given to drv_init. The
// 32-bit record takes two words, so five records make 1 + 1 + 1 + 2 + 1 = 6 words.
TEST(CanPlugins, OneFrameOfEveryRecordPerTriggerReception) {
  CanPlugin p("--unpaced --fail-polls 3");
  ASSERT_TRUE(qztest::WriteFile(p.busFile, kTraffic));
  ASSERT_TRUE(p.init && p.run && p.getData && p.stop);
  const ChanInfo records[] = {
      Record(5, 1537, 16, 16, 1),     // 21.5 degrees
      Record(9, 1538, 24, 16, 3),     // 2.5 V: 16384
      Record(11, 0x12345, 8, 16, 2),  // unsigned Motorola 0xAABB
      Record(12, 0x7FF, 0, 32, 1),    // two words of nothing
      Record(13, 0x300, 0, 16, 1),    // the ramp
  };
  EXPECT_EQ(p.init(5, records, 0.01, 1538, 0, 0, 0), 0);
  EXPECT_EQ(p.run(), 0);
  std::vector<std::int16_t> raw(QZ_DRV_RAW_BUFFER_WORDS);
  const int words = p.getData(raw.data());
  ASSERT_GT(words, 0);
  ASSERT_EQ(words % 6, 0);
  qzsim::Signal ramp;
  ramp.shape = qzsim::Shape::Ramp;
  ramp.amplitude = 1000;
  ramp.period = 100;
  // Looks at a sample of the frames. The ramp repeats after 10 frames, and as 97 shares no factor
  // with 10, the steps reach different places of the ramp.
  for (int f = 0; f < words / 6; f += 97) {
    const std::int16_t* w = raw.data() + 6 * f;
    SCOPED_TRACE(f);
    EXPECT_EQ(w[0], 215);
    EXPECT_EQ(w[1], 16384);
    // The words are signed; 0xAABB would compare as a negative number without the cast.
    EXPECT_EQ(static_cast<std::uint16_t>(w[2]), 0xAABB);
    EXPECT_EQ(w[3], 0);
    EXPECT_EQ(w[4], 0);
    // The trigger comes every 10 ms; the ramp's message as well.
    EXPECT_EQ(w[5], std::llround(qzsim::CanSignalAt(ramp, f * 1000LL)));
  }
  EXPECT_GT(p.getData(raw.data()), 0);
  EXPECT_GT(p.getData(raw.data()), 0);
  // "--fail-polls 3" lets three calls through, the first of them being the one that filled raw
  // above.
  EXPECT_EQ(p.getData(raw.data()), -1);  // the fourth poll
  p.stop();
  const auto init = p.Log("init");
  ASSERT_EQ(init.size(), 1u);
  // The log lists a record's fields in order: source row 9, kind, identifier 1538, start bit 24,
  // length 16, format 3 and 8 data bytes.
  EXPECT_EQ(init[0].Get("rec1"), "9,4,1538,24,16,3,8,0,0,0,0");
  EXPECT_EQ(init[0].Int("trigger"), 1538);

  // A trigger identifier nothing sends gives no frames.
  ::setenv("QZSIM_CANVECTOR_OPTIONS", "--unpaced", 1);
  // The option for failing polls is gone from the variable, so the result 0 below means "no frames
  // yet" and is told apart from the error value -1.
  EXPECT_EQ(p.init(5, records, 0.01, 0x555, 0, 0, 0), 0);
  p.run();
  EXPECT_EQ(p.getData(raw.data()), 0);
  p.stop();
}

TEST(CanPlugins, TheLogGivesTheBusTrafficWithStampsAndLoopsSentFramesBack) {
  // Starts the stamps 4096 before the 32-bit counter overflows, which is about 41 ms at 100 stamps
  // a millisecond, so the 120 ms fetched below run across the wrap.
  CanPlugin p("--stamp-start 0xFFFFF000");
  ASSERT_TRUE(qztest::WriteFile(p.busFile, kTraffic));
  ASSERT_TRUE(p.startLog && p.getLog && p.stopLog && p.sendCan && p.setBitrate);
  EXPECT_NE(p.startLog(), 0);
  const std::vector<CCANFrame> frames = p.Fetch(120);
  ASSERT_FALSE(frames.empty());
  EXPECT_EQ(frames[0].nTime, 0xFFFFF000u);
  // The 10 ms message comes every 1000 stamps, across the wrap.
  std::vector<std::uint32_t> stamps;
  bool extended = false;
  for (const CCANFrame& f : frames) {
    if (f.nId == 1538) stamps.push_back(f.nTime);
    // The log marks an extended identifier by setting bit 31 on top of it.
    if (f.nId == (0x12345u | 0x80000000u)) extended = f.nLength == 2 && f.data[1] == 0xBB;
  }
  // Six stamps span 5 * 1000 = 5000, more than the 4096 left before the wrap, so the comparison of
  // last and first further down has to see it.
  ASSERT_GE(stamps.size(), 6u);
  for (std::size_t i = 1; i < stamps.size(); ++i)
    EXPECT_EQ(static_cast<std::uint32_t>(stamps[i] - stamps[i - 1]), 1000u);
  EXPECT_LT(stamps.back(), stamps.front()) << "the stamps wrapped";
  EXPECT_TRUE(extended);

  // Sent frames come back on their port; the trigger module hears port 2 at 250000 only.
  p.setBitrate(500000, 250000);
  const std::uint8_t identify[1] = {'i'};
  EXPECT_EQ(p.sendCan(2, 0x10, 1, identify), 1);
  std::vector<CCANFrame> module;
  for (const CCANFrame& f : p.Fetch(20))
    if (f.nId == 0x10) module.push_back(f);
  // The request comes back first, followed by the module's answer under the same identifier.
  ASSERT_EQ(module.size(), 2u);
  EXPECT_EQ(module[0].nLength, 1u);  // the request itself
  EXPECT_EQ(module[1].nLength, 4u);
  EXPECT_EQ(module[1].data[0], 'a');
  // The answer carries the trigger identifier with its low byte first: 0x23, then 0x01.
  EXPECT_EQ(module[1].data[2] | module[1].data[3] << 8, 0x123);
  EXPECT_EQ(p.sendCan(1, 0x10, 1, identify), 1);
  EXPECT_EQ(p.sendCan(3, 0x10, 1, identify), 0);  // no such port
  module.clear();
  for (const CCANFrame& f : p.Fetch(20))
    if (f.nId == 0x10) module.push_back(f);
  ASSERT_EQ(module.size(), 1u) << "port 1 has no trigger module";

  // 'n' and 'b' go into the bus file; at its new rate the module no longer hears 250000.
  const std::uint8_t setId[4] = {'n', 0, 0x56, 0x04};
  const std::uint8_t setRate[4] = {'b', 0, 0xF4, 0x01};
  // The identifier goes first: once the rate is changed, the module no longer hears this port and
  // would miss a second setting.
  p.sendCan(2, 0x10, 4, setId);
  p.sendCan(2, 0x10, 4, setRate);
  qzsim::CanBusScenario bus;
  std::string reason;
  ASSERT_TRUE(bus.Load(p.busFile, reason)) << reason;
  EXPECT_EQ(bus.trigger.id, 0x456);
  EXPECT_EQ(bus.trigger.bitrate, 500000);
  // Takes the echoes of the two settings out of the log. They carry identifier 0x10 too and would
  // be counted with the next request.
  p.Fetch(10);
  p.sendCan(2, 0x10, 1, identify);
  module.clear();
  for (const CCANFrame& f : p.Fetch(20))
    if (f.nId == 0x10) module.push_back(f);
  EXPECT_EQ(module.size(), 1u);
  p.stopLog();
  // The temporary vector lives until the end of the statement, so the buffer is valid for the
  // whole call. A stopped log gives no frames.
  EXPECT_EQ(p.getLog(std::vector<CCANFrame>(QZ_DRV_LOG_BUFFER_FRAMES).data()), 0);
  // The module logged the first request and the two settings. The request on port 1 and the last
  // one on port 2 did not reach it.
  ASSERT_EQ(p.Log("trigger-module").size(), 3u);
  EXPECT_EQ(p.Log("trigger-module")[1].Int("id"), 0x456);
}

TEST(CanPlugins, ThousandsOfIdentifiersComeAtMostABufferACall) {
  CanPlugin p;
  std::string bus = "port Vector:A\n";
  // Each identifier sends one byte every millisecond, so 20 ms bring at least 20 * 3000 = 60000
  // frames.
  for (int id = 0; id < 3000; ++id) bus += FormatC("message 1 %d 1 1 %02X\n", id, id & 0xFF);
  ASSERT_TRUE(qztest::WriteFile(p.busFile, bus));
  p.startLog();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // The 16 frames behind the allowed number are filled with 0x55, and the first of them must come
  // through the call unchanged.
  std::vector<CCANFrame> batch(QZ_DRV_LOG_BUFFER_FRAMES + 16);
  std::memset(batch.data(), 0x55, batch.size() * sizeof(CCANFrame));
  EXPECT_EQ(p.getLog(batch.data()), QZ_DRV_LOG_BUFFER_FRAMES);
  EXPECT_EQ(batch[QZ_DRV_LOG_BUFFER_FRAMES].nId, 0x55555555u) << "written past the buffer";
  // Identifier 0 first, then the others in order at the first millisecond.
  EXPECT_EQ(batch[0].nId, 0u);
  // Identifiers above 0x7FF, so from 2048 on, are extended and carry bit 31 in the log.
  EXPECT_EQ(batch[2999].nId, 2999u | 0x80000000u);
  EXPECT_EQ(batch[3000].nId, 0u);
  // One millisecond is 100 stamps, so the second round of identifiers starts at 100.
  EXPECT_EQ(batch[3000].nTime, 100u);
  p.stopLog();
}

}  // namespace
