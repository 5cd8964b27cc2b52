/*
 * One thread owns the reading of a pseudo-terminal's master end and can also send lines at a fixed
 * period, while the slave end is left for a serial port to open. Test threads steer it through
 * fields guarded by mutex_: the responder, the lines to stream and the quit flag. What it reads
 * goes either to the responder, whose answer is written back, or into a buffer that Receive
 * empties. Send takes no lock and runs on the caller's thread as well as on the worker.
 */
#include "SimSerialDevice.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

namespace qztest {

SimSerialDevice::SimSerialDevice() {
  // The descriptor stays in m until every step has succeeded. A failure therefore leaves master_
  // at -1, Ok() false and no thread to join.
  int m = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (m < 0 || ::grantpt(m) != 0 || ::unlockpt(m) != 0) {
    error_ = std::string("no pseudo-terminal: ") + std::strerror(errno);
    if (m >= 0) ::close(m);
    return;
  }
  char name[128];
  if (::ptsname_r(m, name, sizeof name) != 0) {
    error_ = std::string("ptsname: ") + std::strerror(errno);
    ::close(m);
    return;
  }
  path_ = name;
  slave_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (slave_ < 0) {
    error_ = std::string("cannot open ") + name + ": " + std::strerror(errno);
    ::close(m);
    return;
  }
  // Raw from the start, so that nothing sent before the port opens is echoed back.
  termios t{};
  ::tcgetattr(slave_, &t);
  ::cfmakeraw(&t);
  ::tcsetattr(slave_, TCSANOW, &t);
  // Non-blocking, so that a write into a full terminal gives EAGAIN and Send can poll.
  int flags = ::fcntl(m, F_GETFL);
  ::fcntl(m, F_SETFL, flags | O_NONBLOCK);
  master_ = m;
  worker_ = std::thread([this] { Worker(); });
}

SimSerialDevice::~SimSerialDevice() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    quit_ = true;
  }
  // The worker still uses master_ until it sees quit_, so the descriptors are closed only after
  // the join.
  if (worker_.joinable()) worker_.join();
  if (slave_ >= 0) ::close(slave_);
  if (master_ >= 0) ::close(master_);
}

bool SimSerialDevice::Send(std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EAGAIN || errno == EINTR) {
        pollfd p{master_, POLLOUT, 0};
        ::poll(&p, 1, 10);
        continue;
      }
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

std::string SimSerialDevice::Receive(size_t n, int timeoutMs) {
  std::unique_lock<std::mutex> lock(mutex_);
  arrived_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                    [&] { return received_.size() >= n; });
  // The swap takes everything, even beyond n, and leaves the buffer empty for the next call; after
  // a time-out the result may be shorter than n.
  std::string out;
  out.swap(received_);
  return out;
}

void SimSerialDevice::SetResponder(Responder responder) {
  std::lock_guard<std::mutex> lock(mutex_);
  responder_ = std::move(responder);
}

void SimSerialDevice::StartStreaming(std::vector<std::string> lines, int periodMs) {
  std::lock_guard<std::mutex> lock(mutex_);
  stream_ = std::move(lines);
  periodMs_ = periodMs;
  streamPos_ = 0;
}

void SimSerialDevice::StopStreaming() {
  std::lock_guard<std::mutex> lock(mutex_);
  stream_.clear();
}

bool SimSerialDevice::GetLineSettings(termios* t) const { return ::tcgetattr(slave_, t) == 0; }

bool SimSerialDevice::SetLineSettings(const termios& t) {
  return ::tcsetattr(slave_, TCSANOW, &t) == 0;
}

void SimSerialDevice::Worker() {
  using Clock = std::chrono::steady_clock;
  auto nextLine = Clock::now();
  char buf[512];
  for (;;) {
    std::string toSend;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (quit_) return;
      if (!stream_.empty() && Clock::now() >= nextLine) {
        toSend = stream_[streamPos_++ % stream_.size()];
        nextLine = Clock::now() + std::chrono::milliseconds(periodMs_);
      }
    }
    if (!toSend.empty()) Send(toSend);

    pollfd p{master_, POLLIN, 0};
    // The short wait bounds how long an idle worker takes to notice quit_ or a line that is due.
    if (::poll(&p, 1, 5) <= 0) continue;
    ssize_t n = ::read(master_, buf, sizeof buf);
    if (n <= 0) continue;  // EIO while nobody has the port open
    std::string_view got(buf, static_cast<size_t>(n));
    Responder responder;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // Copied under the lock but called outside it, so that a responder may itself call methods
      // that lock mutex_.
      responder = responder_;
      if (!responder) {
        received_.append(got);
        arrived_.notify_all();
        continue;
      }
    }
    std::string answer = responder(got);
    if (!answer.empty()) Send(answer);
  }
}

}  // namespace qztest
