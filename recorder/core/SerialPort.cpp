/*
 * Drives one serial port, with two readers, ReadLine and ReadReply, that both take their bytes
 * from ReadByte and its read-ahead buffer. Line text and reply data are collected in separate
 * buffers, but a byte taken by one reader is gone for the other. OpenDevice clears the collecting
 * state of both, and ParseReplyByte keeps a reply's progress between bytes. DiscardInput empties
 * the read-ahead buffer as well as the port, so it can clear the way after a garbled reply.
 */
#include "SerialPort.h"

#include <cstdlib>
#include <cstring>

#include "Clock.h"
#include "Log.h"
#include "Profile.h"
#include "TextUtil.h"

namespace {

// Read time-outs: 10 ms interval, 10 ms per byte plus 10 ms in all; writes 200 ms per
// byte plus 1 s.
constexpr int kByteReadMs = 20;
constexpr int kReplyReadMs = 10;
constexpr int kReplyEmptyReads = 10;

}  // namespace

std::string CSerialPort::DevicePathOfPort(int port) {
  // The empty path marks a bad number; Open turns it into its error text.
  if (port < 1) return {};
  std::string key = FormatC("COM%d", port);
  if (const char* env = std::getenv(("QZ_" + key).c_str()); env && *env) return env;
  fw::Profile profile("Tolvar");
  std::string path = profile.GetString("SerialPorts", key);
  if (!path.empty()) return path;
  return FormatC("/dev/ttyS%d", port - 1);
}

bool CSerialPort::Open(int port, int baud, int dataBits, char parity, int stopBits) {
  std::string device = DevicePathOfPort(port);
  if (device.empty()) {
    Close();
    error_ = FormatC("There is no serial port COM%d", port);
    return false;
  }
  return OpenDevice(device, baud, dataBits, parity, stopBits);
}

bool CSerialPort::OpenDevice(const std::string& device, int baud, int dataBits, char parity,
                             int stopBits) {
  Close();
  // Stored before the attempt, so GetDeviceName() names the device even when opening it fails.
  device_ = device;
  error_.clear();
  std::string reason;
  if (!port_.Open(device, &reason)) {
    error_ = reason;
    return false;
  }
  if (!port_.Configure(baud, dataBits, parity, stopBits, &reason)) {
    error_ = "Unable to configure the serial port (" + reason + ")";
    // The port is already open here; without this, refused settings would leave IsOpen() true.
    port_.Close();
    return false;
  }
  // DTR and RTS stay off until an owner sets them; a device without modem lines is fine.
  port_.SetModemLines(false, false);
  ResetReply();
  lineLength_ = 0;
  lineOverflow_ = false;
  aheadFill_ = aheadPos_ = 0;
  return true;
}

void CSerialPort::Close() {
  port_.Close();
  aheadFill_ = aheadPos_ = 0;
}

bool CSerialPort::WriteString(std::string_view text) {
  if (!port_.IsOpen()) {
    error_ = "Serial port not open";
    return false;
  }
  int count = static_cast<int>(text.size());
  int n = port_.Write(text.data(), count, 200 * count + 1000);
  // A short count without an error means the time ran out; part of the text may have been sent by
  // then.
  if (n != count) {
    error_ = n < 0 ? port_.LastError() : "Time-out writing to " + device_;
    return false;
  }
  return true;
}

int CSerialPort::ReadByte(std::uint8_t* byte, int timeoutMs) {
  // The port is asked only when the bytes read ahead are used up; until then a byte comes at once,
  // without waiting.
  if (aheadPos_ >= aheadFill_) {
    aheadPos_ = aheadFill_ = 0;
    int n = port_.Read(readAhead_, sizeof readAhead_, timeoutMs, 0);
    if (n < 0) {
      error_ = port_.LastError();
      return -1;
    }
    if (n == 0) return 0;
    aheadFill_ = n;
  }
  *byte = readAhead_[aheadPos_++];
  return 1;
}

int CSerialPort::ReadLine(char* out) {
  std::uint8_t b = 0;
  if (!port_.IsOpen() || ReadByte(&b, kByteReadMs) <= 0) return 0;
  if (b == '\n') {
    line_[lineLength_] = '\0';
    std::memcpy(out, line_, static_cast<size_t>(lineLength_) + 1);
    // An empty line gives 0 too, the same result as no byte at all.
    int n = lineLength_;
    lineLength_ = 0;
    lineOverflow_ = false;
    return n;
  }
  // A line of 300 characters gives -1 for its last 45, and its line feed then delivers the first
  // 255. The 256th place is kept for the closing zero.
  if (lineLength_ >= kBufferSize - 1) {
    lineOverflow_ = true;
    return -1;
  }
  line_[lineLength_++] = static_cast<char>(b);
  return 0;
}

