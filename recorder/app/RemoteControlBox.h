// The remote control box: a small box on a serial port whose two keys arrive as modem
// lines (CTS: start/stop, DSR held: shut the computer down) and whose lamp is driven by
// the port's RTS line (on while measuring, blinking while the shutdown counts down).
//
// The main frame polls it every 100 ms while it is switched on (CMainFrame, timer 5) and
// carries out what CRemoteControlBox::Tick asks for. The box reaches the port only through
// CRemoteBoxPort, which the serial layer implements on COM1 (9600 baud, 8 data bits, no
// parity, 1 stop bit); a port without modem lines (a pseudo-terminal, most USB adapters)
// reads no lines, so the box stays silent. The shutdown goes through a replaceable
// handler, so that tests record the request instead of ending the machine.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "SerialPort.h"

// The modem lines of the box's port.
class CRemoteBoxPort {
public:
  virtual ~CRemoteBoxPort() = default;
  // fw::MS_CTS_ON / fw::MS_DSR_ON bits; false when the lines cannot be read.
  virtual bool GetModemStatus(std::uint32_t& bits) = 0;
  virtual bool SetLines(bool dtrOn, bool rtsOn) = 0;
};

// The box on a serial port of the recorder.
class CSerialRemoteBoxPort : public CRemoteBoxPort {
public:
  // Opens COM<port> with 9600 baud, 8N1; a port that cannot be opened stays closed and
  // reads no lines (the reason is logged once).
  explicit CSerialRemoteBoxPort(int port = 1);
  bool IsOpen() const { return m_Port.IsOpen(); }
  bool GetModemStatus(std::uint32_t& bits) override;
  bool SetLines(bool dtrOn, bool rtsOn) override;

private:
  CSerialPort m_Port;
};

using RemoteBoxPortFactory = std::function<std::unique_ptr<CRemoteBoxPort>()>;
// Replaces how the box's port is opened (empty: COM1 through the serial layer).
void SetRemoteBoxPortFactory(RemoteBoxPortFactory factory);
std::unique_ptr<CRemoteBoxPort> OpenRemoteBoxPort();

// The system shutdown the box asks for (power off, as the box's long key press means).
// The default asks the system's service manager by absolute path; false with the reason.
using ShutdownHandler = std::function<bool(std::string* reason)>;
// Replaces the handler (empty: the default); returns the previous one.
ShutdownHandler SetShutdownHandler(ShutdownHandler handler);
bool RequestSystemShutdown(std::string* reason = nullptr);

// The box's state between two polls.
class CRemoteControlBox {
public:
  static constexpr int kLockTicks = 20;      // no second start or stop for 2 s
  static constexpr int kShutdownTicks = 20;  // the shutdown key is held for 2 s

  enum class Action { None, Start, Stop, Shutdown };

  explicit CRemoteControlBox(std::unique_ptr<CRemoteBoxPort> port) : m_pPort(std::move(port)) {}

  // One poll. configuration: a configuration window is active; measuring: it measures.
  // Sets the lines (DTR on, RTS = the lamp) and reads the keys.
  Action Tick(bool configuration, bool measuring);
  // Drops DTR and RTS (before the shutdown).
  void DropLines();

  int GetLock() const { return m_nLock; }
  int GetShutdownCountdown() const { return m_nShutdownCountdown; }
  CRemoteBoxPort* GetPort() const { return m_pPort.get(); }

private:
  std::unique_ptr<CRemoteBoxPort> m_pPort;
  int m_nLock = 0;
  int m_nShutdownCountdown = 0;
};
