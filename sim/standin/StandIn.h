// The common frame of the stand-ins for the outside programs the recorder and the display
// start or find (the video recorder, the real-time companions, the sensor database
// program, the analysis program): a reachable window of the class and title the suite
// looks for, a log of everything it receives, and an end on WM_CLOSE, a quit message or
// SIGTERM.
//
// Log lines: the stand-ins' common format (SimLogLine.h); the link's command text is
// converted from Windows-1252 to UTF-8.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "MessageBus.h"
#include "SimLogLine.h"

namespace qzsim {

// The number the suite's UI layer gives WM_CLOSE; these programs have no UI layer.
constexpr std::uint32_t WM_CLOSE = 0x0010;

struct StandInTraits {
  std::string name;         // "Lorcam": names the environment variables QZSIM_LORCAM_...
  std::string windowClass;  // "LorcamWnd"
  std::string title;        // "Lorcam"
  // The link's KX_ReadCommand for programs that are link clients, else null: the others
  // never read the link.
  const char* (*readCommand)() = nullptr;
};

class StandInProgram {
public:
  // Options of one program: called with each option (starting with "--") that the common
  // part does not know; next() takes the option's value. Returns false with a reason for
  // a bad value; sets known to false for an option it does not know either.
  using OptionFn = std::function<bool(const std::string& option,
                                      const std::function<bool(std::string& value)>& next,
                                      bool& known, std::string& reason)>;
  // Messages of one program: true when it handled the message (result set).
  using MessageFn = std::function<bool(std::uint32_t msg, fw::WParam wParam, fw::LParam lParam,
                                       fw::LResult& result)>;

  explicit StandInProgram(StandInTraits desc);
  ~StandInProgram();
  StandInProgram(const StandInProgram&) = delete;
  StandInProgram& operator=(const StandInProgram&) = delete;

  // Reads the options (QZSIM_<NAME>_OPTIONS first, then the command line), opens the log
  // and installs the signal handlers. Returns -1 to go on, else the exit code (0 after
  // --help, 2 for a bad option or a log that cannot be opened).
  int Init(int argc, char** argv, const OptionFn& options = {}, const std::string& usage = {});
  void SetMessageHandler(MessageFn handler) { handler_ = std::move(handler); }

  // Creates the window and logs it; false with the reason.
  bool CreateWindow(std::string* reason);
  // The window loop: until WM_CLOSE, a quit message or a signal. Returns the exit code.
  int Run();
  // Logs the end, destroys the window; returns the exit code. Run calls it.
  int Finish();

  // For programs with a loop of their own (the analysis program runs Qt's).
  int NotifyFd() const;
  int SignalFd() const { return signalPipe_[0]; }
  void TakeSignal();  // after SignalFd became readable
  void DispatchPending();
  bool Ending() const { return !endReason_.empty(); }
  void RequestEnd(const std::string& reason);

  // Waits up to ms while still handling messages (a close request among them) and
  // signals; false when the program is to end. Handlers use it to answer late.
  bool WaitResponsive(int ms);

  void Log(const LogRecord& record);
  // The link's command text as UTF-8 (only for link clients; "" otherwise).
  bool IsLinkClient() const { return traits_.readCommand != nullptr; }
  std::string CommandText() const;
  fw::Hwnd Window() const { return hwnd_; }
  std::uint32_t BroadcastMessage() const { return broadcastMsg_; }
  const StandInTraits& Traits() const { return traits_; }

private:
  fw::LResult OnMessage(std::uint32_t msg, fw::WParam wParam, fw::LParam lParam);
  bool ApplyOptions(const std::vector<std::string>& words, bool fromEnvironment,
                    const OptionFn& options, std::string& reason, bool& help);
  bool OpenLog(std::string& reason);

  StandInTraits traits_;
  MessageFn handler_;
  std::vector<std::string> given_;  // what the program was given besides options
  std::string logPath_;
  int logFd_ = 2;
  int signalPipe_[2] = {-1, -1};
  fw::Hwnd hwnd_ = 0;
  std::uint32_t broadcastMsg_ = 0;
  std::string endReason_;
  std::uint64_t startNs_ = 0;
};

// The line of a serial device stand-in: a pseudo-terminal whose device end (master) is
// non-blocking and whose other end the device keeps open itself (slave, raw and
// non-blocking), so that the line outlives the port's closing and nothing the port sends
// before it opens is echoed; with link a symbolic link to it (one left there is replaced).
// False with the reason logged ("error" line).
struct DeviceTerminal {
  int master = -1;
  int slave = -1;
  std::string path;
};
bool OpenDeviceTerminal(StandInProgram& program, const std::string& link, DeviceTerminal& out);

}  // namespace qzsim
