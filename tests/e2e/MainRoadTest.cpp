// The main road end to end: Skorva and Tolvar as real programs on an X server. The recorder
// opens a copy of the demonstration configuration (5 s), which makes the display open the
// layout beside it (a line recorder on all eight channels); the recorder measures, stores
// and ends by itself, and the display ends with it. Then what the display's line recorder
// received (its exit lines) is compared with what the data file holds, channel by channel.
//
// The test runs itself again under xvfb-run as the child "scene", which starts both
// programs and pictures the screen while the measurement runs.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "Clock.h"
#include "CodePage.h"
#include "DataFile.h"
#include "Launcher.h"
#include "MessageBus.h"
#include "Paths.h"
#include "Profile.h"
#include "TestWorld.h"

namespace {

// What one channel of the display's line recorder received.
struct Received {
  long long count = 0;
  double lo = 0, hi = 0;
};

// The display's exit lines: display: line recorder "Demo" channel 0 (Mnr "1.01") received
// 10000 values from -5 to 5
std::map<std::string, Received> ReceivedByMnr(const std::string& log) {
  static const std::regex line(
      R"re(line recorder "[^"]*" channel \d+ \(Mnr "([^"]*)"\) received (\d+) values from (\S+) to (\S+))re");
  std::map<std::string, Received> out;
  for (std::sregex_iterator it(log.begin(), log.end(), line), end; it != end; ++it) {
    Received r;
    r.count = std::stoll((*it)[2]);
    r.lo = std::strtod((*it)[3].str().c_str(), nullptr);
    r.hi = std::strtod((*it)[4].str().c_str(), nullptr);
    out[(*it)[1]] = r;
  }
  return out;
}

}  // namespace

// args: the configuration, the picture.
QZ_CHILD_ROLE(scene) {
  if (args.size() < 2) return 2;
  int argc = 1;
  char name[] = "e2e_main_road";
  char* argv[] = {name, nullptr};
  QGuiApplication qt(argc, argv);
  const std::string bin = fw::ProgramFolder();
  const int display = fw::StartProgram(fw::JoinPath(bin, "Skorva"), {});
  if (display < 0 || !fw::WaitForWindow("SkorvaWnd", "", 30000)) {
    qztest::KillChild(display);
    return 3;
  }
  const int recorder =
      fw::StartProgram(fw::JoinPath(bin, "Tolvar"), {args[0], "-start=2", "-exit=1"});
  if (recorder < 0 || !fw::WaitForWindow("TolvarWnd", "", 30000)) {
    qztest::KillChild(recorder);
    qztest::KillChild(display);
    return 4;
  }
  // Well inside the 5 s of the measurement: both windows, the traces under way.
  fw::Sleep(3500);
  QScreen* screen = QGuiApplication::primaryScreen();
  const bool saved = screen && screen->grabWindow(0).save(QString::fromStdString(args[1]));
  const int recorderCode = fw::WaitForProgram(recorder, 60000);
  // The recorder's exit (code 14) ends the display.
  const int displayCode = fw::WaitForProgram(display, 20000);
  if (recorderCode < 0) qztest::KillChild(recorder);
  if (displayCode < 0) qztest::KillChild(display);
  std::printf("scene: recorder %d, display %d, picture %d\n", recorderCode, displayCode,
              saved ? 1 : 0);
  return saved && recorderCode == 0 && displayCode == 0 ? 0 : 5;
}

