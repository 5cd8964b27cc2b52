// VtcSim: a VTC or VTIC serial measuring device on a pseudo-terminal, the device the DT
// board with VTBS device and the Multichoice card poll over COM1. The recorder opens the
// pseudo-terminal as its port: the environment variable QZ_COM1 names it (or the setting
// "COM1" of section "SerialPorts"), as for every serial port of the recorder.
//
//   VtcSim [--log FILE] [--dialect vtc|vtic] [--value ADDR=VALUE ...] [--table FILE]
//          [--counter ADDR] [--link PATH] [--no-reply-after N]
//          [--garble-after N [--garble-replies M]] [--stall-after N]
//
// The device holds a table of addresses (hexadecimal) and 16-bit values (0 for an address
// not in it). A set-up request names the channels (address and size); the device answers
// it and every short request after it with the channels' values: a size-1 channel the low
// byte of its value, a size-2 channel the value, VTC high byte first, VTIC low byte first.
// Replies are "(r" kind '$' L data [VTIC: 4 status bytes] check ")" (kind 's' for the
// set-up, 'c' for a short request; check is left out when the bytes from 'r' sum to 531).
// A request at another baud rate than the dialect's (9,600 VTC, 19,200 VTIC) is answered
// with garbage, as a real device would seem to.
//
// --value ADDR=VALUE   one table entry (VALUE decimal or 0x hexadecimal, may be negative)
// --table FILE         entries from a file: "ADDR VALUE" a line, '#' starts a comment
// --counter ADDR       the value at ADDR counts the replies (0 in the first), so that a
//                      reader sees which reply it took
// --link PATH          a symbolic link at PATH to the pseudo-terminal (an old link there
//                      is replaced), so that QZ_COM1 can name it before the device runs
// --no-reply-after N   after N replies the device is silent
// --garble-after N     after N replies every reply is garbled (its second byte is 'x')
// --garble-replies M   only M replies are garbled, the ones after them are good again
// --stall-after N      after N requests the device reads no more, and the line fills
//                      until the port's writes block
//
// Log lines (the stand-ins' format, docs/sim.md): "ready" (path, dialect), "request"
// (kind setup or short, channels, baud, bytes in hexadecimal), "bad-request" (reason,
// bytes), "reply" (kind, bytes, garbled), "silent", "stall", "end". It ends on SIGTERM,
// SIGINT or SIGHUP.
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "StandIn.h"
#include "VtcBytes.h"

namespace {

struct Options {
  bool vtic = false;
  std::map<unsigned, std::uint16_t> table;
  std::string link;
  long long counter = -1;  // the address whose value counts the replies
  long long noReplyAfter = -1;
  long long garbleAfter = -1;
  long long garbleReplies = -1;
  long long stallAfter = -1;
};

struct Channel {
  unsigned address = 0;
  int size = 1;
};

bool ParseEntry(const std::string& address, const std::string& value, Options& o) {
  char* end = nullptr;
  errno = 0;
  const unsigned long a = std::strtoul(address.c_str(), &end, 16);
  long long v = 0;
  if (address.empty() || *end || errno || a > 0xFFFFFFu || !qzsim::ParseInt(value, v) ||
      v < -32768 || v > 65535)
    return false;
  o.table[static_cast<unsigned>(a)] = static_cast<std::uint16_t>(v & 0xFFFF);
  return true;
}

bool ReadTable(const std::string& path, Options& o, std::string& reason) {
  std::FILE* f = std::fopen(path.c_str(), "r");
  if (!f) {
    reason = path + ": " + std::strerror(errno);
    return false;
  }
  char buffer[512];
  int number = 0;
  bool ok = true;
  while (ok && std::fgets(buffer, sizeof buffer, f)) {
    ++number;
    std::string line(buffer);
    if (const std::size_t hash = line.find('#'); hash != std::string::npos) line.resize(hash);
    const std::vector<std::string> words = qzsim::SplitWords(line);
    if (words.empty()) continue;
    if (words.size() != 2 || !ParseEntry(words[0], words[1], o)) {
      reason = path + ":" + std::to_string(number) + ": needs ADDR VALUE";
      ok = false;
    }
  }
  std::fclose(f);
  return ok;
}

class Device {
public:
  Device(qzsim::StandInProgram& program, const Options& options, int slave)
      : program_(program), o_(options), slave_(slave) {}

