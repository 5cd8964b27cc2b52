/*
 * Runs a serial line in raw mode on a non-blocking descriptor, with poll doing the waiting so that
 * reads and writes have time-outs. Open must succeed before the other calls; it leaves the line
 * rate as it was, and Configure sets rate, data bits, parity and stop bits. Apart from
 * GetSettings, failing methods leave their message in error_ through Fail. Open and the destructor
 * both call Close, so an object holds at most one descriptor.
 */
#include "Serial.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

namespace fw {

namespace {

struct BaudEntry {
  int baud;
  speed_t speed;
};

// The rates the suite offers. 56000 has no termios speed and keeps the current rate, as
// any other value does.
const BaudEntry kBauds[] = {
    {1200, B1200},   {2400, B2400},   {4800, B4800},   {9600, B9600},
    {19200, B19200}, {38400, B38400}, {57600, B57600}, {115200, B115200},
};

// Monotonic, so that setting the system clock does not shift a deadline.
std::int64_t NowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Waits for the descriptor; 1 ready, 0 time-out, -1 error.
int WaitFd(int fd, short events, int timeoutMs) {
  pollfd p{fd, events, 0};
  for (;;) {
    // poll would wait without end on a negative time, so it is cut to 0, a plain look.
    int r = ::poll(&p, 1, timeoutMs < 0 ? 0 : timeoutMs);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return r;
    if (p.revents & (POLLERR | POLLNVAL)) {
      // Callers hand errno to Fail, and poll sets none when it reports a condition in revents.
      errno = EIO;
      return -1;
    }
    // A hang-up with nothing to read is an end of the line, not data.
    if ((p.revents & POLLHUP) && !(p.revents & events)) {
      errno = EIO;
      return -1;
    }
    return 1;
  }
}

}  // namespace

SerialPort::~SerialPort() { Close(); }

// Returns false so that bool methods can return the call itself, while int methods write
// "Fail(...), -1". Pass errno before another system call can change it; Open copies it ahead of
// close for that reason.
bool SerialPort::Fail(const std::string& what, int err, std::string* reason) {
  error_ = what;
  if (!device_.empty()) error_ += " " + device_;
  if (err) error_ += std::string(": ") + std::strerror(err);
  if (reason) *reason = error_;
  return false;
}

bool SerialPort::Open(const std::string& device, std::string* reason) {
  Close();
  device_ = device;
  // O_NONBLOCK keeps the open from waiting for a carrier, and O_NOCTTY keeps the line from
  // becoming the program's controlling terminal.
  int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return Fail("Cannot open serial port", errno, reason);
  if (!::isatty(fd)) {
    ::close(fd);
    return Fail("Not a serial port:", ENOTTY, reason);
  }
  // Not shared: further opens of the device fail while we hold it.
  ::ioctl(fd, TIOCEXCL);
  termios t{};
  if (::tcgetattr(fd, &t) != 0) {
    int err = errno;
    ::close(fd);
    return Fail("Cannot read the settings of", err, reason);
  }
  ::cfmakeraw(&t);
  // CREAD turns the receiver on, and CLOCAL ignores the modem lines, so a dropped carrier does not
  // hang up the port.
  t.c_cflag |= CREAD | CLOCAL;
  t.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS);
  t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
  // With both at 0, read returns at once with what is there; the waiting is left to WaitFd.
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  if (::tcsetattr(fd, TCSANOW, &t) != 0) {
    int err = errno;
    ::close(fd);
    return Fail("Cannot configure", err, reason);
  }
  fd_ = fd;
  error_.clear();
  return true;
}

void SerialPort::Close() {
  if (fd_ >= 0) {
    ::ioctl(fd_, TIOCNXCL);
    ::close(fd_);
  }
  fd_ = -1;
}

// Starts from the current settings and changes just the values it knows: a rate missing from the
// table, an unknown parity letter or 3 stop bits keeps what is set and is not reported.
bool SerialPort::Configure(int baud, int dataBits, char parity, int stopBits, std::string* reason) {
  if (fd_ < 0) return Fail("Serial port not open", EBADF, reason);
  termios t{};
  if (::tcgetattr(fd_, &t) != 0) return Fail("Cannot read the settings of", errno, reason);
  for (const BaudEntry& b : kBauds) {
    if (b.baud == baud) {
      ::cfsetispeed(&t, b.speed);
      ::cfsetospeed(&t, b.speed);
    }
  }
  if (dataBits >= 5 && dataBits <= 8) {
    static const tcflag_t sizes[] = {CS5, CS6, CS7, CS8};
    // CSIZE is a field of several bits and must be cleared before the new size goes in; 7 data
    // bits pick sizes[2], CS7.
    t.c_cflag = (t.c_cflag & ~static_cast<tcflag_t>(CSIZE)) | sizes[dataBits - 5];
  }
  switch (parity) {
    case 'n': t.c_cflag &= ~static_cast<tcflag_t>(PARENB | PARODD); break;
    case 'e':
      t.c_cflag |= PARENB;
      t.c_cflag &= ~static_cast<tcflag_t>(PARODD);
      break;
    case 'o': t.c_cflag |= PARENB | PARODD; break;
    default: break;
  }
  if (stopBits == 1) t.c_cflag &= ~static_cast<tcflag_t>(CSTOPB);
  if (stopBits == 2) t.c_cflag |= CSTOPB;
  if (::tcsetattr(fd_, TCSANOW, &t) != 0) return Fail("Cannot configure", errno, reason);
  return true;
}

