// GpsSim: a GPS receiver on a pseudo-terminal, the NMEA source of the recorder's GPS values
// (QZ_COM<n> names it for the recorder, as the GPS settings' port). It sends a GGA and an
// RMC sentence every period: a receiver driving north-east at 20 m/s from 48°07.038' N,
// 11°31.000' E, 545.4 m, 8 satellites, fix quality 1, HDOP 0.9.
//
//   --link PATH     a symbolic link to the pseudo-terminal
//   --period MS     time between the pairs of sentences (default 200)
//   --silent-after N  no sentence after N pairs (a receiver that went silent)
// Log lines: ready (path), sentences (at the end: pairs sent), error.
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "StandIn.h"

namespace {

std::string WithChecksum(const std::string& body) {
  unsigned sum = 0;
  for (char c : body) sum ^= static_cast<unsigned char>(c);
  char tail[8];
  std::snprintf(tail, sizeof tail, "*%02X\r\n", sum & 0xFFu);
  return "$" + body + tail;
}

// The two sentences of pair n.
std::string Sentences(long long n, int periodMs) {
  const double seconds = static_cast<double>(n) * periodMs / 1000.0;
  // 20 m/s north-east: about 0.0076 minutes of latitude a second.
  const double lat = 7.038 + seconds * 0.0076, lon = 31.0 + seconds * 0.0114;
  const int s = static_cast<int>(seconds);
  char time[16];
  std::snprintf(time, sizeof time, "12%02d%02d", (35 + s / 60) % 60, s % 60);
  char gga[160], rmc[160];
  std::snprintf(gga, sizeof gga, "GPGGA,%s,48%06.3f,N,011%06.3f,E,1,08,0.9,545.4,M,46.9,M,,", time,
                lat, lon);
  std::snprintf(rmc, sizeof rmc, "GPRMC,%s,A,48%06.3f,N,011%06.3f,E,038.9,045.0,270326,003.1,W",
                time, lat, lon);
  return WithChecksum(gga) + WithChecksum(rmc);
}

}  // namespace

int main(int argc, char** argv) {
  qzsim::StandInProgram program({"GpsSim", "", "", nullptr});
  std::string link;
  long long period = 200, silentAfter = -1;
  auto options = [&](const std::string& opt, const std::function<bool(std::string&)>& next,
                     bool& known, std::string& reason) {
    std::string value;
    if (opt == "--link") return (next(link) && !link.empty()) || (reason = "needs a path", false);
    long long* target = opt == "--period"         ? &period
                        : opt == "--silent-after" ? &silentAfter
                                                  : nullptr;
    if (!target) {
      known = false;
      return false;
    }
    if (!next(value) || !qzsim::ParseInt(value, *target) || *target < (target == &period ? 1 : 0)) {
      reason = "needs a count";
      return false;
    }
    return true;
  };
  const std::string usage =
      "a GPS receiver on a pseudo-terminal (QZ_COM<n> names it for the recorder)\n"
      "  --link PATH       a symbolic link to the pseudo-terminal\n"
      "  --period MS       time between the GGA and RMC pairs (200)\n"
      "  --silent-after N  no sentence after N pairs\n";
  if (int rc = program.Init(argc, argv, options, usage); rc >= 0) return rc;

  qzsim::DeviceTerminal line;
  if (!qzsim::OpenDeviceTerminal(program, link, line)) return 1;
  const int master = line.master;
  program.Log(qzsim::LogRecord("ready").Text("path", line.path).Num("period", period));
  long long sent = 0;
  while (!program.Ending()) {
    pollfd fds[1] = {{program.SignalFd(), POLLIN, 0}};
    if (::poll(fds, 1, static_cast<int>(period)) > 0 && (fds[0].revents & POLLIN))
      program.TakeSignal();
    // What the port does not read is dropped: a receiver does not wait for its listener.
    char junk[512];
    while (::read(master, junk, sizeof junk) > 0) {}
    if (silentAfter >= 0 && sent >= silentAfter) continue;
    const std::string text = Sentences(sent++, static_cast<int>(period));
    if (::write(master, text.data(), text.size()) < 0 && errno != EAGAIN) break;
  }
  program.Log(qzsim::LogRecord("sentences").Num("pairs", sent));
  if (!link.empty()) ::unlink(link.c_str());
  return program.Finish();
}
