// The whole display program drawing: Skorva as a real window on an X server (Xvfb),
// 1,600 x 1,000 pixels, four data windows of one kind side by side, while the link feeder
// writes; printed is Skorva's CPU time over the wall time (its share of one core), beside
// the feeder's own share measured in the same run.
//
//   64 channels at 10 kHz, 16 per window (4 rows of 4 channels), 1 min across (the first
//   range of a new line recorder), and the same at 10 s across, scrolling every second;
//   2,048 channels at 1 kHz, 128 shown per window (8 rows of 16 channels; a line
//   recorder measures the first 512 entries of the list whatever it shows).
//
//   display_xvfb_bench [--seconds S] [--warmup S] [--case 64|64-10s|2048] [--view V]
//                      [--keep]
//
// Each case runs for every data window kind in turn (line recorder, data logger, min/max,
// level monitor, scope, FFT; --view picks one by its view type); the 10 s range is the
// line recorder's alone.
//
// After the warm-up (30 s: the link's rings written once round) three measurements of S
// seconds (10) each; printed are the lowest and the median.
//
// The program runs itself again under xvfb-run (a screen of 1,920 x 1,200 x 24 bits);
// without xvfb-run it says so and ends. --keep leaves the layouts and Skorva's log in the
// temporary folder it names.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "Clock.h"
#include "Launcher.h"
#include "LinkFeeder.h"
#include "MessageBus.h"
#include "Paths.h"
#include "ProcessCpu.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Case {
  const char* name;
  int channels;   // published
  int rate;       // per channel, Hz
  int rows;       // per window
  int perRow;     // channels per row
  int range;      // seconds across a window (its first range)
  double target;  // largest share of one core, 0: none
};

const Case kCases[] = {
    {"64", 64, 10000, 4, 4, 60, 0.03},
    // The rows scroll every second (a tenth of 10 s), so scrolling weighs in.
    {"64-10s", 64, 10000, 4, 4, 10, 0.0},
    {"2048", 2048, 1000, 8, 16, 60, 0.0},
};

constexpr int kWindows = 4;
constexpr int kWidth = 1600, kHeight = 1000;

// A line recorder window's block after its "View:" and "WindowPlc:" lines: its rows
// of channels (by measuring-point number) from list entry first on.
void LineRecorderBlock(std::ostringstream& s, const Case& c, int window, int first) {
  s << "DiagLeftXpos:130\nTopDown:0\nSignalWidth:1\nTitle:Bench " << window + 1 << "\n";
  s << "XRange:0," << c.range << "\nXRange:1,10\nXRange:2,1\n";
  s << "XRangeUnit:0,0\nXRangeUnit:1,1\nXRangeUnit:2,2\n";
  s << "XDiv:0,6\nXDiv:1,10\nXDiv:2,6\nXScrollRange:10%\n";
  int channel = first;
  for (int r = 0; r < c.rows; ++r) {
    s << "Diagramm:" << r << "\n";
    for (int k = 0; k < c.perRow; ++k, ++channel) {
      s << "DiagrammKanal:" << k << "\nYRange:-10,10\nKanalnr:" << channel
        << "\nMnr:" << channel + 1 << "\nPChan:" << channel << "\nBit:0\nEnd:\n";
    }
    s << "End:\n";
  }
}

// The rows of a table window (data logger, min/max, level monitor): one per channel.
void TableRows(std::ostringstream& s, const Case& c, int first, const char* more) {
  for (int k = 0; k < c.rows * c.perRow; ++k)
    s << "LogKanal:\nkanalnr:" << first + k << "\nMnr:" << first + k + 1
      << "\nPChan:0\nWidth:10\nPrecision:3\n"
      << more << "End:\n";
}

void LoggerBlock(std::ostringstream& s, const Case& c, int window, int first) {
  s << "Title:Logger " << window + 1 << "\nPrinterName:\nMargins:2000,2000,2000,2000\n"
    << "Orientation:1,0,0,0\nGrid:1,0,0,0\n";
  TableRows(s, c, first, "");
}