  // Bytes from the port; the replies to send back.
  std::string Take(const char* data, std::size_t n) {
    in_.append(data, n);
    std::string out;
    while (!stalled_ && !in_.empty()) {
      const std::size_t open = in_.find('(');
      if (open == std::string::npos) {
        Bad("no request", in_);
        in_.clear();
        break;
      }
      if (open > 0) {
        Bad("no request", in_.substr(0, open));
        in_.erase(0, open);
      }
      std::size_t used = 0;
      if (!Parse(out, used)) break;  // more bytes are needed
      in_.erase(0, used);
    }
    return out;
  }
  bool Stalled() const { return stalled_; }

private:
  bool IsPrefixOf(const std::string& text) const {
    return in_.size() < text.size() ? text.compare(0, in_.size(), in_) == 0
                                    : in_.compare(0, text.size(), text) == 0;
  }

  // One request at the start of the input: false when it is not complete yet; used is
  // what it took (a bad one takes its '(' only).
  bool Parse(std::string& out, std::size_t& used) {
    const std::string shortRequest = o_.vtic ? "(c)" : "(rc$;34)";
    if (IsPrefixOf(shortRequest)) {
      if (in_.size() < shortRequest.size()) return false;
      used = shortRequest.size();
      Request("short", in_.substr(0, used), out, 'c');
      return true;
    }
    if (IsPrefixOf("(rs$")) {
      if (in_.size() < 5) return false;
      const int length = static_cast<unsigned char>(in_[4]);
      const std::size_t total = static_cast<std::size_t>(length) + 5;
      const int per = o_.vtic ? 4 : 3;
      if (length < 2 || (length - 2) % per != 0) {
        used = 1;
        Bad("length " + std::to_string(length), in_.substr(0, 5));
        return true;
      }
      if (in_.size() < total) return false;
      const std::string request = in_.substr(0, total);
      used = total;
      int sum = 0;
      for (std::size_t i = 1; i + 2 < total; ++i) sum += static_cast<signed char>(request[i]);
      if ((sum & 0xFF) != static_cast<unsigned char>(request[total - 2]) || request.back() != ')') {
        Bad("check byte or end", request);
        return true;
      }
      std::vector<Channel> channels;
      for (std::size_t i = 5; i + per <= total - 2; i += static_cast<std::size_t>(per)) {
        Channel c;
        for (int b = 0; b < per - 1; ++b)
          c.address = (c.address << 8) |
                      static_cast<unsigned char>(request[i + static_cast<std::size_t>(b)]);
        c.size = static_cast<unsigned char>(request[i + static_cast<std::size_t>(per - 1)]);
        if (c.size != 1 && c.size != 2) {
          Bad("size " + std::to_string(c.size), request);
          return true;
        }
        channels.push_back(c);
      }
      channels_ = channels;
      configured_ = true;
      Request("setup", request, out, 's');
      return true;
    }
    used = 1;
    Bad("unknown request", in_.substr(0, std::min<std::size_t>(in_.size(), 8)));
    return true;
  }

  void Bad(const std::string& reason, const std::string& bytes) {
    program_.Log(qzsim::LogRecord("bad-request")
                     .Text("reason", reason)
                     .Text("bytes", qzsim::HexBytes(bytes)));
  }

  int LineBaud() const {
    termios t{};
    if (::tcgetattr(slave_, &t) != 0) return 0;
    switch (cfgetospeed(&t)) {
      case B1200: return 1200;
      case B2400: return 2400;
      case B4800: return 4800;
      case B9600: return 9600;
      case B19200: return 19200;
      case B38400: return 38400;
      case B57600: return 57600;
      case B115200: return 115200;
      default: return 0;
    }
  }

