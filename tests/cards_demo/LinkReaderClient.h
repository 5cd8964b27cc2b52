// Starts cards_demo_linkreader, an outside client of the link, for a measurement test and
// waits until it shows the published channels, so that the test starts the measurement
// only once the other program reads.
#pragma once

#include <chrono>
#include <string>
#include <thread>
#include <unistd.h>

#include "Launcher.h"
#include "Paths.h"

namespace qztest {

// Its process id once it reads (the caller waits for it with fw::WaitForProgram), or -1
// when it did not start or saw no channels within 30 s. What it got goes to outputFile.
inline int StartLinkReader(const std::string& dir, const std::string& outputFile, int channels,
                           int values) {
  const std::string ready = dir + "/reading";
  const int pid = fw::StartProgram(
      fw::JoinPath(fw::ProgramFolder(), "cards_demo_linkreader"),
      {outputFile, std::to_string(channels), std::to_string(values), "60000", ready});
  if (pid <= 0) return -1;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (::access(ready.c_str(), F_OK) != 0) {
    if (std::chrono::steady_clock::now() >= until) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return pid;
}

}  // namespace qztest
