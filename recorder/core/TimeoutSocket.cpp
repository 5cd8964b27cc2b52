/*
 * Cuts the received bytes into lines: ReadLine looks for a carriage return in buffer_, receives
 * more while there is none, and moves the rest to the front for the next call. Connect clears the
 * state of an earlier connection.
 */
#include "TimeoutSocket.h"

#include <cstring>

bool CTimeoutSocket::Connect(const std::string& host, int port) {
  count_ = 0;
  peerClosed_ = false;
  skipLf_ = false;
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
    if (skipLf_ && count_ > 0) {
      skipLf_ = false;
      if (buffer_[0] == '\n') {
        std::memmove(buffer_, buffer_ + 1, count_ - 1);
        --count_;
      }
    }
    const void* cr = count_ > 0 ? std::memchr(buffer_, '\r', count_) : nullptr;
    std::size_t take = 0, drop = 0;
    bool found = false;
    if (cr) {
      take = static_cast<std::size_t>(static_cast<const char*>(cr) - buffer_);
      drop = take + 1;
      // With "AB\r\nCD" buffered, take is 2 and drop is 4, which leaves "CD".
      if (drop < count_ && buffer_[drop] == '\n') {
        ++drop;
      } else if (drop == count_) {
        skipLf_ = true;
      }
      found = true;
    } else if (count_ >= kBufferSize - 1 || (peerClosed_ && count_ > 0)) {
      take = drop = count_;  // no carriage return that could still come
      found = true;
    }
    if (found) {
      line.assign(buffer_, take);
      std::memmove(buffer_, buffer_ + drop, count_ - drop);
      count_ -= drop;
      return static_cast<int>(take);
    }
    if (peerClosed_) {
      error_ = "Connection closed by the peer";
      return -1;
    }
    // At least one byte is free, as a full buffer was returned above. After a time-out the partial
    // line stays buffered for the next call.
    int n = socket_.Receive(buffer_ + count_, static_cast<int>(kBufferSize - 1 - count_),
                            m_nTimeout, &error_);
    if (n < 0) return -1;
    // The loop runs once more, so text still buffered is handed out before the error.
    if (n == 0) peerClosed_ = true;
    count_ += static_cast<std::size_t>(n);
  }
}