  void Request(const char* kind, const std::string& bytes, std::string& out, char replyKind) {
    ++requests_;
    const int baud = LineBaud();
    program_.Log(qzsim::LogRecord("request")
                     .Text("kind", kind)
                     .Num("channels", static_cast<long long>(channels_.size()))
                     .Num("baud", baud)
                     .Text("bytes", qzsim::HexBytes(bytes)));
    if (o_.stallAfter >= 0 && requests_ > o_.stallAfter) {
      stalled_ = true;
      program_.Log(qzsim::LogRecord("stall").Num("requests", requests_));
      return;
    }
    if (!configured_) {
      program_.Log(qzsim::LogRecord("silent").Text("reason", "no set-up request yet"));
      return;
    }
    if (o_.noReplyAfter >= 0 && replies_ >= o_.noReplyAfter) {
      program_.Log(qzsim::LogRecord("silent").Text("reason", "no-reply-after"));
      return;
    }
    std::string data;
    for (const Channel& c : channels_) {
      const auto it = o_.table.find(c.address);
      const std::uint16_t v = static_cast<long long>(c.address) == o_.counter
                                  ? static_cast<std::uint16_t>(replies_ & 0xFFFF)
                              : it == o_.table.end() ? std::uint16_t{0}
                                                     : it->second;
      if (c.size == 1) {
        data.push_back(static_cast<char>(v & 0xFF));
      } else if (o_.vtic) {
        data.push_back(static_cast<char>(v & 0xFF));
        data.push_back(static_cast<char>(v >> 8));
      } else {
        data.push_back(static_cast<char>(v >> 8));
        data.push_back(static_cast<char>(v & 0xFF));
      }
    }
    std::string body = "r";
    body.push_back(replyKind);
    body += "$";
    body.push_back(static_cast<char>(data.size() + 2));
    body += data;
    if (o_.vtic)
      for (int b = 0; b < 4; ++b) body.push_back(static_cast<char>((replies_ >> (8 * b)) & 0xFF));
    int sum = 0;
    for (unsigned char c : body) sum += c;
    std::string reply = "(" + body;
    if (sum != 531) reply.push_back(static_cast<char>(sum & 0xFF));
    reply += ")";
    const bool wrongBaud = baud != (o_.vtic ? 19200 : 9600);
    const bool garbled =
        wrongBaud || (o_.garbleAfter >= 0 && replies_ >= o_.garbleAfter &&
                      (o_.garbleReplies < 0 || replies_ < o_.garbleAfter + o_.garbleReplies));
    if (garbled) reply[1] = 'x';
    ++replies_;
    program_.Log(qzsim::LogRecord("reply")
                     .Text("kind", std::string(1, replyKind))
                     .Text("bytes", qzsim::HexBytes(reply))
                     .Bool("garbled", garbled));
    out += reply;
  }

  qzsim::StandInProgram& program_;
  const Options& o_;
  int slave_;
  std::string in_;
  std::vector<Channel> channels_;
  bool configured_ = false;
  bool stalled_ = false;
  long long requests_ = 0;
  long long replies_ = 0;
};

bool WriteAll(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno != EAGAIN && errno != EINTR) return false;
      pollfd p{fd, POLLOUT, 0};
      ::poll(&p, 1, 10);
      continue;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// The line from the port to the device (the queue the port writes into) filled from the
// device's own side until it takes no more, so that the port's writes block.
void FillLine(int slave) {
  char junk[4096];
  std::memset(junk, 0, sizeof junk);
  while (::write(slave, junk, sizeof junk) > 0) {}
}

}  // namespace

