#include "TimeoutSocket.h"

#include <cstring>

bool CTimeoutSocket::Connect(const std::string& host, int port) {
  count_ = 0;
  peerClosed_ = false;
  return socket_.Connect(host, port, m_nTimeout, &error_);
}

void CTimeoutSocket::Close() {
  socket_.Close();
  count_ = 0;
}

bool CTimeoutSocket::Send(std::string_view text) {
  return socket_.Send(text.data(), static_cast<int>(text.size()), &error_);
}

int CTimeoutSocket::ReadLine(std::string& line) {
  line.clear();
  for (;;) {
    char* cr = static_cast<char*>(std::memchr(buffer_, '\r', static_cast<size_t>(count_)));
    int take = -1, drop = 0;
    if (cr) {
      take = static_cast<int>(cr - buffer_);
      drop = take + 1;
      if (drop < count_ && buffer_[drop] == '\n') ++drop;
    } else if (count_ >= kBufferSize - 1 || (peerClosed_ && count_ > 0)) {
      take = drop = count_;  // no carriage return that could still come
    }
    if (take >= 0) {
      line.assign(buffer_, static_cast<size_t>(take));
      std::memmove(buffer_, buffer_ + drop, static_cast<size_t>(count_ - drop));
      count_ -= drop;
      return take;
    }
    if (peerClosed_) {
      error_ = "Connection closed by the peer";
      return -1;
    }
    int n = socket_.Receive(buffer_ + count_, kBufferSize - 1 - count_, m_nTimeout, &error_);
    if (n < 0) return -1;
    if (n == 0) peerClosed_ = true;
    count_ += n;
  }
}
