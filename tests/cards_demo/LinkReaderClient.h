// Starts cards_demo_linkreader, an outside client of the link, for a measurement test and
// waits until it shows the published channels, so that the test starts the measurement
// only once the other program reads; reads back what it got.
#pragma once

#include <chrono>
#include <cstddef>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "Launcher.h"
#include "Paths.h"
#include "TestWorld.h"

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

// What the reader got: when its first values came (nanoseconds since 1970), over how many
// reads, and each channel's values in channel order.
struct LinkReading {
  long long first = -1;
  int cycles = 0;
  std::vector<std::vector<double>> channels;
};

// Reads the reader's output file. The channels end at the first block that is not the next
// channel's, so a test sees a missing or misplaced channel in their count.
inline LinkReading ReadLinkReading(const std::string& outputFile) {
  LinkReading r;
  std::istringstream in(ReadFile(outputFile));
  std::string word;
  in >> word >> r.first >> word >> r.cycles;
  int channel = -1;
  std::size_t n = 0;
  while (in >> word >> channel >> n && word == "channel" &&
         channel == static_cast<int>(r.channels.size())) {
    std::vector<double>& v = r.channels.emplace_back(n);
    for (double& x : v) in >> x;
    if (!in) break;
  }
  return r;
}

}  // namespace qztest
