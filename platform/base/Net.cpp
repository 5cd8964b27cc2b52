/*
 * Measures echo round trips to an IPv4 host and moves bytes over a TCP stream with time limits,
 * all on plain POSIX sockets. Failures come back as a return value plus an optional reason text.
 * The echo side opens its own socket for each call and shares only an atomic sequence counter
 * between calls. The stream side keeps one non-blocking descriptor in fd_: Connect sets it, Send
 * and Receive refuse to work without it, and Close resets it to -1.
 */
#include "Net.h"

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <netinet/ip_icmp.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

namespace fw {

namespace {

// Returns false so that a bool function can report and leave in one statement; functions returning
// int append ", -1" or ", -2" to override that value.
bool SetReason(std::string* reason, const std::string& text) {
  if (reason) *reason = text;
  return false;
}

// Reads errno, so it must be called before anything else can change it.
std::string ErrText(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

// The monotonic clock keeps deadlines and round-trip times unaffected by changes to the system
// time.
std::int64_t NowUs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

// Ones' complement sum over big-endian 16-bit words; an odd last byte counts as the high half of a
// word. Carries are folded until none is left: 0x1FFFF becomes 0x10000, then 1, and the result is
// 0xFFFE.
std::uint16_t Checksum(const std::uint8_t* p, size_t n) {
  std::uint32_t sum = 0;
  for (size_t i = 0; i + 1 < n; i += 2) sum += static_cast<std::uint32_t>(p[i] << 8 | p[i + 1]);
  if (n & 1) sum += static_cast<std::uint32_t>(p[n - 1] << 8);
  while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<std::uint16_t>(~sum);
}

// Closes the descriptor on every return path of its scope. Copying is deleted because two owners
// would close the same number twice.
class Fd {
public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

private:
  int fd_;
};

constexpr int kPayload = 32;

}  // namespace

// Only probes whether a socket can be opened, IPv4 first and then IPv6; nothing stays open
// afterwards.
bool InitSockets(std::string* reason) {
  int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    fd = ::socket(AF_INET6, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return SetReason(reason, ErrText("No sockets"));
  }
  ::close(fd);
  return true;
}

int Ping(const std::string& ipv4, int timeoutMs, std::string* reason) {
  sockaddr_in to{};
  to.sin_family = AF_INET;
  if (::inet_pton(AF_INET, ipv4.c_str(), &to.sin_addr) != 1)
    return SetReason(reason, "\"" + ipv4 + "\" is not an IPv4 address"), -1;

  bool raw = false;
  int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
  std::string dgramError;
  if (fd < 0) {
    // Saved now because the raw attempt below may overwrite errno, and the message reports both
    // causes.
    dgramError = std::strerror(errno);
    fd = ::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (fd < 0) {
      return SetReason(reason, "Ping is not allowed here: no ICMP datagram socket (" + dgramError +
                                   "; see net.ipv4.ping_group_range) and no raw socket (" +
                                   std::strerror(errno) + "; needs CAP_NET_RAW)"),
             -1;
    }
    // A raw IPv4 socket delivers the IP header too, so the receive loop must skip it and check the
    // identifier itself.
    raw = true;
  }
  Fd guard(fd);
  int ttl = 255, tos = 0;
  ::setsockopt(fd, IPPROTO_IP, IP_TTL, &ttl, sizeof ttl);
  ::setsockopt(fd, IPPROTO_IP, IP_TOS, &tos, sizeof tos);

  // The identifier of a datagram socket is its port, set by the system; a raw socket
  // sees every echo reply of the machine and filters by its own identifier.
  static std::atomic<std::uint16_t> sequence{0};
  const std::uint16_t seq = static_cast<std::uint16_t>(++sequence);
  const std::uint16_t id = static_cast<std::uint16_t>(::getpid() ^ (NowUs() & 0xFFFF));
  std::uint8_t packet[8 + kPayload] = {};
  packet[0] = ICMP_ECHO;
  packet[4] = static_cast<std::uint8_t>(id >> 8);
  packet[5] = static_cast<std::uint8_t>(id);
  packet[6] = static_cast<std::uint8_t>(seq >> 8);
  packet[7] = static_cast<std::uint8_t>(seq);
  for (int i = 0; i < kPayload; ++i) packet[8 + i] = static_cast<std::uint8_t>(0x41 + i);
  // Computed while bytes 2 and 3 are still zero, as the checksum field must be during the sum.
  std::uint16_t sum = Checksum(packet, sizeof packet);
  packet[2] = static_cast<std::uint8_t>(sum >> 8);
  packet[3] = static_cast<std::uint8_t>(sum);

  const std::int64_t start = NowUs();
  if (::sendto(fd, packet, sizeof packet, 0, reinterpret_cast<sockaddr*>(&to), sizeof to) !=
      static_cast<ssize_t>(sizeof packet))
    return SetReason(reason, ErrText("Cannot send the echo request")), -1;

  // Fixed once, so unrelated packets that are skipped below do not extend the wait.
  const std::int64_t deadline = start + static_cast<std::int64_t>(timeoutMs) * 1000;
  std::uint8_t reply[1500];
  for (;;) {
    std::int64_t left = (deadline - NowUs()) / 1000;
    // A negative value would make poll wait for ever; zero still picks up a reply that has already
    // arrived.
    if (left < 0) left = 0;
    pollfd p{fd, POLLIN, 0};
    int r = ::poll(&p, 1, static_cast<int>(left));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return SetReason(reason, ErrText("Cannot wait for the echo reply")), -1;
    if (r == 0) return SetReason(reason, "No echo reply from " + ipv4 + " in time"), -1;
    sockaddr_in from{};
    socklen_t fromLen = sizeof from;
    ssize_t n =
        ::recvfrom(fd, reply, sizeof reply, 0, reinterpret_cast<sockaddr*>(&from), &fromLen);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return SetReason(reason, ErrText("No echo reply")), -1;
    }
    const std::uint8_t* icmp = reply;
    size_t len = static_cast<size_t>(n);
    if (raw) {
      if (len < 20) continue;
      // The low four bits give the header length in 32-bit words: 0x45 gives 5 * 4 = 20 bytes.
      size_t ihl = static_cast<size_t>(reply[0] & 0x0F) * 4;
      if (len < ihl) continue;
      icmp += ihl;
      len -= ihl;
    }
    if (len < 8 + static_cast<size_t>(kPayload) || icmp[0] != ICMP_ECHOREPLY) continue;
    if (from.sin_addr.s_addr != to.sin_addr.s_addr) continue;
    if (raw && (icmp[4] != packet[4] || icmp[5] != packet[5])) continue;
    if (icmp[6] != packet[6] || icmp[7] != packet[7]) continue;
    if (std::memcmp(icmp + 8, packet + 8, kPayload) != 0) continue;
    // Whole milliseconds, rounded down: a reply after 850 us returns 0, which is a success.
    return static_cast<int>((NowUs() - start) / 1000);
  }
}

TcpSocket::~TcpSocket() { Close(); }

void TcpSocket::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

// Drops any earlier connection, then tries the resolved addresses in order until one connects.
// timeoutMs applies to each attempt and not to name resolution, so three silent addresses at 2000
// ms can take 6 seconds. On failure the reason names only the last error.
bool TcpSocket::Connect(const std::string& host, int port, int timeoutMs, std::string* reason) {
  Close();
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  std::string service = std::to_string(port);
  int rc = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &list);
  if (rc != 0) return SetReason(reason, "Cannot resolve " + host + ": " + ::gai_strerror(rc));
  std::string last = "no address";
  for (addrinfo* a = list; a; a = a->ai_next) {
    int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
    if (fd < 0) {
      last = std::strerror(errno);
      continue;
    }
    int r = ::connect(fd, a->ai_addr, a->ai_addrlen);
    if (r != 0 && errno == EINPROGRESS) {
      pollfd p{fd, POLLOUT, 0};
      r = ::poll(&p, 1, timeoutMs);
      // Writable means the attempt has ended, not that it succeeded; SO_ERROR tells which, and
      // goes into errno for the message below.
      if (r == 1) {
        int err = 0;
        socklen_t l = sizeof err;
        ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &l);
        r = err == 0 ? 0 : -1;
        errno = err;
      } else {
        if (r == 0) errno = ETIMEDOUT;
        r = -1;
      }
    }
    if (r == 0) {
      fd_ = fd;
      break;
    }
    // Taken before close, which could change errno.
    last = std::strerror(errno);
    ::close(fd);
  }
  ::freeaddrinfo(list);
  if (fd_ < 0) return SetReason(reason, "Cannot connect to " + host + ":" + service + ": " + last);
  return true;
}

