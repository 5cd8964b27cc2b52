/*
 * Checks the serial port class in two ways: its reply parser is fed byte by byte without a device,
 * and the open port talks to a simulated device on a pseudo-terminal. Port numbers reach a device
 * path through environment variables or the profile, so the tests set those before opening and
 * remove the variables afterwards. Scripted answers of the simulated device bring out complete,
 * broken and absent replies.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <vector>

#include "Profile.h"
#include "SerialPort.h"
#include "SimSerialDevice.h"
#include "TestWorld.h"

namespace {

struct Fed {
  CSerialPort::ReplyStep step;
  size_t at;  // index of the byte that ended the reply
  std::vector<std::uint8_t> data;
};

// Starts from a reset parser and stops at the first step that is not replyMore, so bytes after the
// end of a reply are not looked at. If the reply never ends, at is the number of bytes fed.
Fed Feed(CSerialPort& port, const std::vector<int>& bytes) {
  port.ResetReply();
  for (size_t i = 0; i < bytes.size(); ++i) {
    CSerialPort::ReplyStep s = port.ParseReplyByte(static_cast<std::uint8_t>(bytes[i]));
    if (s != CSerialPort::replyMore) return {s, i, {}};
  }
  return {CSerialPort::replyMore, bytes.size(), {}};
}

}  // namespace

TEST(SerialPort, ReplyParserTable) {
  // 'r' + 's' + '$' + 5 = 270; data bytes adding 261 make the sum 531.
  struct Case {
    const char* what;
    bool extra;
    // A length byte of n announces n - 2 data bytes: 5 stands before 100, 100, 61. A length of 3,
    // the smallest accepted, brings a single data byte.
    std::vector<int> bytes;
    // At a sum of 530 the byte after the data is taken as the check byte, whatever it looks like.
    // In the third case that uses up the ')' at index 8, and the 'x' at index 9 fails as closing
    // bracket.
    CSerialPort::ReplyStep step;
    // Counts from the opening bracket as 0. With extra bytes on, data byte 1 is at 5, the bytes 2
    // to 5 are passed over at 6 to 9, the check byte is at 10 and ')' at 11.
    size_t at;
  } cases[] = {
      {"sum 531: ')' follows the data",
       false,
       {'(', 'r', 's', '$', 5, 100, 100, 61, ')'},
       CSerialPort::replyDone,
       8},
      {"sum 530: one check byte, then ')'",
       false,
       {'(', 'r', 's', '$', 5, 100, 100, 60, 0x55, ')'},
       CSerialPort::replyDone,
       9},
      {"sum 530 without check byte",
       false,
       {'(', 'r', 's', '$', 5, 100, 100, 60, ')', 'x'},
       CSerialPort::replyFailed,
       9},
      {"reply kind c", false, {'(', 'r', 'c', '$', 3, 7, 0, ')'}, CSerialPort::replyDone, 7},
      {"second byte x", false, {'(', 'x', 's', '$'}, CSerialPort::replyFailed, 1},
      {"no opening bracket", false, {'r', 's'}, CSerialPort::replyFailed, 0},
      {"wrong kind", false, {'(', 'r', 'q'}, CSerialPort::replyFailed, 2},
      {"missing dollar", false, {'(', 'r', 's', '#'}, CSerialPort::replyFailed, 3},
      {"length below 3", false, {'(', 'r', 's', '$', 2, 0, 0}, CSerialPort::replyFailed, 4},
      {"four extra bytes before the check byte",
       true,
       {'(', 'r', 's', '$', 3, 1, 2, 3, 4, 5, 0xEE, ')'},
       CSerialPort::replyDone,
       11},
      {"bad closing byte", false, {'(', 'r', 's', '$', 3, 1, 9, ']'}, CSerialPort::replyFailed, 7},
  };
  for (const Case& c : cases) {
    CSerialPort port;
    port.SetExtraBytes(c.extra);
    Fed f = Feed(port, c.bytes);
    EXPECT_EQ(f.step, c.step) << c.what;
    EXPECT_EQ(f.at, c.at) << c.what;
  }
}

TEST(SerialPort, DevicePathOfPort) {
  ::unsetenv("QZ_COM3");
  ::unsetenv("QZ_COM4");
  // With neither a variable nor a profile entry, port n is /dev/ttyS(n - 1). Port 0 has no device
  // and gives an empty path.
  EXPECT_EQ(CSerialPort::DevicePathOfPort(4), "/dev/ttyS3");
  EXPECT_EQ(CSerialPort::DevicePathOfPort(0), "");
  {
    fw::Profile p("Tolvar");
    p.WriteString("SerialPorts", "COM3", "/dev/ttyUSB0");
    // The entry must be saved before the lookup, which opens the settings by itself.
    ASSERT_TRUE(p.Save());
  }
  EXPECT_EQ(CSerialPort::DevicePathOfPort(3), "/dev/ttyUSB0");
  ::setenv("QZ_COM3", "/dev/pts/77", 1);
  // The environment variable wins over the profile entry, which is still there.
  EXPECT_EQ(CSerialPort::DevicePathOfPort(3), "/dev/pts/77");
  ::unsetenv("QZ_COM3");
}

// A pseudo-terminal forces 8 data bits and no parity check (it clears CSIZE and PARENB
// whatever is set); the rate, the stop bits and the odd-parity bit stay as set, so those
// show what the port did.
TEST(SerialPort, OpenSetsTheLineAndKeepsUnknownValues) {
  qztest::SimSerialDevice dev;
  ASSERT_TRUE(dev.Ok()) << dev.Error();
  ::setenv("QZ_COM7", dev.Path().c_str(), 1);
  CSerialPort port;
  ASSERT_TRUE(port.Open(7, 9600, 8, 'o', 2)) << port.GetLastError();
  termios t{};
  ASSERT_TRUE(dev.GetLineSettings(&t));
  // The settings are read from the device's side, so they show what really reached the line.
  EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B9600));
  EXPECT_TRUE(t.c_cflag & PARODD);
  EXPECT_TRUE(t.c_cflag & CSTOPB);
  EXPECT_FALSE(t.c_cflag & CRTSCTS);
  EXPECT_FALSE(t.c_iflag & IXON);
  EXPECT_FALSE(t.c_lflag & ECHO);
  port.Close();

  ASSERT_TRUE(port.Open(7, 57600, 8, 'n', 1)) << port.GetLastError();
  ASSERT_TRUE(dev.GetLineSettings(&t));
  EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B57600));
  EXPECT_FALSE(t.c_cflag & PARODD);
  EXPECT_FALSE(t.c_cflag & CSTOPB);
  port.Close();

  // Parity 'x', 3 stop bits and an unknown baud rate keep what the line had.
  cfsetospeed(&t, B2400);
  cfsetispeed(&t, B2400);
  // The Open before this cleared both bits. Setting them here makes "kept as it was" differ from
  // "set to no parity and one stop bit".
  t.c_cflag |= PARODD | CSTOPB;
  ASSERT_TRUE(dev.SetLineSettings(t));
  ASSERT_TRUE(port.Open(7, 12345, 8, 'x', 3)) << port.GetLastError();
  ASSERT_TRUE(dev.GetLineSettings(&t));
  EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B2400));
  EXPECT_TRUE(t.c_cflag & PARODD);
  EXPECT_TRUE(t.c_cflag & CSTOPB);
  port.Close();
  ::unsetenv("QZ_COM7");
}

TEST(SerialPort, OpenFailuresAreReported) {
  CSerialPort port;
  EXPECT_FALSE(port.OpenDevice("/dev/does-not-exist", 9600, 8, 'n', 1));
  EXPECT_NE(port.GetLastError().find("does-not-exist"), std::string::npos);
  std::string plain = qztest::MakeTempDir("ser") + "/file";
  ASSERT_TRUE(qztest::WriteFile(plain, "x"));
  // An ordinary file can be opened but has no line settings, so the port must refuse it and stay
  // closed.
  EXPECT_FALSE(port.OpenDevice(plain, 9600, 8, 'n', 1));  // no terminal
  EXPECT_FALSE(port.IsOpen());
  EXPECT_FALSE(port.Open(0, 9600, 8, 'n', 1));
  // On a closed port the calls fail quietly: false for a write, 0 for a line and null for a reply.
  EXPECT_FALSE(port.WriteString("x"));
  char line[CSerialPort::kBufferSize];
  EXPECT_EQ(port.ReadLine(line), 0);
  EXPECT_EQ(port.ReadReply(), nullptr);
}

TEST(SerialPort, WriteAndReadLines) {
  qztest::SimSerialDevice dev;
  ASSERT_TRUE(dev.Ok()) << dev.Error();
  CSerialPort port;
  ASSERT_TRUE(port.OpenDevice(dev.Path(), 4800, 8, 'n', 1)) << port.GetLastError();
  ASSERT_TRUE(port.WriteString("(rc$;34)"));
  EXPECT_EQ(dev.Receive(8, 2000), "(rc$;34)");

  ASSERT_TRUE(dev.Send("abc\r\n" + std::string(300, 'L') + "\nok\n"));
  std::vector<std::string> lines;
  int dropped = 0;
  char buf[CSerialPort::kBufferSize];
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (lines.size() < 3 && std::chrono::steady_clock::now() < until) {
    // A positive result is the length of a finished line, 0 means none yet, and a negative one
    // stands for a character dropped because the buffer is full.
    int n = port.ReadLine(buf);
    if (n > 0) lines.emplace_back(buf, static_cast<size_t>(n));
    if (n < 0) ++dropped;
  }
  ASSERT_EQ(lines.size(), 3u);
  // The line ends at "\n" and a "\r" before it stays in the text.
  EXPECT_EQ(lines[0], "abc\r");
  EXPECT_EQ(lines[1], std::string(255, 'L'));
  EXPECT_EQ(lines[2], "ok");
  // Of the 300 characters 255 are kept, and each of the other 45 gives one negative result.
  EXPECT_EQ(dropped, 45);
}

TEST(SerialPort, RequestAndFramedReply) {
  qztest::SimSerialDevice dev;
  ASSERT_TRUE(dev.Ok()) << dev.Error();
  dev.SetResponder([](std::string_view got) -> std::string {
    // A request may arrive in parts, so the device answers nothing until the closing bracket is
    // in.
    if (got.find(')') == std::string_view::npos) return {};
    // 'r' + 's' + '$' + 5 + 100 + 100 + 61 is 531, the sum at which ')' follows the data without a
    // check byte.
    return std::string("(rs$\x05\x64\x64\x3D)", 9);
  });
  CSerialPort port;
  ASSERT_TRUE(port.OpenDevice(dev.Path(), 19200, 8, 'n', 1));
  ASSERT_TRUE(port.WriteString("(c)"));
  const std::uint8_t* data = port.ReadReply();
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(port.GetReplyLength(), 3);
  EXPECT_EQ(data[0], 100);
  EXPECT_EQ(data[2], 61);

  // A device that stops in the middle of a reply: null after the empty-read budget.
  dev.SetResponder([](std::string_view) { return std::string("(rs$\x05\x01", 6); });
  ASSERT_TRUE(port.WriteString("(c)"));
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(port.ReadReply(), nullptr);
  auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0)
          .count();
  // A lower limit alone: the port must have waited for the rest and not given up at the first
  // empty read.
  EXPECT_GE(ms, 90);
  // Silence: null as well.
  dev.SetResponder([](std::string_view) { return std::string(); });
  // The half reply before this must not leak into the new read.
  EXPECT_EQ(port.ReadReply(), nullptr);
}

TEST(SerialPort, ModemLinesReportFailureWithoutThem) {
  qztest::SimSerialDevice dev;
  ASSERT_TRUE(dev.Ok()) << dev.Error();
  CSerialPort port;
  ASSERT_TRUE(port.OpenDevice(dev.Path(), 9600, 8, 'n', 1));
  // Planted so that the test can see a failed call set it to 0.
  std::uint32_t bits = 0xFFFF;
  // A pseudo-terminal has no modem lines: both calls say so instead of inventing bits.
  EXPECT_FALSE(port.GetModemStatus(bits));
  EXPECT_EQ(bits, 0u);
  EXPECT_FALSE(port.SetLines(true, true));
  EXPECT_FALSE(port.GetLastError().empty());
}