void CSerialPort::ResetReply() {
  replyState_ = 0;
  replySum_ = 0;
  replyLength_ = 0;
  replyWanted_ = 0;
  extraCount_ = 0;
}

// States 0 to 3 match the opening characters, 4 takes the length, 5 the data, 7 the extra bytes, 6
// the check byte and 8 the closing bracket. The sum starts at 'r' and leaves out '('.
CSerialPort::ReplyStep CSerialPort::ParseReplyByte(std::uint8_t b) {
  lastByte_ = b;
  auto fail = [this] {
    ResetReply();
    return replyFailed;
  };
  switch (replyState_) {
    case 0:
      if (b != '(') return fail();
      replySum_ = 0;
      replyLength_ = 0;
      replyState_ = 1;
      return replyMore;
    case 1:
      if (b != 'r') return fail();
      replySum_ += b;
      replyState_ = 2;
      return replyMore;
    case 2:
      if (b != 's' && b != 'c') return fail();
      replySum_ += b;
      replyState_ = 3;
      return replyMore;
    case 3:
      if (b != '$') return fail();
      replySum_ += b;
      replyState_ = 4;
      return replyMore;
    case 4:
      // The length byte is two more than the number of data bytes: 6 announces 4, and 3 is the
      // least that leaves one. The largest, 255, gives 253, which fits data_.
      if (b < 3) return fail();
      replySum_ += b;
      replyWanted_ = b - 2;
      replyLength_ = 0;
      replyState_ = 5;
      return replyMore;
    case 5:
      data_[replyLength_++] = b;
      replySum_ += b;
      if (replyLength_ == replyWanted_) {
        extraCount_ = 0;
        replyState_ = extraBytes_ ? 7 : 6;
      }
      return replyMore;
    case 7:
      replySum_ += b;
      if (++extraCount_ == 4) replyState_ = 6;
      return replyMore;
    case 6:
      // At this sum the bracket must follow directly; at another sum this byte is the check byte,
      // whose value is not compared.
      if (replySum_ == 531) {
        if (b != ')') return fail();
        // Only the state goes back, so replyLength_ stays readable through GetReplyLength().
        replyState_ = 0;
        return replyDone;
      }
      replyState_ = 8;  // the check byte is passed over
      return replyMore;
    case 8:
      if (b != ')') return fail();
      replyState_ = 0;
      return replyDone;
    default: return fail();
  }
}

const std::uint8_t* CSerialPort::ReadReply() {
  ResetReply();
  // Preset for the two exits that set no fault themselves: a closed port and a read error.
  replyFault_ = faultPort;
  if (!port_.IsOpen()) return nullptr;
  int empty = 0;
  for (;;) {
    std::uint8_t b = 0;
    int r = ReadByte(&b, kReplyReadMs);
    if (r < 0) return nullptr;
    if (r == 0) {
      // Bytes arriving in between do not reset the count, so pauses add up over the whole reply.
      if (++empty >= kReplyEmptyReads) {
        ResetReply();
        replyFault_ = faultSilent;
        return nullptr;
      }
      continue;
    }
    switch (ParseReplyByte(b)) {
      case replyDone: replyFault_ = faultNone; return data_;
      case replyFailed: replyFault_ = faultGarbled; return nullptr;
      case replyMore: break;
    }
  }
}

int CSerialPort::DiscardInput(int quietMs, int maxMs) {
  // Bytes read ahead count as well: 10 filled and 4 consumed give 6.
  int dropped = aheadFill_ - aheadPos_;
  aheadFill_ = aheadPos_ = 0;
  if (!port_.IsOpen()) return dropped;
  const std::uint32_t start = fw::GetTickCount();
  // The unsigned difference stays right when the tick counter wraps past zero.
  while (static_cast<int>(fw::GetTickCount() - start) < maxMs) {
    const int n = port_.Read(readAhead_, sizeof readAhead_, quietMs, 0);
    if (n <= 0) break;
    dropped += n;
  }
  aheadFill_ = aheadPos_ = 0;
  return dropped;
}

bool CSerialPort::GetModemStatus(std::uint32_t& bits) {
  if (!port_.GetModemStatus(&bits)) {
    error_ = port_.LastError();
    return false;
  }
  return true;
}

bool CSerialPort::SetLines(bool dtrOn, bool rtsOn) {
  if (!port_.SetModemLines(dtrOn, rtsOn)) {
    error_ = port_.LastError();
    return false;
  }
  return true;
}
