/*
 * Polls a measuring device over a serial line and turns its replies into signed 16-bit samples.
 * Channels are added first; their order fixes both the setup request and the positions in each
 * reply. OpenPort then prepares the port, and Poll sends the setup request once and the short
 * request in every later round, decoding and delivering until told to stop. State and failure
 * reason are kept for GetStatusText, the reason under a lock so it can be read during polling.
 */
#include "VtcDevice.h"

#include <cstdlib>

#include "CardStrings.h"
#include "Clock.h"
#include "SerialPort.h"
#include "TextUtil.h"

namespace {

// The index is the type code, so the order must match the enumeration up to kBit7.
constexpr const char* kTypeNames[] = {
    "signed char", "unsigned char", "signed short", "unsigned short", "Bit0", "Bit1",
    "Bit2",        "Bit3",          "Bit4",         "Bit5",           "Bit6", "Bit7"};

constexpr int kPollSleepMs = 10;
// After a reply that did not fit: what follows it within 20 ms belongs to it.
constexpr int kDiscardQuietMs = 20;
constexpr int kDiscardMaxMs = 500;

}  // namespace

int CVtcDevice::TypeCode(const std::string& text) {
  for (int t = 0; t <= kBit7; ++t)
    if (text == kTypeNames[t]) return t;
  return -1;
}

int CVtcDevice::ValueBytes(int type) {
  return type == kSignedShort || type == kUnsignedShort ? 2 : 1;
}

// Adapts a scaling meant for the raw device value to the shifted value Decode stores. Unsigned
// byte 200 is stored as 72, and 72 gain + (offset + 128 gain) is again 200 gain + offset.
void CVtcDevice::ScaleValue(int type, double& gain, double& offset) {
  if (type == kUnsignedChar) {
    offset += 128.0 * gain;
  } else if (type == kUnsignedShort) {
    offset += 32768.0 * gain;
  } else if (type >= kBit0) {
    // A bit is delivered as plain 0 or 1, whatever scaling was passed in.
    gain = 1.0;
    offset = 0.0;
  }
}

// Hexadecimal with or without 0x: "1F40" gives 8000. Reading stops at the first other character,
// and text without digits gives 0.
int CVtcDevice::ParseAddress(const std::string& text) {
  return static_cast<int>(std::strtol(text.c_str(), nullptr, 16));
}

bool CVtcDevice::AddChannel(int address, int type) {
  if (count_ >= kMaxChannels || type < 0 || type > kBit7) return false;
  entries_[count_++] = Entry{address, type};
  return true;
}

std::string CVtcDevice::SetupRequest() const {
  const int addressBytes = dialect_ == kVtic ? 3 : 2;
  std::string body = "rs$";
  // The length byte grows by one address plus one size byte per channel: two channels with 3-byte
  // addresses give 2 + 4 * 2 = 10.
  body.push_back(static_cast<char>(2 + (addressBytes + 1) * count_));
  for (int k = 0; k < count_; ++k) {
    const unsigned a = static_cast<unsigned>(entries_[k].address);
    // Addresses go out high byte first in both dialects, unlike the reply words, whose byte order
    // depends on the dialect.
    for (int b = addressBytes - 1; b >= 0; --b)
      body.push_back(static_cast<char>((a >> (8 * b)) & 0xFF));
    body.push_back(static_cast<char>(ValueBytes(entries_[k].type)));
  }
  // The checksum is the low byte of the sum over the body, length byte included, but not the
  // opening bracket.
  int sum = 0;
  for (char c : body) sum += static_cast<signed char>(c);
  std::string request = "(" + body;
  request.push_back(static_cast<char>(sum & 0xFF));
  request.push_back(')');
  return request;
}

std::string CVtcDevice::ShortRequest() const { return dialect_ == kVtic ? "(c)" : "(rc$;34)"; }