int main(int argc, char** argv) {
  qzsim::StandInProgram program({"VtcSim", "", "", nullptr});
  Options o;
  auto count = [](const std::function<bool(std::string&)>& next, long long& out,
                  std::string& reason) {
    std::string value;
    if (!next(value) || !qzsim::ParseInt(value, out) || out < 0) {
      reason = "needs a count from 0";
      return false;
    }
    return true;
  };
  auto options = [&](const std::string& opt, const std::function<bool(std::string&)>& next,
                     bool& known, std::string& reason) {
    std::string value;
    if (opt == "--dialect") {
      if (!next(value) || (value != "vtc" && value != "vtic")) {
        reason = "needs vtc or vtic";
        return false;
      }
      o.vtic = value == "vtic";
      return true;
    }
    if (opt == "--value") {
      const std::size_t eq = next(value) ? value.find('=') : std::string::npos;
      if (eq == std::string::npos || !ParseEntry(value.substr(0, eq), value.substr(eq + 1), o)) {
        reason = "needs ADDR=VALUE (hexadecimal address, value -32768..65535)";
        return false;
      }
      return true;
    }
    if (opt == "--table") {
      if (!next(value) || value.empty()) {
        reason = "needs a file";
        return false;
      }
      return ReadTable(value, o, reason);
    }
    if (opt == "--counter") {
      char* end = nullptr;
      if (!next(value) || value.empty() ||
          (o.counter = std::strtoll(value.c_str(), &end, 16)) < 0 || *end || o.counter > 0xFFFFFF) {
        reason = "needs a hexadecimal address";
        return false;
      }
      return true;
    }
    if (opt == "--link") {
      if (!next(o.link) || o.link.empty()) {
        reason = "needs a path";
        return false;
      }
      return true;
    }
    if (opt == "--no-reply-after") return count(next, o.noReplyAfter, reason);
    if (opt == "--garble-after") return count(next, o.garbleAfter, reason);
    if (opt == "--garble-replies") return count(next, o.garbleReplies, reason);
    if (opt == "--stall-after") return count(next, o.stallAfter, reason);
    known = false;
    return false;
  };
  const std::string usage =
      "a VTC or VTIC serial device on a pseudo-terminal (QZ_COM1 names it for the recorder)\n"
      "  --dialect vtc|vtic   the device (default vtc)\n"
      "  --value ADDR=VALUE   a value at a hexadecimal address; --table FILE: lines ADDR VALUE\n"
      "  --counter ADDR       the value at ADDR counts the replies\n"
      "  --link PATH          a symbolic link to the pseudo-terminal\n"
      "  --no-reply-after N   silent after N replies\n"
      "  --garble-after N     garbled replies after N replies (--garble-replies M: M of them)\n"
      "  --stall-after N      after N requests nothing more is read\n";
  if (int rc = program.Init(argc, argv, options, usage); rc >= 0) return rc;

  // The device keeps its side of the line open, raw from the start.
  qzsim::DeviceTerminal line;
  if (!qzsim::OpenDeviceTerminal(program, o.link, line)) return 1;
  const int master = line.master, slave = line.slave;
  const char* name = line.path.c_str();
  program.Log(qzsim::LogRecord("ready")
                  .Text("path", name)
                  .Text("dialect", o.vtic ? "vtic" : "vtc")
                  .Num("values", static_cast<long long>(o.table.size())));

  Device device(program, o, slave);
  while (!program.Ending()) {
    pollfd fds[2] = {{program.SignalFd(), POLLIN, 0}, {master, POLLIN, 0}};
    const nfds_t n = device.Stalled() ? 1 : 2;
    if (::poll(fds, n, device.Stalled() ? 20 : -1) > 0 && (fds[0].revents & POLLIN))
      program.TakeSignal();
    if (device.Stalled()) {
      // The terminal moves what was written on into its read buffer by and by: the line
      // is filled again and again, so that the port finds it full.
      FillLine(slave);
      continue;
    }
    if (!(fds[1].revents & POLLIN)) continue;
    char buffer[512];
    const ssize_t got = ::read(master, buffer, sizeof buffer);
    if (got <= 0) continue;  // EIO while nobody else has the line open
    const std::string reply = device.Take(buffer, static_cast<std::size_t>(got));
    if (!reply.empty()) WriteAll(master, reply);
  }
  if (!o.link.empty()) ::unlink(o.link.c_str());
  return program.Finish();
}