// Returns true only once all bytes are handed to the system; after a failure, part of them may
// already have gone out. A count of zero sends nothing and succeeds.
bool TcpSocket::Send(const void* data, int count, std::string* reason) {
  if (fd_ < 0) return SetReason(reason, "Socket not connected");
  const auto* p = static_cast<const std::uint8_t*>(data);
  while (count > 0) {
    // MSG_NOSIGNAL turns a connection closed by the peer into an error return instead of a
    // SIGPIPE, which would end the process by default.
    ssize_t n = ::send(fd_, p, static_cast<size_t>(count), MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN) {
        pollfd pf{fd_, POLLOUT, 0};
        ::poll(&pf, 1, 1000);
        continue;
      }
      return SetReason(reason, ErrText("Cannot send"));
    }
    // send may accept only part: with 1000 bytes left and 600 taken, the next round sends the
    // remaining 400.
    p += n;
    count -= static_cast<int>(n);
  }
  return true;
}

// Returns what one recv delivers, possibly less than count; 0 means the peer ended the stream, -1
// an error and -2 a time-out. A negative timeoutMs waits without limit, and an interrupted wait
// starts again with the full time.
int TcpSocket::Receive(void* data, int count, int timeoutMs, std::string* reason) {
  if (fd_ < 0) return SetReason(reason, "Socket not connected"), -1;
  for (;;) {
    pollfd p{fd_, POLLIN, 0};
    int r = ::poll(&p, 1, timeoutMs);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return SetReason(reason, ErrText("Cannot receive")), -1;
    if (r == 0) return SetReason(reason, "Time-out"), -2;
    ssize_t n = ::recv(fd_, data, static_cast<size_t>(count), 0);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return SetReason(reason, ErrText("Cannot receive")), -1;
    }
    return static_cast<int>(n);
  }
}

}  // namespace fw
