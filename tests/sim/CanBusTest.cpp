// The simulated CAN bus of the device library (sim/device/SimCanBus.h) and the CAN
// interface plug-in stand-ins on it, loaded by their Windows names from the program folder
// as the CAN card loads them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "Library.h"
#include "PluginApi.h"
#include "SimCanBus.h"
#include "SimStandIn.h"
#include "TestWorld.h"

namespace {

const char* const kScenario =
    "# two Vector ports and a Kvaser one\n"
    "port Vector:VN1630A Kanal 1\n"
    "port Vector:VN1630A Kanal 2\n"
    "port Kvaser:Leaf \xC4 1\n"
    "module 1 S/N=4711 Type=10 IDBase=1536 Format=0 Rate=500 Channels=8 Resolution=0 InfoMsg=1\n"
    "module 2 S/N=815 Type=5 IDBase=256 DevNr=2 IDStep=16 Rate=2 Channels=14 Channel3=0,200,1\n"
    "signal 4711 3 sine 20 1000 25   # degrees around 25\n"
    "message 1 0x100 8 10 11 22 33 44 55 66 77 88\n";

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
  EXPECT_EQ(m->port, 1);
  EXPECT_EQ(m->Int("IDStep"), 16);
  EXPECT_EQ(m->Get("Channel3"), "0,200,1");
  EXPECT_EQ(m->Get("Resolution"), "");
  const qzsim::CanBusModule* t = bus.FindModule("4711");
  ASSERT_EQ(t->channelSignals.count(3), 1u);
  EXPECT_EQ(t->channelSignals.at(3).shape, qzsim::Shape::Sine);
  EXPECT_EQ(t->channelSignals.at(3).period, 1000);
  EXPECT_EQ(t->channelSignals.at(3).offset, 25.0);
  ASSERT_EQ(bus.messages.size(), 1u);
  EXPECT_EQ(bus.messages[0].id, 0x100u);
  EXPECT_EQ(bus.messages[0].data[7], 0x88);
  EXPECT_EQ(bus.ModulesOnPort(0).size(), 1u);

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
      {"wire 1\n", "unknown item \"wire\""},
  };
  for (const Bad& b : bad) {
    EXPECT_FALSE(bus.Parse(b.text, reason, "f")) << b.text;
    EXPECT_NE(reason.find(b.reason), std::string::npos) << b.text << ": " << reason;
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
  EXPECT_EQ(v.count, 2);
  EXPECT_EQ(v.text.size(), static_cast<std::size_t>(QZ_DRV_CAN_PORTS_BYTES));

  // Without a scenario a computer has no CAN ports.
  ::unsetenv(qzsim::CanBusScenario::kEnvironment);
  EXPECT_EQ(ReadPorts("CANVector.DLL").count, 0);
  const auto log = qztest::ReadSimLog(dir + "/CANVECTOR.log");
  ASSERT_FALSE(log.empty());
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
  ChanInfo records[1] = {};
  EXPECT_EQ(init(0, records, 0.1, -1, 0, 0, 2), 0);
  char text[256] = {};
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

}  // namespace
