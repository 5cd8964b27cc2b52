// Sockets: a start-up check, one ICMP echo (ping), and a small TCP client with time-outs.
// Never through a shell or an outside program.
#pragma once

#include <string>

namespace fw {

// Checks that the process can create sockets at all. False with the reason when not
// (the recorder then says "No Socket Init" and goes on).
bool InitSockets(std::string* reason = nullptr);

// Sends one ICMP echo request (32 bytes 'A'..'`', time-to-live 255) to a dotted IPv4
// address and waits up to timeoutMs for the reply. Uses an unprivileged ICMP datagram
// socket where the system allows it (net.ipv4.ping_group_range), else a raw socket when
// the process has the privilege. Returns the round-trip time in milliseconds, or -1 with
// the reason.
int Ping(const std::string& ipv4, int timeoutMs, std::string* reason = nullptr);

// A connected TCP stream.
class TcpSocket {
public:
  TcpSocket() = default;
  ~TcpSocket();
  TcpSocket(const TcpSocket&) = delete;
  TcpSocket& operator=(const TcpSocket&) = delete;

  // Connects to host (name or address) and port within timeoutMs.
  bool Connect(const std::string& host, int port, int timeoutMs, std::string* reason = nullptr);
  void Close();
  bool IsOpen() const { return fd_ >= 0; }
  // Sends all bytes; false on failure (a closed peer is a failure, not a signal).
  bool Send(const void* data, int count, std::string* reason = nullptr);
  // Bytes received (at most count), 0 when the peer has closed, -1 on error, -2 when
  // nothing came within timeoutMs.
  int Receive(void* data, int count, int timeoutMs, std::string* reason = nullptr);

private:
  int fd_ = -1;
};

}  // namespace fw
