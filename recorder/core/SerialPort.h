// One serial (COM) port of the recorder: line reading for the GPS receiver, modem lines
// for the remote control box, and the framed request/reply protocol of serial measuring
// devices. Each object is used by one thread at a time.
//
// Ports are named by number as in the settings ("COM15"); the device path of COMn is the
// setting "COMn" of section "SerialPorts" in the recorder's profile, overridden by the
// environment variable QZ_COMn, and /dev/ttyS<n-1> when neither is set.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "Serial.h"

class CSerialPort {
public:
  static constexpr int kBufferSize = 256;
  enum ReplyStep { replyMore, replyDone, replyFailed };

  CSerialPort() = default;
  ~CSerialPort() { Close(); }
  CSerialPort(const CSerialPort&) = delete;
  CSerialPort& operator=(const CSerialPort&) = delete;

  static std::string DevicePathOfPort(int port);

  // Opens COM<port> for this process alone and sets the line: baud rate when it is one of
  // 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200 (other values keep the current
  // rate); data bits as passed; parity 'e', 'n', 'o' (other characters keep it); stop
  // bits 1 or 2 (other values keep them); no flow control, DTR and RTS off. False when
  // the port cannot be opened or the settings are refused; GetLastError() then holds
  // the text to show ("Unable to configure the serial port" for refused settings).
  bool Open(int port, int baud, int dataBits, char parity, int stopBits);
  // The same for a device path.
  bool OpenDevice(const std::string& device, int baud, int dataBits, char parity, int stopBits);
  void Close();
  bool IsOpen() const { return port_.IsOpen(); }
  const std::string& GetDeviceName() const { return device_; }

  // Writes the text's bytes (200 ms per byte plus 1 s at most); false on failure.
  bool WriteString(std::string_view text);

  // Reads one byte (waiting 20 ms at most). 0 when none came or the line is still being
  // collected; at a line feed the line (without it) goes zero-terminated into out, which
  // holds kBufferSize bytes, and its length is returned. Characters beyond the 255th of a
  // line are dropped with the result -1.
  int ReadLine(char* out);

  // Reads one framed reply "(r" kind '$' length data [extra] [check] ")" byte by byte,
  // allowing 10 empty reads of 10 ms for the whole reply. The data bytes, valid until the
  // next read, or nullptr when no complete reply came or a byte did not fit.
  const std::uint8_t* ReadReply();
  int GetReplyLength() const { return replyLength_; }
  // Why the last ReadReply gave nullptr: nothing (more) came, a byte did not fit, or the
  // port failed (GetLastError() says how).
  enum ReplyFault { faultNone, faultSilent, faultGarbled, faultPort };
  ReplyFault GetReplyFault() const { return replyFault_; }
  // Drops what arrived and was not read, until nothing comes for quietMs (maxMs at most),
  // so that the rest of a reply that did not fit is not taken for the start of the next.
  // The bytes dropped.
  int DiscardInput(int quietMs, int maxMs);
  // Devices that append four bytes to every reply before the check byte.
  void SetExtraBytes(bool on) { extraBytes_ = on; }
  // The reply parser, one byte at a time (ReadReply uses it; it starts over after a
  // complete or failed reply).
  ReplyStep ParseReplyByte(std::uint8_t byte);
  void ResetReply();

  // fw::MS_* bits (CTS 0x10, DSR 0x20, RING 0x40, RLSD 0x80); false without modem lines.
  bool GetModemStatus(std::uint32_t& bits);
  bool SetLines(bool dtrOn, bool rtsOn);

  const std::string& GetLastError() const { return error_; }

private:
  // 1 byte read, 0 none within timeoutMs, -1 error.
  int ReadByte(std::uint8_t* byte, int timeoutMs);

  fw::SerialPort port_;
  std::string device_;
  std::string error_;

  std::uint8_t readAhead_[kBufferSize];
  int aheadFill_ = 0;
  int aheadPos_ = 0;

  // Line being collected, or reply data.
  char line_[kBufferSize];
  int lineLength_ = 0;
  bool lineOverflow_ = false;

  std::uint8_t data_[kBufferSize];
  int replyState_ = 0;
  int replySum_ = 0;
  int replyLength_ = 0;
  int replyWanted_ = 0;
  int extraCount_ = 0;
  std::uint8_t lastByte_ = 0;
  bool extraBytes_ = false;
  ReplyFault replyFault_ = faultNone;
};
