// The VTC/VTIC protocol the DT board with VTBS device and the Multichoice card share
// (CVtcDevice): the requests of both dialects byte for byte, the decoding of every type,
// and the poll against the simulated device (sim/vtc, VtcSim) on the pseudo-terminal COM1
// names: values, a silent device, garbled replies and the recovery after them, a stalled
// line, a port that cannot be opened.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "DtFixture.h"
#include "QtTestSupport.h"
#include "Resources.h"
#include "TestWorld.h"
#include "SerialPort.h"
#include "VtcBytes.h"
#include "VtcDevice.h"

namespace {

using qzsim::HexBytes;

// A device of three channels; its requests.
struct ThreeChannels {
  explicit ThreeChannels(CVtcDevice::Dialect dialect) {
    d.SetDialect(dialect);
    EXPECT_TRUE(d.AddChannel(0x1234, CVtcDevice::kSignedShort));
    EXPECT_TRUE(d.AddChannel(0x0, CVtcDevice::kUnsignedChar));
    EXPECT_TRUE(d.AddChannel(0xABCDEF, CVtcDevice::TypeCode("Bit3")));
  }
  std::string SetupRequest() const { return d.SetupRequest(); }
  std::string ShortRequest() const { return d.ShortRequest(); }
  CVtcDevice d;
};

TEST(VtcProtocol, RequestsOfBothDialectsByteForByte) {
  // VTC: two address bytes (the top byte of 0xABCDEF is not sent), zero bytes inside.
  const std::string vtc = ThreeChannels(CVtcDevice::kVtc).SetupRequest();
  EXPECT_EQ(HexBytes(vtc), "28 72 73 24 0b 12 34 02 00 00 01 cd ef 01 1a 29");
  EXPECT_EQ(vtc.size(), 16u) << "written by its length, zero bytes and all";
  // VTIC: three address bytes, length 2 + 4 per channel.
  EXPECT_EQ(HexBytes(ThreeChannels(CVtcDevice::kVtic).SetupRequest()),
            "28 72 73 24 0e 00 12 34 02 00 00 00 01 ab cd ef 01 c8 29");
  EXPECT_EQ(ThreeChannels(CVtcDevice::kVtc).ShortRequest(), "(rc$;34)");
  EXPECT_EQ(ThreeChannels(CVtcDevice::kVtic).ShortRequest(), "(c)");
  CVtcDevice none;
  EXPECT_EQ(HexBytes(none.SetupRequest()), "28 72 73 24 02 0b 29");

  // Twenty channels at most; the type texts of the table.
  CVtcDevice full;
  for (int k = 0; k < CVtcDevice::kMaxChannels; ++k) EXPECT_TRUE(full.AddChannel(k, 0));
  EXPECT_FALSE(full.AddChannel(99, 0));
  EXPECT_EQ(full.GetChannelCount(), 20);
  const char* texts[] = {"signed char", "unsigned char", "signed short", "unsigned short",
                         "Bit0",        "Bit1",          "Bit2",         "Bit3",
                         "Bit4",        "Bit5",          "Bit6",         "Bit7"};
  for (int t = 0; t < 12; ++t) EXPECT_EQ(CVtcDevice::TypeCode(texts[t]), t) << texts[t];
  EXPECT_EQ(CVtcDevice::TypeCode("unsigned int"), -1);
  EXPECT_EQ(CVtcDevice::TypeCode(""), -1);
  EXPECT_FALSE(full.AddChannel(1, -1));
  EXPECT_EQ(CVtcDevice::ParseAddress("1a2"), 0x1A2);
  EXPECT_EQ(CVtcDevice::ParseAddress("0x1A2"), 0x1A2);
  EXPECT_EQ(CVtcDevice::ValueBytes(CVtcDevice::kUnsignedShort), 2);
  EXPECT_EQ(CVtcDevice::ValueBytes(CVtcDevice::kBit7), 1);
}

TEST(VtcProtocol, EveryTypeDecodedInBothDialectsAndOnlyWholeValues) {
  const int types[] = {CVtcDevice::kSignedChar,      CVtcDevice::kUnsignedChar,
                       CVtcDevice::kSignedShort,     CVtcDevice::kUnsignedShort,
                       CVtcDevice::TypeCode("Bit0"), CVtcDevice::kBit7};
  const struct {
    CVtcDevice::Dialect dialect;
    std::vector<std::uint8_t> data;
    std::vector<int> values;
  } cases[] = {
      {CVtcDevice::kVtc,
       {0xFF, 0x00, 0x80, 0x01, 0x00, 0x05, 0x01, 0x7F},
       {-1, -128, -32767, 5 - 32768, 1, 0}},
      {CVtcDevice::kVtic,
       {0x7F, 0xFF, 0x01, 0x80, 0x05, 0x00, 0xFE, 0x80},
       {127, 127, -32767, 5 - 32768, 0, 1}},
      {CVtcDevice::kVtc,
       {0x80, 0x80, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
       {-128, 0, 32767, 32767, 1, 1}},
  };
  for (const auto& c : cases) {
    CVtcDevice d;
    d.SetDialect(c.dialect);
    for (int t : types) d.AddChannel(0x10, t);
    std::int16_t v[6] = {};
    EXPECT_EQ(d.Decode(c.data.data(), static_cast<int>(c.data.size()), v), 6);
    for (int k = 0; k < 6; ++k)
      EXPECT_EQ(v[k], c.values[k]) << "dialect " << c.dialect << " value " << k;
  }
  // A reply of three bytes holds the two chars and half a short: the short and everything
  // after it keep their last values.
  CVtcDevice d;
  for (int t : types) d.AddChannel(0x10, t);
  std::int16_t v[6] = {11, 12, 13, 14, 15, 16};
  const std::uint8_t data[] = {0x05, 0x85, 0x12};
  EXPECT_EQ(d.Decode(data, 3, v), 2);
  EXPECT_EQ(v[0], 5);
  EXPECT_EQ(v[1], 5);
  EXPECT_EQ(v[2], 13);
  EXPECT_EQ(v[5], 16);
  EXPECT_EQ(d.Decode(nullptr, 8, v), 0);
}

// The poll on its own thread against the simulator, with what it delivered.
class Poller {
public:
  explicit Poller(CVtcDevice& device) : device_(device) {}
  ~Poller() { Stop(); }
  bool Start() {
    if (!device_.OpenPort(port_)) return false;
    running_ = true;
    thread_ = std::thread([this] {
      device_.Poll(
          port_, [this] { return running_.load(); },
          [this](const std::int16_t* v, int n) {
            std::lock_guard<std::mutex> lock(lock_);
            last_.assign(v, v + n);
            ++calls_;
          });
    });
    return true;
  }
  // How long the poll took to end.
  std::chrono::milliseconds Stop() {
    const auto t0 = std::chrono::steady_clock::now();
    running_ = false;
    if (thread_.joinable()) thread_.join();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 t0);
  }
  std::vector<std::int16_t> Last() {
    std::lock_guard<std::mutex> lock(lock_);
    return last_;
  }
  int Calls() {
    std::lock_guard<std::mutex> lock(lock_);
    return calls_;
  }
  bool PortOpen() const { return port_.IsOpen(); }

private:
  CVtcDevice& device_;
  CSerialPort port_;
  std::atomic<bool> running_{false};
  std::thread thread_;
  std::mutex lock_;
  std::vector<std::int16_t> last_;
  int calls_ = 0;
};

class VtcPoll : public ::testing::Test {
protected:
  void SetUp() override { fw::SetUiLanguage(fw::Language::English); }
  // Six channels over the simulator's table.
  static void SixChannels(CVtcDevice& d, CVtcDevice::Dialect dialect) {
    d.SetDialect(dialect);
    d.AddChannel(0x0100, CVtcDevice::kSignedChar);
    d.AddChannel(0x0101, CVtcDevice::kUnsignedChar);
    d.AddChannel(0x0200, CVtcDevice::kSignedShort);
    d.AddChannel(0x0202, CVtcDevice::kUnsignedShort);
    d.AddChannel(0x0300, CVtcDevice::TypeCode("Bit2"));
    d.AddChannel(0x0300, CVtcDevice::kBit7);
  }
  // The simulator's table, and further options.
  static std::vector<std::string> Table(std::initializer_list<const char*> more = {}) {
    std::vector<std::string> o{"--value",   "100=-5",  "--value",   "101=200", "--value",
                               "200=-1234", "--value", "202=40000", "--value", "300=0x84"};
    o.insert(o.end(), more.begin(), more.end());
    return o;
  }
  // The values the table gives, decoded as the card reads them.
  static const std::vector<std::int16_t>& Expected() {
    static const std::vector<std::int16_t> v{-5, 200 - 128, -1234, 40000 - 32768, 1, 1};
    return v;
  }
};

TEST_F(VtcPoll, BothDialectsAnswerTheTableAtTheirBaudRate) {
  for (auto dialect : {CVtcDevice::kVtc, CVtcDevice::kVtic}) {
    std::vector<std::string> options = Table();
    options.insert(options.begin(), {"--dialect", dialect == CVtcDevice::kVtic ? "vtic" : "vtc"});
    dttest::VtcSimulator sim(options);
    ASSERT_TRUE(sim.Ok());
    CVtcDevice device;
    SixChannels(device, dialect);
    Poller poll(device);
    ASSERT_TRUE(poll.Start()) << device.GetStatusText();
    EXPECT_TRUE(qztest::WaitUntil(
        [&] { return poll.Last() == Expected() && device.GetReplyCount() >= 3; }, 10000));
    EXPECT_EQ(device.GetState(), CVtcDevice::kAnswering);
    EXPECT_EQ(device.GetStatusText(), "");
    poll.Stop();
    EXPECT_FALSE(poll.PortOpen()) << "the poll closes its port";

    const auto requests = sim.Entries("request");
    ASSERT_GE(requests.size(), 3u);
    EXPECT_EQ(requests[0].Get("kind"), "setup");
    EXPECT_EQ(requests[0].Get("bytes"), HexBytes(device.SetupRequest())) << "sent once, as built";
    EXPECT_EQ(requests[0].Int("channels"), 6);
    for (std::size_t k = 1; k < requests.size(); ++k) {
      EXPECT_EQ(requests[k].Get("kind"), "short");
      EXPECT_EQ(requests[k].Get("bytes"), HexBytes(device.ShortRequest()));
    }
    for (const auto& r : requests)
      EXPECT_EQ(r.Int("baud"), CVtcDevice::BaudRate(dialect)) << CVtcDevice::DialectName(dialect);
    EXPECT_TRUE(sim.Entries("bad-request").empty());
  }
}

TEST_F(VtcPoll, ASilentDeviceKeepsItsLastValuesAndTheStatusSaysSo) {
  std::vector<std::string> options = Table({"--no-reply-after", "3"});
  dttest::VtcSimulator sim(options);
  ASSERT_TRUE(sim.Ok());
  CVtcDevice device;
  SixChannels(device, CVtcDevice::kVtc);
  Poller poll(device);
  ASSERT_TRUE(poll.Start());
  ASSERT_TRUE(qztest::WaitUntil([&] { return device.GetState() == CVtcDevice::kSilent; }, 10000));
  const int calls = poll.Calls();
  // The values still reach the plug-in at every poll, unchanged.
  EXPECT_TRUE(qztest::WaitUntil([&] { return poll.Calls() >= calls + 3; }, 10000));
  EXPECT_EQ(poll.Last(), Expected());
  EXPECT_EQ(device.GetReplyCount(), 3);
  EXPECT_EQ(device.GetStatusText(), "The VTC device does not answer: its last values are kept");
  EXPECT_GE(sim.Entries("silent").size(), 1u);
}

TEST_F(VtcPoll, GarbledRepliesAreDroppedWholeAndThePollRecovers) {
  std::vector<std::string> options = Table(
      {"--dialect", "vtic", "--garble-after", "2", "--garble-replies", "3", "--counter", "400"});
  dttest::VtcSimulator sim(options);
  ASSERT_TRUE(sim.Ok());
  CVtcDevice device;
  SixChannels(device, CVtcDevice::kVtic);
  device.AddChannel(0x400, CVtcDevice::kSignedShort);  // the number of the reply
  Poller poll(device);
  ASSERT_TRUE(poll.Start());
  ASSERT_TRUE(qztest::WaitUntil([&] { return device.GetState() == CVtcDevice::kGarbled; }, 10000));
  EXPECT_EQ(device.GetStatusText(),
            "The VTIC device's replies are garbled: its last values are kept");
  auto six = [&] {
    std::vector<std::int16_t> v = poll.Last();
    v.resize(6);
    return v;
  };
  EXPECT_EQ(six(), Expected());
  // After the garbled replies each good one is read as it comes: the rest of every garbled
  // reply was dropped, so the values are the newest reply's, not those of one queued
  // behind it.
  const auto behind = [&] {
    const long long sent = static_cast<long long>(sim.Entries("reply").size());
    const std::vector<std::int16_t> v = poll.Last();
    return v.size() < 7 ? sent : sent - 1 - v[6];
  };
  EXPECT_TRUE(
      qztest::WaitUntil([&] { return device.GetReplyCount() >= 8 && behind() <= 1; }, 10000))
      << behind() << " replies behind";
  EXPECT_EQ(device.GetState(), CVtcDevice::kAnswering);
  EXPECT_EQ(six(), Expected());
}

TEST_F(VtcPoll, AStalledLineHoldsTheEndBackOnlyBriefly) {
  std::vector<std::string> options = Table({"--stall-after", "2"});
  dttest::VtcSimulator sim(options);
  ASSERT_TRUE(sim.Ok());
  CVtcDevice device;
  SixChannels(device, CVtcDevice::kVtc);
  Poller poll(device);
  ASSERT_TRUE(poll.Start());
  ASSERT_TRUE(sim.Program().WaitForEntry("stall"));
  // The line is full: the poll's writes time out, the port says so.
  EXPECT_TRUE(
      qztest::WaitUntil([&] { return device.GetState() == CVtcDevice::kPortFailed; }, 15000))
      << device.GetStatusText();
  EXPECT_NE(device.GetStatusText().find("VTC device on COM1: "), std::string::npos);
  EXPECT_LT(poll.Stop().count(), 5000) << "one byte's write time-out at most";
}

TEST_F(VtcPoll, APortThatCannotBeOpenedGivesTheSerialLayersReason) {
  const std::string missing = qztest::MakeTempDir("vtc") + "/ttyUSB9";
  ::setenv("QZ_COM1", missing.c_str(), 1);
  CVtcDevice device;
  SixChannels(device, CVtcDevice::kVtic);
  CSerialPort port;
  EXPECT_FALSE(device.OpenPort(port));
  EXPECT_EQ(device.GetState(), CVtcDevice::kPortFailed);
  const std::string text = device.GetStatusText();
  EXPECT_EQ(text.rfind("VTIC device on COM1: ", 0), 0u) << text;
  EXPECT_NE(text.find(port.GetLastError()), std::string::npos) << text;
  EXPECT_FALSE(port.GetLastError().empty());
  ::unsetenv("QZ_COM1");
}

}  // namespace
