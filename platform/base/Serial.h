// Serial ports over termios: raw 8-bit lines without flow control, reads and writes with
// time-outs (poll), modem lines where the device has them.
#pragma once

#include <cstdint>
#include <string>

namespace fw {

// Modem status bits, as the callers test them.
constexpr std::uint32_t MS_CTS_ON = 0x10;
constexpr std::uint32_t MS_DSR_ON = 0x20;
constexpr std::uint32_t MS_RING_ON = 0x40;
constexpr std::uint32_t MS_RLSD_ON = 0x80;

class SerialPort {
public:
  SerialPort() = default;
  ~SerialPort();
  SerialPort(const SerialPort&) = delete;
  SerialPort& operator=(const SerialPort&) = delete;

  // Opens a terminal device for reading and writing, for this process alone, and puts it
  // into raw mode (no echo, no line editing, no flow control, receiver on, modem
  // control lines ignored for the open). False with the reason when it is no terminal
  // or cannot be opened.
  bool Open(const std::string& device, std::string* reason = nullptr);
  void Close();
  bool IsOpen() const { return fd_ >= 0; }
  const std::string& Device() const { return device_; }

  // Line settings. baud 0 and a baud rate the port does not support keep the current
  // rate; parity 'n', 'e', 'o' (any other keeps it); stopBits 1 or 2 (others keep it);
  // dataBits 5..8 (others keep it). False with the reason when the device refuses.
  bool Configure(int baud, int dataBits, char parity, int stopBits, std::string* reason = nullptr);
  // The current settings (for checks and tests).
  bool GetSettings(int* baud, int* dataBits, char* parity, int* stopBits) const;

  // Reads up to count bytes: waits up to firstByteMs for the first byte, then up to
  // intervalMs for each further one. Returns the bytes read, 0 on time-out, -1 on error
  // (reason kept in LastError()).
  int Read(void* data, int count, int firstByteMs, int intervalMs);
  // Writes all bytes within timeoutMs; returns the bytes written (fewer on time-out),
  // -1 on error.
  int Write(const void* data, int count, int timeoutMs);

  // MS_* bits. False where the device has no modem lines (a pseudo-terminal, some USB
  // adapters), with the reason in LastError().
  bool GetModemStatus(std::uint32_t* bits);
  bool SetModemLines(bool dtr, bool rts);

  const std::string& LastError() const { return error_; }

private:
  bool Fail(const std::string& what, int err, std::string* reason = nullptr);

  int fd_ = -1;
  std::string device_;
  std::string error_;
};

}  // namespace fw
