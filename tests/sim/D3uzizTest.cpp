// The CAN module server stand-in (sim/d3uziz) driven through the platform layer's
// automation client fw::DispatchDriver, on a session bus of the test's own: devices and
// modules from the simulated CAN bus, Windows-1252 texts, 32- and 16-bit integers, error
// replies as DispatchException, the settings written into the scenario file, the knobs and
// the log of every call.
#include <QCoreApplication>
#include <gtest/gtest.h>

#include <string>

#include "DispatchDriver.h"
#include "SimCanBus.h"
#include "SimStandIn.h"
#include "TestWorld.h"

namespace {

// A macro and not a function, because GTEST_SKIP returns from the function it stands in: inside a
// helper it would leave only the helper and the test would run on. Put it first in a test, before
// anything that needs the bus.
#define REQUIRE_SESSION_BUS()   \
  if (!qztest::OwnSessionBus()) \
  GTEST_SKIP() << "no session bus of our own: " << qztest::NoSessionBusReason()

const char* const kProgId = "D3UZIZ.D3UZIZ";

// Texts are Windows-1252: \xC4 is Ä, and the blank after it ends the hex escape, which would
// otherwise take in the digit. The number after "module" is the port, so 815 and 816 are on the
// second one and 4711 on the first. Module 815 has Rate ahead of S/N on purpose, to show that the
// server puts the words into its own order.
const char* const kScenario =
    "port Vector:Kanal \xC4 1\n"
    "port Vector:Kanal \xC4 2\n"
    "module 1 S/N=4711 Type=10 IDBase=1536 Format=0 Rate=500 Channels=8 Resolution=0 InfoMsg=1\n"
    "module 2 Rate=2 S/N=815 Type=5 IDBase=256 DevNr=2 IDStep=16 Channels=14\n"
    "module 2 S/N=816 Type=5 IDBase=512 Channels=14\n";

// A reply that holds no text gives a marker, not "", because an empty text is a real answer here:
// it ends the lists of devices and modules.
std::string Text(const fw::DispatchValue& v) {
  const auto* s = std::get_if<std::string>(&v);
  return s ? *s : std::string("<no text>");
}

// Each wrapper fixes the reply type it expects: text for Call and ById, none for Do. Failures come
// out as DispatchException, so the tests check for throws and not for return codes.
class Server : public fw::DispatchDriver {
public:
  std::string Call(const std::string& method, const std::vector<fw::DispatchValue>& args = {}) {
    return Text(Invoke(method, fw::DispatchType::Text, args));
  }
  void Do(const std::string& method, const std::vector<fw::DispatchValue>& args = {}) {
    Invoke(method, fw::DispatchType::Empty, args);
  }
  // The dispatch ids as the recorder's wrapper maps them.
  void Name(std::map<int, std::string> names) { SetDispatchNames(std::move(names)); }
  // Works only for ids given to Name before; any other id throws.
  fw::DispatchValue ById(int id) { return InvokeHelper(id, fw::DispatchType::Text); }
};

TEST(D3uziz, ServesTheBusThroughTheDispatchDriver) {
  REQUIRE_SESSION_BUS();
  const std::string dir = qztest::MakeTempDir("d3uziz");
  const std::string scenario = dir + "/bus.txt";
  ASSERT_TRUE(qztest::WriteFile(scenario, kScenario));

  Server server;
  std::string reason;
  EXPECT_FALSE(server.CreateDispatch(kProgId, &reason)) << "no server runs yet";
  EXPECT_NE(reason.find("D3UZIZ.D3UZIZ"), std::string::npos) << reason;
  // Without a server a call must throw, not return an empty text that looks like the end of a
  // list.
  EXPECT_THROW(server.Call("GetFirstDevice"), fw::DispatchException);

  qztest::StandIn d3uziz("D3uziz");
  ASSERT_TRUE(d3uziz.Start({"--scenario", scenario}));
  // CreateDispatch succeeds only once the server is on the bus, so wait for the log entry that
  // says so.
  ASSERT_TRUE(d3uziz.WaitForEntry("dbus-ready"));
  ASSERT_TRUE(server.CreateDispatch(kProgId, &reason)) << reason;

  // Devices: the ports in order, Windows-1252 both ways.
  server.Name({{1, "GetFirstDevice"}, {2, "GetNextDevice"}});
  EXPECT_EQ(Text(server.ById(1)), "Vector:Kanal \xC4 1");
  EXPECT_EQ(Text(server.ById(2)), "Vector:Kanal \xC4 2");
  EXPECT_EQ(Text(server.ById(2)), "");
  // Id 9 is not in the map and fails on the client's side: the list of logged calls below has no
  // entry for it.
  EXPECT_THROW(server.ById(9), fw::DispatchException);

  // The braced integer types choose the alternative of DispatchValue, and with it the width that
  // is sent: 32 bits here, 16 bits for the module type below.
  server.Do("OpenDevice", {std::string("Vector:Kanal \xC4 2"), std::int32_t{500000}});
  EXPECT_EQ(server.Call("GetFirstModule", {std::int16_t{5}}), "CSM815");
  EXPECT_EQ(server.Call("GetNextModule"), "CSM816");
  EXPECT_EQ(server.Call("GetNextModule"), "");
  EXPECT_EQ(server.Call("GetFirstModule", {std::int16_t{10}}), "") << "4711 is on port 1";
  // The server's order: S/N first, so " Rate=" is never the first word.
  EXPECT_EQ(server.Call("GetConfiguration", {std::string("CSM815")}),
            "S/N=815 Type=5 IDBase=256 DevNr=2 IDStep=16 Rate=2 Channels=14");

  // A written identifier of a full-size module is its own: IDBase + DevNr x IDStep.
  server.Do("SetConfiguration", {std::string("CSM815"), std::string("IDBase=320")});
  server.Do("SetConfiguration", {std::string("CSM815"), std::string("Rate=4")});
  server.Do("SetConfiguration", {std::string("CSM816"), std::string("Channel2=0,200,1")});
  // Loaded afresh from disk while the server still runs, which shows that the settings reached the
  // file and not just the server's memory.
  qzsim::CanBusScenario bus;
  ASSERT_TRUE(bus.Load(scenario, reason)) << reason;
  // 320 was written as the module's own identifier. With DevNr=2 and IDStep=16 the base kept in
  // the file is 320 - 2 x 16 = 288.
  EXPECT_EQ(bus.FindModule("815")->Get("IDBase"), "288");
  EXPECT_EQ(bus.FindModule("815")->Get("Rate"), "4");
  // Channel2 was not in the scenario: a new key is added, not refused.
  EXPECT_EQ(bus.FindModule("816")->Get("Channel2"), "0,200,1");

  // Error replies: the server's identifier, its text and the D-Bus error.
  try {
    // Caught by hand, since EXPECT_THROW would not let the fields of the exception be checked.
    // "Rate 4" lacks the equals sign.
    server.Do("SetConfiguration", {std::string("CSM815"), std::string("Rate 4")});
    ADD_FAILURE() << "no exception";
  } catch (const fw::DispatchException& e) {
    EXPECT_EQ(e.m_strSource, kProgId);
    EXPECT_NE(e.m_strDescription.find("no KEY=VALUE word"), std::string::npos);
    EXPECT_EQ(e.m_strErrorName, "org.freedesktop.DBus.Error.InvalidArgs");
  }
  EXPECT_THROW(server.Call("GetConfiguration", {std::string("CSM4711")}), fw::DispatchException)
      << "not on the open device";
  EXPECT_THROW(server.Invoke("GetFirstDevice", fw::DispatchType::Int32), fw::DispatchException)
      << "a reply of another type";
  EXPECT_THROW(server.Do("OpenDevice", {std::string("Vector:Kanal \xC4 1")}), fw::DispatchException)
      << "a missing argument";
  server.Do("CloseDevice");
  EXPECT_THROW(server.Call("GetNextModule"), fw::DispatchException) << "no device open";

  // Every call in order.
  std::vector<std::string> calls;
  // Both kinds are collected, so that refused calls keep their place in the order. The call made
  // before the server ran is absent.
  for (const auto& e : d3uziz.Log())
    if (e.kind == "dbus" || e.kind == "dbus-error") calls.push_back(e.Get("method"));
  const std::vector<std::string> expected = {
      "GetFirstDevice",   "GetNextDevice",    "GetNextDevice",    "OpenDevice",
      "GetFirstModule",   "GetNextModule",    "GetNextModule",    "GetFirstModule",
      "GetConfiguration", "SetConfiguration", "SetConfiguration", "SetConfiguration",
      "SetConfiguration", "GetConfiguration", "GetFirstDevice",   "OpenDevice",
      "CloseDevice",      "GetNextModule"};
  EXPECT_EQ(calls, expected);
  const auto opened = d3uziz.Entries("dbus");
  // Index 3 is the first OpenDevice, as the three calls before it succeeded. Its byte \xC4 becomes
  // the two bytes \xC3\x84 in UTF-8.
  EXPECT_EQ(opened[3].Get("arg1"), "Vector:Kanal \xC3\x84 2") << "UTF-8 in the log";
  EXPECT_EQ(opened[3].Int("arg2"), 500000);
  EXPECT_EQ(d3uziz.Stop(), 0);
  EXPECT_FALSE(server.CreateDispatch(kProgId)) << "the server has ended";
}

TEST(D3uziz, KnobsRefuseAndFail) {
  REQUIRE_SESSION_BUS();
  const std::string dir = qztest::MakeTempDir("d3uzizknobs");
  const std::string scenario = dir + "/bus.txt";
  ASSERT_TRUE(qztest::WriteFile(scenario, kScenario));
  Server server;
  {
    qztest::StandIn absent("D3uziz");
    ASSERT_TRUE(absent.Start({"--scenario", scenario, "--no-dbus"}));
    ASSERT_TRUE(absent.WaitForEntry("dbus-unavailable"));
    EXPECT_FALSE(server.CreateDispatch(kProgId));
    EXPECT_EQ(absent.Stop(), 0);
  }
  qztest::StandIn d3uziz("D3uziz");
  // One --fail names one method, so it is given twice. GetFirstModule is not named and must go on
  // working.
  ASSERT_TRUE(d3uziz.Start({"--scenario", scenario, "--refuse-open", "1", "--fail",
                            "GetConfiguration", "--fail", "SetConfiguration"}));
  ASSERT_TRUE(d3uziz.WaitForEntry("dbus-ready"));
  ASSERT_TRUE(server.CreateDispatch(kProgId));
  EXPECT_THROW(server.Do("OpenDevice", {std::string("Vector:Kanal \xC4 1"), std::int32_t{1}}),
               fw::DispatchException);
  server.Do("OpenDevice", {std::string("Vector:Kanal \xC4 2"), std::int32_t{1}});
  EXPECT_EQ(server.Call("GetFirstModule", {std::int16_t{5}}), "CSM815");
  EXPECT_THROW(server.Call("GetConfiguration", {std::string("CSM815")}), fw::DispatchException);
  EXPECT_THROW(server.Do("SetConfiguration", {std::string("CSM815"), std::string("Rate=1")}),
               fw::DispatchException);
  // The refused OpenDevice, GetConfiguration and SetConfiguration; the calls that succeeded are
  // not counted.
  EXPECT_EQ(d3uziz.Entries("dbus-error").size(), 3u);
  EXPECT_EQ(d3uziz.Stop(), 0);

  qztest::StandIn bad("D3uziz");
  ASSERT_TRUE(bad.Start({"--fail", "OpenDevice"}));
  // Wait and not Stop: the process has to end by itself, with status 2.
  EXPECT_EQ(bad.Wait(), 2) << "a bad option";
}

}  // namespace

// Own main, so that a Qt application object exists while the tests run. InitGoogleTest comes first
// and takes its own options out of argv before Qt sees it.
int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  QCoreApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