void MinMaxBlock(std::ostringstream& s, const Case& c, int window, int first) {
  s << "Title:Extreme " << window + 1 << "\nIst:1\nMin:1\nMax:1\nMean:1\nRMS:1\nMode:2\n"
    << "TotZeit:0.0\nXPositions:0,110,180,250,320,390,460\n";
  TableRows(s, c, first, "");
}

void LevelBlock(std::ostringstream& s, const Case& c, int window, int first) {
  s << "Title:Pegel " << window + 1 << "\nTotZeit:0.5\nXPositions:0,90,170,240,400,470\n";
  TableRows(s, c, first, "LowerLimit:-10\nUpperLimit:10\nLowerWarnLimit:-8\nUpperWarnLimit:8\n");
}

// A scope shows one channel: the window's first.
void ScopeBlock(std::ostringstream& s, const Case&, int window, int first) {
  s << "Title:Oszi " << window + 1 << "\nXTimeIdx:3\nKanalnr:" << first
    << "\nTriggerpos:20%\nTriggerSlope:+\nTriggerLevel:0.0\nTriggermode:0\nAutoY:1\n";
}

// An FFT window: a trace per channel, N = 1,024.
void FftBlock(std::ostringstream& s, const Case& c, int window, int first) {
  s << "DiagLeftXpos:100\nFFTCalc:0\nFFTPoints:1024\nFFTWindow:2\nMonitor:1\nSignalWidth:1\n"
    << "Title:Spektrum " << window + 1 << "\n";
  for (int k = 0; k < c.rows * c.perRow; ++k)
    s << "Diagramm:" << first + k << "\nDiagrammPos:0,0,10,10\nDiagrammKanal:0\nYRange:0,5\n"
      << "Kanalnr:" << first + k << "\nMnr:" << first + k + 1 << "\nPChan:0\nBit:0\nEnd:\nEnd:\n";
}

// The data window kinds measured: the view type and its block. Each kind the display
// adds gets its line here and is measured in every case (the line recorder's range only
// matters to it).
struct Kind {
  int view;
  const char* name;
  void (*block)(std::ostringstream&, const Case&, int window, int first);
};
const Kind kKinds[] = {{0, "line recorder", LineRecorderBlock},
                       {2, "data logger", LoggerBlock},
                       {3, "min/max", MinMaxBlock},
                       {4, "level monitor", LevelBlock},
                       {5, "scope", ScopeBlock},
                       {6, "FFT", FftBlock}};

// The layout: the main frame at 1,600 x 1,000, the four windows in a 2 x 2 grid of its
// client area, each showing its own rows x channels entries.
std::string Layout(const Kind& kind, const Case& c) {
  std::ostringstream s;
  s << "WindowPlc:0 0 " << kWidth << " " << kHeight << " 0 0\n";
  s << "ShowKanalTabelle:0\nSecuritie:1\n";
  const int w = kWidth / 2 - 8, h = (kHeight - 120) / 2;
  for (int v = 0; v < kWindows; ++v) {
    const int x = (v % 2) * w, y = (v / 2) * h;
    s << "View:" << kind.view << "\n";
    s << "WindowPlc:" << x << " " << y << " " << x + w << " " << y + h << " 0 0\n";
    kind.block(s, c, v, v * c.rows * c.perRow);
    s << "End:\n";
  }
  return s.str();
}

std::string ShellWord(const std::string& s) {
  std::string out = "'";
  for (char ch : s) out += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
  return out + "'";
}

bool WriteText(const std::string& path, const std::string& text) {
  std::ofstream f(path, std::ios::binary);
  for (char ch : text) {
    if (ch == '\n') f << '\r';
    f << ch;
  }
  return static_cast<bool>(f);
}