TEST(MainRoad, TheDisplayReceivesWhatTheRecorderStores) {
  if (!qztest::HaveXvfbRun()) GTEST_SKIP() << "xvfb-run is not installed";
  const std::string bin = fw::ProgramFolder();
  const std::string dir = qztest::MakeTempDir("road");
  {
    fw::Profile p("Tolvar");
    p.WriteInt("HardWare", "Card", 6);
    ASSERT_TRUE(p.Save());
  }
  // The demonstration configuration, 5 s into this test's folder, and its layout beside it.
  std::string cfg = qztest::ReadFile(bin + "/Demo.tvr");
  ASSERT_FALSE(cfg.empty());
  // Replaces the value of a key line, whatever the line ends are.
  auto set = [&cfg](const std::string& key, const std::string& value) {
    const std::size_t at = cfg.find("\n" + key);
    if (at == std::string::npos) return false;
    const std::size_t begin = at + 1 + key.size();
    cfg.replace(begin, cfg.find_first_of("\r\n", begin) - begin, value);
    return true;
  };
  ASSERT_TRUE(set("Messdauer:", "5"));
  ASSERT_TRUE(set("MessPath:", dir + "/"));
  ASSERT_TRUE(qztest::WriteFile(dir + "/Road.tvr", cfg));
  ASSERT_TRUE(qztest::WriteFile(dir + "/Road.skv", qztest::ReadFile(bin + "/Demo.skv")));

  ::mkdir(QZ_SCREENS_DIR, 0755);
  const std::string png = std::string(QZ_SCREENS_DIR) + "/main-road.png";
  const std::string log = dir + "/scene.log";
  ::unlink(png.c_str());
  const int rc = qztest::RunChildUnderXvfb("scene", {dir + "/Road.tvr", png}, "1600x900x24", log);
  const std::string said = qztest::ReadFile(log);
  QImage img(QString::fromStdString(png));
  if (img.isNull() && said.find("scene:") == std::string::npos)
    GTEST_SKIP() << "no X server could be started (exit " << rc << "): " << said;
  ASSERT_EQ(rc, 0) << said;

  // The data file, read back by the system's reader.
  CDataFile file;
  ASSERT_TRUE(file.Open(fw::Utf8ToCp1252(dir + "/demo.kdt"), 0)) << file.GetLastError();
  ASSERT_EQ(file.GetChannelCount(), 8);
  const std::map<std::string, Received> shown = ReceivedByMnr(said);
  ASSERT_EQ(shown.size(), 8u) << said;
  std::vector<double> buffer(8192);
  for (int c = 0; c < file.GetChannelCount(); ++c) {
    const std::string mnr = file.GetChannelMnr(c);
    SCOPED_TRACE(mnr);
    const std::int64_t frames = file.GetFrameCount(c);
    EXPECT_EQ(frames, 5000) << "5 s at 1 ms";
    double lo = std::numeric_limits<double>::infinity(), hi = -lo;
    std::int64_t read = 0;
    file.SeekSample(0, c);
    for (int n; (n = file.ReadSamplesDouble(buffer.data(), c, static_cast<int>(buffer.size()))) > 0;
         read += n) {
      const auto [mn, mx] = std::minmax_element(buffer.begin(), buffer.begin() + n);
      lo = std::min(lo, *mn);
      hi = std::max(hi, *mx);
    }
    EXPECT_EQ(read, frames);
    auto it = shown.find(mnr);
    ASSERT_NE(it, shown.end()) << said;
    // Every stored sample reached the display, with the same values (the display's are
    // floats, printed with six digits).
    EXPECT_EQ(it->second.count, frames);
    EXPECT_NEAR(it->second.lo, lo, 1e-3 * std::max(1.0, std::abs(lo)));
    EXPECT_NEAR(it->second.hi, hi, 1e-3 * std::max(1.0, std::abs(hi)));
  }

  // The picture: the display's window (right of x = 640) shows traces, i.e. many colours
  // besides the window's greys and the white diagram background.
  ASSERT_FALSE(img.isNull());
  std::set<QRgb> colours;
  for (int y = 0; y < img.height(); y += 2)
    for (int x = 660; x < img.width(); x += 2) {
      const QRgb p = img.pixel(x, y) & 0xFFFFFF;
      if (qRed(p) != qGreen(p) || qGreen(p) != qBlue(p)) colours.insert(p);
    }
  EXPECT_GE(colours.size(), 5u) << "no traces in the line recorder";
}