// Null pointers are skipped, and a rate missing from the table is given as 0.
bool SerialPort::GetSettings(int* baud, int* dataBits, char* parity, int* stopBits) const {
  if (fd_ < 0) return false;
  termios t{};
  if (::tcgetattr(fd_, &t) != 0) return false;
  if (baud) {
    *baud = 0;
    for (const BaudEntry& b : kBauds)
      if (::cfgetospeed(&t) == b.speed) *baud = b.baud;
  }
  if (dataBits) {
    switch (t.c_cflag & CSIZE) {
      case CS5: *dataBits = 5; break;
      case CS6: *dataBits = 6; break;
      case CS7: *dataBits = 7; break;
      default: *dataBits = 8; break;
    }
  }
  if (parity) *parity = !(t.c_cflag & PARENB) ? 'n' : (t.c_cflag & PARODD) ? 'o' : 'e';
  if (stopBits) *stopBits = (t.c_cflag & CSTOPB) ? 2 : 1;
  return true;
}

int SerialPort::Read(void* data, int count, int firstByteMs, int intervalMs) {
  if (fd_ < 0) return Fail("Serial port not open", EBADF), -1;
  auto* p = static_cast<std::uint8_t*>(data);
  int done = 0;
  while (done < count) {
    // With count 10, firstByteMs 500 and intervalMs 20, 4 bytes followed by silence return 4 about
    // 20 ms after the last arrived.
    int wait = WaitFd(fd_, POLLIN, done == 0 ? firstByteMs : intervalMs);
    if (wait < 0) return Fail("Cannot read from", errno), -1;
    if (wait == 0) break;
    ssize_t n = ::read(fd_, p + done, static_cast<size_t>(count - done));
    if (n < 0) {
      if (errno == EAGAIN || errno == EINTR) continue;
      return Fail("Cannot read from", errno), -1;
    }
    if (n == 0) break;
    done += static_cast<int>(n);
  }
  return done;
}

int SerialPort::Write(const void* data, int count, int timeoutMs) {
  if (fd_ < 0) return Fail("Serial port not open", EBADF), -1;
  const auto* p = static_cast<const std::uint8_t*>(data);
  // One deadline covers the whole write, unlike Read, whose wait starts anew after each chunk.
  // When it passes, the count written so far is returned.
  const std::int64_t deadline = NowMs() + timeoutMs;
  int done = 0;
  while (done < count) {
    int left = static_cast<int>(deadline - NowMs());
    if (left < 0) break;
    int wait = WaitFd(fd_, POLLOUT, left);
    if (wait < 0) return Fail("Cannot write to", errno), -1;
    if (wait == 0) break;
    ssize_t n = ::write(fd_, p + done, static_cast<size_t>(count - done));
    if (n < 0) {
      if (errno == EAGAIN || errno == EINTR) continue;
      return Fail("Cannot write to", errno), -1;
    }
    done += static_cast<int>(n);
  }
  return done;
}

bool SerialPort::GetModemStatus(std::uint32_t* bits) {
  if (bits) *bits = 0;
  if (fd_ < 0) return Fail("Serial port not open", EBADF);
  int m = 0;
  if (::ioctl(fd_, TIOCMGET, &m) != 0) return Fail("No modem lines on", errno);
  std::uint32_t b = 0;
  if (m & TIOCM_CTS) b |= MS_CTS_ON;
  if (m & TIOCM_DSR) b |= MS_DSR_ON;
  if (m & TIOCM_RNG) b |= MS_RING_ON;
  if (m & TIOCM_CAR) b |= MS_RLSD_ON;
  if (bits) *bits = b;
  return true;
}

bool SerialPort::SetModemLines(bool dtr, bool rts) {
  if (fd_ < 0) return Fail("Serial port not open", EBADF);
  // The two calls touch just the bits named in on and off. dtr true with rts false gives on = DTR
  // and off = RTS; with both true, off is 0 and the second call is skipped.
  int on = (dtr ? TIOCM_DTR : 0) | (rts ? TIOCM_RTS : 0);
  int off = (dtr ? 0 : TIOCM_DTR) | (rts ? 0 : TIOCM_RTS);
  if (on && ::ioctl(fd_, TIOCMBIS, &on) != 0) return Fail("No modem lines on", errno);
  if (off && ::ioctl(fd_, TIOCMBIC, &off) != 0) return Fail("No modem lines on", errno);
  return true;
}

}  // namespace fw
