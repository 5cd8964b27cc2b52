/*
 * Turns the modem lines of a serial port into start, stop and shutdown requests and drives the
 * lamp through RTS. Tick returns an action for its caller to carry out; its lock and countdown
 * last between polls, so time is counted in calls. The port factory and the shutdown handler are
 * replaceable globals under one mutex, with COM1 and systemctl as fallbacks.
 */
#include "RemoteControlBox.h"

#include <mutex>
#include <unistd.h>

#include "Launcher.h"
#include "Log.h"
#include "Serial.h"

namespace {

std::mutex g_hookLock;
RemoteBoxPortFactory g_portFactory;
ShutdownHandler g_shutdown;

bool DefaultShutdown(std::string* reason) {
  // The service manager powers the machine off in order (the applications get their
  // signal first); no shell, no search path.
  static const char* const kProgram = "/usr/bin/systemctl";
  if (::access(kProgram, X_OK) != 0) {
    if (reason) *reason = std::string(kProgram) + " is not there";
    return false;
  }
  int pid = fw::StartProgram(kProgram, {"poweroff"}, reason);
  return pid > 0;
}

}  // namespace

CSerialRemoteBoxPort::CSerialRemoteBoxPort(int port) {
  if (!m_Port.Open(port, 9600, 8, 'n', 1)) {
    // Static, so one failure is logged per process, whichever port or object it concerns.
    static bool logged = false;
    if (!logged) fw::LogLine("remote control box: COM%d: %s", port, m_Port.GetLastError().c_str());
    logged = true;
  }
}

bool CSerialRemoteBoxPort::GetModemStatus(std::uint32_t& bits) {
  bits = 0;
  return m_Port.IsOpen() && m_Port.GetModemStatus(bits);
}

bool CSerialRemoteBoxPort::SetLines(bool dtrOn, bool rtsOn) {
  return m_Port.IsOpen() && m_Port.SetLines(dtrOn, rtsOn);
}

void SetRemoteBoxPortFactory(RemoteBoxPortFactory factory) {
  std::lock_guard<std::mutex> lock(g_hookLock);
  g_portFactory = std::move(factory);
}

std::unique_ptr<CRemoteBoxPort> OpenRemoteBoxPort() {
  RemoteBoxPortFactory factory;
  {
    std::lock_guard<std::mutex> lock(g_hookLock);
    factory = g_portFactory;
  }
  if (factory) return factory();
  return std::make_unique<CSerialRemoteBoxPort>(1);
}

ShutdownHandler SetShutdownHandler(ShutdownHandler handler) {
  std::lock_guard<std::mutex> lock(g_hookLock);
  ShutdownHandler previous = std::move(g_shutdown);
  g_shutdown = std::move(handler);
  return previous;
}

bool RequestSystemShutdown(std::string* reason) {
  ShutdownHandler handler;
  {
    std::lock_guard<std::mutex> lock(g_hookLock);
    // Copied under the lock but called after it, so a handler may itself call SetShutdownHandler
    // without deadlock.
    handler = g_shutdown;
  }
  return handler ? handler(reason) : DefaultShutdown(reason);
}

CRemoteControlBox::Action CRemoteControlBox::Tick(bool configuration, bool measuring) {
  if (m_nLock > 0) --m_nLock;
  if (!configuration || !m_pPort) return Action::None;
  m_pPort->SetLines(true, measuring);
  std::uint32_t bits = 0;
  // A failed read counts as both keys released, which also clears a running countdown.
  if (!m_pPort->GetModemStatus(bits)) bits = 0;
  if (bits & fw::MS_CTS_ON) {
    m_nShutdownCountdown = 0;
    if (m_nLock != 0) return Action::None;
    // A key still held acts again on the 20th poll after this one.
    m_nLock = kLockTicks;
    return measuring ? Action::Stop : Action::Start;
  }
  if ((bits & fw::MS_DSR_ON) && !measuring) {
    // The first poll only loads 20 and the next 20 count down, so Shutdown comes on the 21st.
    if (m_nShutdownCountdown == 0) {
      m_nShutdownCountdown = kShutdownTicks;
      return Action::None;
    }
    --m_nShutdownCountdown;
    // The lamp blinks while the key is held.
    m_pPort->SetLines(true, (m_nShutdownCountdown & 2) != 0);
    return m_nShutdownCountdown == 0 ? Action::Shutdown : Action::None;
  }
  if (!(bits & fw::MS_DSR_ON)) m_nShutdownCountdown = 0;
  return Action::None;
}

void CRemoteControlBox::DropLines() {
  if (m_pPort) m_pPort->SetLines(false, false);
}