// A line recorder tells "zu viele Kanäle" in a message box each time its reducers are set
// up for more than 512 entries; this answers such boxes (small windows with the program's
// name as title) with Enter, for up to the given time.
void AnswerMessageBoxes(int ms) {
  const auto end = Clock::now() + std::chrono::milliseconds(ms);
  while (Clock::now() < end) {
    FILE* list = ::popen("xdotool search --onlyvisible --name '^Skorva$' 2>/dev/null", "r");
    if (!list) return;
    char line[64];
    while (std::fgets(line, sizeof line, list)) {
      const std::string id = std::to_string(std::atol(line));
      FILE* geo =
          ::popen(("xdotool getwindowgeometry --shell " + id + " 2>/dev/null").c_str(), "r");
      int width = 1 << 30;
      while (geo && std::fgets(line, sizeof line, geo))
        if (!std::strncmp(line, "WIDTH=", 6)) width = std::atoi(line + 6);
      if (geo) ::pclose(geo);
      if (width < 600)
        std::system(("xdotool windowfocus --sync " + id + " key Return >/dev/null 2>&1").c_str());
    }
    ::pclose(list);
    fw::Sleep(100);
  }
}

int RunCase(const Kind& kind, const Case& c, int seconds, int warmup, const std::string& dir,
            bool keep) {
  const std::string layout = dir + "/bench" + c.name + ".skv";
  if (!WriteText(layout, Layout(kind, c))) {
    std::fprintf(stderr, "display_xvfb_bench: cannot write %s\n", layout.c_str());
    return 1;
  }
  std::vector<std::string> args = {"--rate", std::to_string(c.rate), "--stdin"};
  for (int i = 0; i < c.channels; ++i) {
    args.push_back("--channel");
    args.push_back("mnr=" + std::to_string(i + 1) + ",pchan=" + std::to_string(i) +
                   ",wave=sine,amp=8,freq=" + std::to_string(1 + i % 7));
  }
  qztest::FeederProcess feeder;
  std::string reason;
  if (!feeder.Start(args, &reason) || feeder.WaitForLine("ready").empty()) {
    std::fprintf(stderr, "display_xvfb_bench: no feeder: %s\n", reason.c_str());
    return 1;
  }
  feeder.Send("publish");
  feeder.WaitForLine("ok publish");
  const bool tooMany = c.channels > 512;
  // Skorva's own lines (what each window received, at its end) go into a log of the run.
  const std::string log = dir + "/skorva" + c.name + ".log";
  std::fflush(stderr);
  const int savedErr = ::dup(2);
  const int logFd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (logFd >= 0) ::dup2(logFd, 2);
  const int pid = fw::StartProgram(fw::JoinPath(fw::ProgramFolder(), "Skorva"), {}, &reason);
  ::dup2(savedErr, 2);
  ::close(savedErr);
  if (logFd >= 0) ::close(logFd);
  if (pid < 0 || !fw::WaitForWindow("SkorvaWnd", "", 30000)) {
    std::fprintf(stderr, "display_xvfb_bench: Skorva did not start: %s\n", reason.c_str());
    return 1;
  }
  // Code 9 opens the layout beside the configuration it names.
  if (tooMany) AnswerMessageBoxes(2000);
  feeder.Send("broadcast 9 0 " + dir + "/bench" + c.name + ".tvr");
  feeder.WaitForLine("ok broadcast");
  if (tooMany) AnswerMessageBoxes(4000);
  feeder.Send("start");
  feeder.WaitForLine("ok start");
  // Running before the measurement: the windows shown, and the link's rings written once
  // round (the first pass faults every page of them into the display's mapping, a cost
  // that ends with it).
  feeder.Send("run " + std::to_string(warmup));
  feeder.WaitForLine("ok run", (warmup + 60) * 1000);
  // Three measurements in a row; the machine is shared, so the lowest and the median.
  std::vector<double> shares, feeds;
  for (int m = 0; m < 3; ++m) {
    const double s0 = CpuSeconds(pid), f0 = CpuSeconds(feeder.Pid());
    const auto t0 = Clock::now();
    feeder.Send("run " + std::to_string(seconds));
    feeder.WaitForLine("ok run", (seconds + 60) * 1000);
    const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
    shares.push_back((CpuSeconds(pid) - s0) / wall);
    feeds.push_back((CpuSeconds(feeder.Pid()) - f0) / wall);
  }
  std::sort(shares.begin(), shares.end());
  std::sort(feeds.begin(), feeds.end());
  std::printf(
      "%d channels at %d Hz, %d %s windows%s (%d rows of %d channels) in %d x %d: "
      "Skorva %.2f %% of one core (median %.2f %%)",
      c.channels, c.rate, kWindows, kind.name,
      kind.view == 0 ? (" of " + std::to_string(c.range) + " s").c_str() : "", c.rows, c.perRow,
      kWidth, kHeight, 100.0 * shares[0], 100.0 * shares[1]);
  if (c.target > 0) std::printf(", target at most %.0f %%", 100.0 * c.target);
  std::printf("; the feeder writing %.2f %%\n", 100.0 * feeds[1]);
  std::fflush(stdout);
  if (keep) {
    const std::string shot = dir + "/screen" + c.name + ".png";
    std::system(("import -window root " + ShellWord(shot) + " 2>/dev/null").c_str());
  }
  feeder.Send("broadcast 14");
  fw::WaitForProgram(pid, 20000);
  feeder.Send("quit");
  feeder.Wait();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  int seconds = 10, warmup = 30;
  std::string only;
  int view = -1;
  bool child = false, keep = false;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--seconds") && i + 1 < argc)
      seconds = std::max(1, std::atoi(argv[++i]));
    else if (!std::strcmp(argv[i], "--warmup") && i + 1 < argc)
      warmup = std::max(1, std::atoi(argv[++i]));
    else if (!std::strcmp(argv[i], "--case") && i + 1 < argc)
      only = argv[++i];
    else if (!std::strcmp(argv[i], "--view") && i + 1 < argc)
      view = std::atoi(argv[++i]);
    else if (!std::strcmp(argv[i], "--child"))
      child = true;
    else if (!std::strcmp(argv[i], "--keep"))
      keep = true;
  }
  if (!child) {
    if (std::system("command -v xvfb-run >/dev/null 2>&1") != 0) {
      std::fprintf(stderr, "display_xvfb_bench: xvfb-run is not installed\n");
      return 1;
    }
    std::string cmd = "xvfb-run -a -s " + ShellWord("-screen 0 1920x1200x24") +
                      " env QT_QPA_PLATFORM=xcb " + ShellWord(fw::ProgramPath()) +
                      " --child --seconds " + std::to_string(seconds) + " --warmup " +
                      std::to_string(warmup);
    if (!only.empty()) cmd += " --case " + ShellWord(only);
    if (view >= 0) cmd += " --view " + std::to_string(view);
    if (keep) cmd += " --keep";
    const int status = std::system(cmd.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
  }
  // A world of its own: no settings of the user touched, no other program met on the bus.
  char dir[] = "/tmp/display_xvfb_bench.XXXXXX";
  if (!::mkdtemp(dir)) return 1;
  ::setenv("XDG_CONFIG_HOME", dir, 1);
  ::setenv("XDG_RUNTIME_DIR", dir, 1);
  ::setenv("QZ_INSTANCE", ("display_xvfb_bench_" + std::to_string(::getpid())).c_str(), 1);
  int rc = 0;
  for (const Kind& kind : kKinds)
    for (const Case& c : kCases)
      if ((only.empty() || only == c.name) && (view < 0 || view == kind.view) &&
          (kind.view == 0 || c.range == kCases[0].range))
        rc |= RunCase(kind, c, seconds, warmup, dir, keep);
  if (keep)
    std::printf("layouts and settings kept in %s\n", dir);
  else
    std::system(("rm -rf " + ShellWord(dir)).c_str());
  return rc;
}
