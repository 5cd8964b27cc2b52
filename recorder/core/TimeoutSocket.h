// A TCP connection whose line reads give up after a time-out.
#pragma once

#include <string>
#include <string_view>

#include "Net.h"

class CTimeoutSocket {
public:
  static constexpr std::size_t kBufferSize = 2000;

  bool Connect(const std::string& host, int port);
  void Close();
  bool Send(std::string_view text);
  // The next line, up to its carriage return (which, with a following line feed, is
  // removed). Returns its length, or -1 when nothing came within the time-out, the peer
  // closed with nothing buffered, or the connection failed (reason in GetLastError()).
  // Text without a carriage return comes back as a line of its own when the buffer is
  // full or the peer has closed.
  int ReadLine(std::string& line);

  int m_nTimeout = 2000;  // ms per receive
  const std::string& GetLastError() const { return error_; }

private:
  fw::TcpSocket socket_;
  char buffer_[kBufferSize];
  std::size_t count_ = 0;
  bool peerClosed_ = false;
  bool skipLf_ = false;  // the last line ended at a CR whose LF had not come yet
  std::string error_;
};
