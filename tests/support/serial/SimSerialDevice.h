// A serial device simulated on the far end of a pseudo-terminal. The code under test
// opens Path() as its serial port; the device receives what the port writes, answers
// through a responder, or streams lines (a GPS receiver) at a fixed period.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <termios.h>
#include <thread>
#include <vector>

namespace qztest {

class SimSerialDevice {
public:
  // Called with the bytes the port wrote since the last call; returns the bytes the
  // device sends back (may be empty).
  using Responder = std::function<std::string(std::string_view received)>;

  SimSerialDevice();
  ~SimSerialDevice();
  SimSerialDevice(const SimSerialDevice&) = delete;
  SimSerialDevice& operator=(const SimSerialDevice&) = delete;

  bool Ok() const { return master_ >= 0; }
  const std::string& Error() const { return error_; }
  // The device path the port under test opens.
  const std::string& Path() const { return path_; }

  // Bytes from the device to the port.
  bool Send(std::string_view bytes);
  // Waits until at least n bytes from the port arrived (or timeoutMs passed) and takes
  // what has arrived. Not while a responder is set.
  std::string Receive(size_t n, int timeoutMs);
  void SetResponder(Responder responder);
  // Sends the lines one after the other, one every periodMs, over and over.
  void StartStreaming(std::vector<std::string> lines, int periodMs);
  void StopStreaming();

  // Line settings of the port's side, as the port under test left them; and settings to
  // put there before it opens.
  bool GetLineSettings(termios* t) const;
  bool SetLineSettings(const termios& t);

private:
  void Worker();

  int master_ = -1;
  int slave_ = -1;  // held open so that the line survives the port closing
  std::string path_;
  std::string error_;

  std::mutex mutex_;
  std::condition_variable arrived_;
  std::string received_;
  Responder responder_;
  std::vector<std::string> stream_;
  int periodMs_ = 0;
  size_t streamPos_ = 0;
  bool quit_ = false;
  std::thread worker_;
};

}  // namespace qztest
