/*
 * Exercises the socket start-up, the ping class and the line-reading TCP client on the loopback
 * address alone. Server plays the peer in a thread of its own: it sends text in pieces with pauses
 * between them, so that a test decides where a line is split and when a read has to time out.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "IcmpPing.h"
#include "Net.h"
#include "TimeoutSocket.h"

TEST(Net, SocketsInitialise) {
  std::string reason;
  EXPECT_TRUE(fw::InitSockets(&reason)) << reason;
}

TEST(Net, PingLoopbackGivesATimeOrAReason) {
  CIcmpPing ping;
  std::string reason;
  int ms = ping.Ping("127.0.0.1", 1000, &reason);
  // Sending ICMP can need rights the account running the tests lacks, so a refusal with a reason
  // passes too.
  if (ms < 0) {
    EXPECT_EQ(ms, -1);
    EXPECT_FALSE(reason.empty());
    std::printf("ping not possible here: %s\n", reason.c_str());
  } else {
    EXPECT_LT(ms, 1000);
  }
}

TEST(Net, PingRefusesWhatIsNoAddress) {
  CIcmpPing ping;
  // The three-part "1.2.3" is a form inet_aton would take; here four numbers are required and
  // nothing may follow them.
  for (const char* bad : {"", "localhost", "999.1.1.1", "1.2.3", "127.0.0.1; reboot"}) {
    std::string reason;
    EXPECT_EQ(ping.Ping(bad, 100, &reason), -1) << bad;
    EXPECT_NE(reason.find("not an IPv4 address"), std::string::npos) << bad;
  }
}

namespace {

// A one-connection TCP server on a free loopback port that sends the given pieces.
class Server {
public:
  explicit Server(std::vector<std::pair<std::string, int>> pieces) {
    listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The zeroed port makes bind choose a free one, which getsockname then reads back. Listening
    // starts before the thread does, so a client can connect before accept is reached.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t l = sizeof a;
    ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &l);
    port_ = ntohs(a.sin_port);
    ::listen(listen_, 1);
    // The pieces are captured by copy because the thread outlives the constructor's argument.
    thread_ = std::thread([this, pieces] {
      int c = ::accept(listen_, nullptr, nullptr);
      if (c < 0) return;
      for (const auto& [text, pauseMs] : pieces) {
        ::send(c, text.data(), text.size(), MSG_NOSIGNAL);
        std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
      }
      ::close(c);
    });
  }
  ~Server() {
    // Waits for the thread to finish sending, so a test has to connect once; until then accept
    // blocks.
    thread_.join();
    ::close(listen_);
  }
  int Port() const { return port_; }

private:
  int listen_ = -1;
  int port_ = 0;
  std::thread thread_;
};

}  // namespace

TEST(Net, TimeoutSocketReadsLinesAndGivesUp) {
  // The first "\n" of the second piece belongs to the "\r" before it and must not show up as an
  // empty line. The 400 ms pause is longer than the 200 ms time-out set below.
  Server server({{"220 ready\r\nline2\r", 0}, {"\nparti", 400}, {"al", 0}});
  CTimeoutSocket s;
  s.m_nTimeout = 200;
  ASSERT_TRUE(s.Connect("127.0.0.1", server.Port())) << s.GetLastError();
  std::string line;
  EXPECT_EQ(s.ReadLine(line), 9);
  EXPECT_EQ(line, "220 ready");
  EXPECT_EQ(s.ReadLine(line), 5);
  EXPECT_EQ(line, "line2");
  EXPECT_EQ(s.ReadLine(line), -1);  // "parti" and then nothing within the time-out
  // The peer closes after "al": what is left comes back as the last line.
  int n = -1;
  // The time-out above used about half of the pause, so a further read may time out as well before
  // "al" arrives.
  for (int i = 0; i < 20 && n < 0; ++i) n = s.ReadLine(line);
  EXPECT_EQ(line, "partial");
  EXPECT_EQ(s.ReadLine(line), -1);
}

TEST(Net, TimeoutSocketWithoutCarriageReturns) {
  Server server({{std::string(5000, 'z'), 0}});
  CTimeoutSocket s;
  ASSERT_TRUE(s.Connect("127.0.0.1", server.Port()));
  std::string line;
  size_t total = 0;
  // Text without line ends comes in pieces of at most 1999 characters, at least three for 5000,
  // and -1 after the peer has closed ends the loop.
  for (int n; (n = s.ReadLine(line)) >= 0;) {
    EXPECT_LE(line.size(), 1999u);
    total += line.size();
  }
  EXPECT_EQ(total, 5000u);
  CTimeoutSocket refused;
  refused.m_nTimeout = 200;
  EXPECT_FALSE(refused.Connect("127.0.0.1", 1));
  EXPECT_FALSE(refused.GetLastError().empty());
}
