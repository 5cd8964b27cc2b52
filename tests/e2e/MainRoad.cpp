#include "MainRoad.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <cmath>
#include <regex>

#include <gtest/gtest.h>

#include "ChildProcess.h"
#include "Clock.h"
#include "CodePage.h"
#include "DataFile.h"
#include "Launcher.h"
#include "MessageBus.h"
#include "Paths.h"
#include "Profile.h"
#include "TestWorld.h"

namespace mainroad {

std::map<std::string, Received> ReceivedByMnr(const std::string& log) {
  static const std::regex line(
      R"re(line recorder "[^"]*" channel (\d+) \(Mnr "([^"]*)"\) received (\d+) values from (\S+) to (\S+))re");
  std::map<std::string, Received> out;
  for (std::sregex_iterator it(log.begin(), log.end(), line), end; it != end; ++it) {
    Received r;
    r.listIndex = std::stoi((*it)[1]);
    r.count = std::stoll((*it)[3]);
    r.lo = std::strtod((*it)[4].str().c_str(), nullptr);
    r.hi = std::strtod((*it)[5].str().c_str(), nullptr);
    out[(*it)[2]] = r;
  }
  return out;
}

std::vector<double> FileSamples(CDataFile& file, int channel) {
  std::vector<double> all, buffer(8192);
  file.SeekSample(0, channel);
  for (int n;
       (n = file.ReadSamplesDouble(buffer.data(), channel, static_cast<int>(buffer.size()))) > 0;)
    all.insert(all.end(), buffer.begin(), buffer.begin() + n);
  return all;
}

std::vector<float> ReceivedValues(const std::string& dir, const std::string& title, int k) {
  const std::string bytes =
      qztest::ReadFile(dir + "/received-" + title + "-" + std::to_string(k) + ".f32");
  std::vector<float> v(bytes.size() / sizeof(float));
  if (!v.empty()) std::memcpy(v.data(), bytes.data(), v.size() * sizeof(float));
  return v;
}

void ExpectReceivedAsStored(const Road& road, const std::string& dataFile, const std::string& title,
                            int channels, long long frames) {
  // The data file, read back by the system's reader.
  CDataFile file;
  ASSERT_TRUE(file.Open(fw::Utf8ToCp1252(road.dir + "/" + dataFile), 0)) << file.GetLastError();
  ASSERT_EQ(file.GetChannelCount(), channels);
  const std::map<std::string, Received> shown = ReceivedByMnr(road.log);
  ASSERT_EQ(shown.size(), static_cast<std::size_t>(channels)) << road.log;
  for (int c = 0; c < file.GetChannelCount(); ++c) {
    const std::string mnr = file.GetChannelMnr(c);
    SCOPED_TRACE(mnr);
    EXPECT_EQ(file.GetFrameCount(c), frames);
    const std::vector<double> stored = FileSamples(file, c);
    EXPECT_EQ(static_cast<long long>(stored.size()), file.GetFrameCount(c));
    auto it = shown.find(mnr);
    ASSERT_NE(it, shown.end()) << road.log;
    EXPECT_EQ(it->second.count, file.GetFrameCount(c));
    // Sample by sample: the display's values are the link's floats of the stored values.
    const std::vector<float> got = ReceivedValues(road.dir, title, it->second.listIndex);
    ASSERT_EQ(got.size(), stored.size());
    std::size_t differ = 0, first = got.size();
    for (std::size_t i = 0; i < got.size(); ++i)
      if (std::abs(got[i] - stored[i]) > 1e-5 * std::max(1.0, std::abs(stored[i]))) {
        if (differ++ == 0) first = i;
      }
    EXPECT_EQ(differ, 0u) << "first at sample " << first << ": shown "
                          << (first < got.size() ? got[first] : 0) << ", stored "
                          << (first < got.size() ? stored[first] : 0);
  }
}

int NonGreyPixels(const QImage& img, int left, int top, int right, int bottom) {
  int n = 0;
  for (int y = std::max(0, top); y < std::min(bottom, img.height()); ++y)
    for (int x = std::max(0, left); x < std::min(right, img.width()); ++x) {
      const QRgb p = img.pixel(x, y);
      if (qRed(p) != qGreen(p) || qGreen(p) != qBlue(p)) ++n;
    }
  return n;
}

namespace {

std::map<std::string, PictureCheck>& PictureChecks() {
  static std::map<std::string, PictureCheck> checks;
  return checks;
}

}  // namespace

bool RegisterPictureCheck(const std::string& name, PictureCheck check) {
  return PictureChecks().emplace(name, check).second;
}

Road RunRoad(const std::string& hint, const std::string& layout, const std::string& picture,
             const Scene& scene, const Family& family) {
  Road road;
  const std::string bin = fw::ProgramFolder();
  road.dir = qztest::MakeTempDir(hint);
  {
    fw::Profile p("Tolvar");
    p.WriteInt("HardWare", "Card", family.card);
    EXPECT_TRUE(p.Save());
  }
  std::string cfg = qztest::ReadFile(bin + "/" + family.config);
  EXPECT_FALSE(cfg.empty());
  // Replaces the value of a key line, whatever the line ends are.
  auto set = [&cfg](const std::string& key, const std::string& value) {
    const std::size_t at = cfg.find("\n" + key);
    if (at == std::string::npos) return false;
    const std::size_t begin = at + 1 + key.size();
    cfg.replace(begin, cfg.find_first_of("\r\n", begin) - begin, value);
    return true;
  };
  EXPECT_TRUE(set("Messdauer:", family.seconds));
  EXPECT_TRUE(set("MessPath:", road.dir + "/"));
  EXPECT_TRUE(qztest::WriteFile(road.dir + "/Road.tvr", cfg));
  EXPECT_TRUE(qztest::WriteFile(road.dir + "/Road.skv", layout));

  ::mkdir(QZ_SCREENS_DIR, 0755);
  road.png = std::string(QZ_SCREENS_DIR) + "/" + picture;
  const std::string logPath = road.dir + "/scene.log";
  ::unlink(road.png.c_str());
  // The display writes every value its line recorder takes into the test's folder.
  ::setenv("QZ_RECEIVED_DIR", road.dir.c_str(), 1);
  for (const auto& [name, value] : family.environment) {
    const std::string v = value.rfind('@', 0) == 0 ? fw::JoinPath(bin, value.substr(1)) : value;
    ::setenv(name.c_str(), v.c_str(), 1);
  }
  std::vector<std::string> sceneArgs = {road.dir + "/Road.tvr", road.png,
                                        road.dir + "/" + family.dataFile};
  if (scene.windowManager) sceneArgs.push_back("wm");
  if (scene.whenTracesShow) sceneArgs.push_back("traces");
  if (!scene.pictureWhen.empty()) sceneArgs.push_back("picture=" + scene.pictureWhen);
  road.rc = qztest::RunChildUnderXvfb("scene", sceneArgs, "1600x900x24", logPath);
  ::unsetenv("QZ_RECEIVED_DIR");
  for (const auto& entry : family.environment) ::unsetenv(entry.first.c_str());
  road.log = qztest::ReadFile(logPath);
  road.ran = !QImage(QString::fromStdString(road.png)).isNull() ||
             road.log.find("scene:") != std::string::npos;
  return road;
}

}  // namespace mainroad