// Returns how many channels the reply covered. A short reply ends the loop before the first
// incomplete value, and the entries from there on keep what the caller had in them.
int CVtcDevice::Decode(const std::uint8_t* data, int length, std::int16_t* values) const {
  if (!data) return 0;
  int pos = 0, k = 0;
  for (; k < count_; ++k) {
    const int type = entries_[k].type;
    const int size = ValueBytes(type);
    if (pos + size > length) break;
    const std::uint8_t b0 = data[pos];
    std::int16_t v = 0;
    if (type == kSignedChar) {
      v = static_cast<std::int8_t>(b0);
    } else if (type == kUnsignedChar) {
      v = static_cast<std::int16_t>(b0 - 128);
    } else if (size == 2) {
      const std::uint8_t b1 = data[pos + 1];
      std::uint16_t w = dialect_ == kVtic ? static_cast<std::uint16_t>(b0 | (b1 << 8))
                                          : static_cast<std::uint16_t>((b0 << 8) | b1);
      // Adding 0x8000 modulo 65,536 maps 0 to -32,768 and 65,535 to 32,767; ScaleValue makes up
      // for it in the offset.
      if (type == kUnsignedShort) w = static_cast<std::uint16_t>(w + 0x8000);
      v = static_cast<std::int16_t>(w);
    } else {
      // Each bit channel uses up a whole reply byte, even when several name bits of the same
      // address.
      v = static_cast<std::int16_t>((b0 >> (type - kBit0)) & 1);
    }
    values[k] = v;
    pos += size;
  }
  return k;
}

void CVtcDevice::ResetState() {
  state_ = kIdle;
  replies_ = 0;
  std::lock_guard<std::mutex> lock(reasonLock_);
  reason_.clear();
}

void CVtcDevice::SetFailure(State state, const std::string& reason) {
  {
    // The reason is stored before the state, so that a reader who finds kPortFailed does not pick
    // up an outdated text.
    std::lock_guard<std::mutex> lock(reasonLock_);
    reason_ = reason;
  }
  state_ = state;
}

bool CVtcDevice::OpenPort(CSerialPort& port) {
  ResetState();
  if (!port.Open(kPort, BaudRate(dialect_), 8, 'n', 1)) {
    SetFailure(kPortFailed, port.GetLastError());
    return false;
  }
  port.SetExtraBytes(dialect_ == kVtic);
  return true;
}

bool CVtcDevice::WriteRequest(CSerialPort& port, const std::string& bytes,
                              const std::function<bool()>& running) {
  // Byte by byte, so that a stalled line holds a stop back by one byte's time-out only.
  for (char c : bytes) {
    // A stop counts as success, since the port has not failed; the request may then be only partly
    // sent.
    if (!running()) return true;
    if (!port.WriteString(std::string_view(&c, 1))) {
      SetFailure(kPortFailed, port.GetLastError());
      return false;
    }
  }
  return true;
}

void CVtcDevice::Poll(CSerialPort& port, const std::function<bool()>& running,
                      const std::function<void(const std::int16_t*, int)>& deliver) {
  // Kept across rounds: a round without a usable reply delivers the previous values again, and
  // zeros before the first reply.
  std::int16_t values[kMaxChannels] = {};
  bool written = WriteRequest(port, SetupRequest(), running);
  const std::string next = ShortRequest();
  while (running()) {
    fw::Sleep(kPollSleepMs);
    if (const std::uint8_t* reply = port.ReadReply()) {
      Decode(reply, port.GetReplyLength(), values);
      ++replies_;
      state_ = kAnswering;
    } else {
      switch (port.GetReplyFault()) {
        case CSerialPort::faultGarbled:
          port.DiscardInput(kDiscardQuietMs, kDiscardMaxMs);
          state_ = kGarbled;
          break;
        case CSerialPort::faultPort: SetFailure(kPortFailed, port.GetLastError()); break;
        default:
          // Silence after a request the port could not send says nothing new.
          if (written) state_ = kSilent;
          break;
      }
    }
    if (deliver) deliver(values, count_);
    written = WriteRequest(port, next, running);
  }
  port.Close();
}

std::string CVtcDevice::GetStatusText() const {
  const char* name = DialectName(dialect_);
  switch (GetState()) {
    case kSilent:
      return FillText(CardText("%s antwortet nicht: die letzten Werte bleiben",
                               "The %s device does not answer: its last values are kept"),
                      {name});
    case kGarbled:
      return FillText(CardText("%s antwortet fehlerhaft: die letzten Werte bleiben",
                               "The %s device's replies are garbled: its last values are kept"),
                      {name});
    case kPortFailed: {
      std::string reason;
      {
        // Copied under the lock, so that the text is put together without holding up SetFailure.
        std::lock_guard<std::mutex> lock(reasonLock_);
        reason = reason_;
      }
      return FillText(CardText("%s an COM1: %s", "%s device on COM1: %s"), {name, reason});
    }
    default: return {};
  }
}