namespace {

bool Has(const std::vector<std::string>& args, const char* word) {
  for (std::size_t i = 3; i < args.size(); ++i)
    if (args[i] == word) return true;
  return false;
}

// The value of an argument "key=value" after the first three, or empty.
std::string ValueOf(const std::vector<std::string>& args, const std::string& key) {
  for (std::size_t i = 3; i < args.size(); ++i)
    if (args[i].rfind(key + "=", 0) == 0) return args[i].substr(key.size() + 1);
  return {};
}

// Whether a program's standard output holds text (a short call such as xprop).
bool OutputHolds(const std::string& command, const char* text) {
  FILE* out = ::popen((command + " 2>/dev/null").c_str(), "r");
  if (!out) return false;
  std::string said;
  char buffer[256];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, out)) > 0;) said.append(buffer, n);
  ::pclose(out);
  return said.find(text) != std::string::npos;
}

}  // namespace

// args: the configuration, the picture, the data file it writes, then "wm" for a window
// manager (openbox), "traces" for a picture once the display shows traces and
// "picture=NAME" for one once the check NAME holds.
QZ_CHILD_ROLE(scene) {
  if (args.size() < 3) return 2;
  int argc = 1;
  char name[] = "e2e_main_road";
  char* argv[] = {name, nullptr};
  QGuiApplication qt(argc, argv);
  const std::string bin = fw::ProgramFolder();
  mainroad::PictureCheck ready = nullptr;
  if (Has(args, "traces"))
    ready = [](const QImage& img) {
      // The diagrams of the display's line recorder (its window at x = 640).
      return mainroad::NonGreyPixels(img, 800, 100, 1500, 600) >= 300;
    };
  if (const std::string check = ValueOf(args, "picture"); !check.empty()) {
    const auto it = mainroad::PictureChecks().find(check);
    if (it == mainroad::PictureChecks().end()) return 6;
    ready = it->second;
  }
  int wm = -1;
  if (Has(args, "wm")) {
    if (::access("/usr/bin/openbox", X_OK) != 0) return 77;
    wm = fw::StartProgram("/usr/bin/openbox", {});
    if (wm < 0) return 77;
    // It manages the screen once it has put its check window on the root.
    qztest::WaitUntil(
        [] {
          if (OutputHolds("xprop -root _NET_SUPPORTING_WM_CHECK", "window id")) return true;
          fw::Sleep(50);
          return false;
        },
        20000);
  }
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
  // Inside the measurement: both windows, the traces under way. A loaded machine may take
  // its time to start it: its data file tells.
  const std::string& data = args[2];
  for (int waited = 0; waited < 60000 && ::access(data.c_str(), F_OK) != 0; waited += 50)
    fw::Sleep(50);
  if (!ready) fw::Sleep(2500);
  // The window manager may place the recorder over the display, or the recorder comes to
  // the front after the display: the display comes to the front for its picture.
  const bool xdotool = ::access("/usr/bin/xdotool", X_OK) == 0;
  // With a check the scene pictures again until it holds: it waits for no activation.
  const auto raiseDisplay = [wm, ready] {
    std::vector<std::string> words = {"search", "--onlyvisible", "--name", "^Skorva"};
    if (wm < 0)
      words.push_back("windowraise");
    else if (ready)
      words.push_back("windowactivate");
    else
      words.insert(words.end(), {"windowactivate", "--sync"});
    const int raise = fw::StartProgram("/usr/bin/xdotool", words);
    if (raise >= 0 && fw::WaitForProgram(raise, 5000) < 0) qztest::KillChild(raise);
  };
  if (wm >= 0 && xdotool) {
    raiseDisplay();
    if (!ready) fw::Sleep(300);
  }
  QScreen* screen = QGuiApplication::primaryScreen();
  QPixmap shot;
  const std::uint32_t began = fw::GetTickCount();
  if (screen && ready) {
    // Pictures until the screen shows what the test looks for.
    bool shown = false;
    for (int tries = 1; !shown && fw::GetTickCount() - began < 30000; ++tries) {
      // Once the recorder has ended, the last picture taken while it measured stays.
      if (!shot.isNull() && !fw::FindWindow("TolvarWnd")) break;
      shot = screen->grabWindow(0);
      shown = ready(shot.toImage());
      if (shown) break;
      if (xdotool && tries % 5 == 0) raiseDisplay();
      fw::Sleep(100);
    }
    std::printf("scene: picture %s after %lld ms\n", shown ? "ready" : "not ready",
                static_cast<long long>(fw::GetTickCount() - began));
  } else if (screen) {
    shot = screen->grabWindow(0);
  }
  const bool saved = !shot.isNull() && shot.save(QString::fromStdString(args[1]));
  const int recorderCode = fw::WaitForProgram(recorder, 60000);
  // The recorder's exit (code 14) ends the display.
  const int displayCode = fw::WaitForProgram(display, 20000);
  if (recorderCode < 0) qztest::KillChild(recorder);
  if (displayCode < 0) qztest::KillChild(display);
  if (wm >= 0) qztest::KillChild(wm);
  std::printf("scene: recorder %d, display %d, picture %d\n", recorderCode, displayCode,
              saved ? 1 : 0);
  return saved && recorderCode == 0 && displayCode == 0 ? 0 : 5;
}
