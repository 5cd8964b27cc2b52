// Tolvar and Skorva on an X server with a window manager: the test runs itself again
// under xvfb-run as the child "desktop", which starts openbox, then each program four
// times (a first start and three restarts), measures the window's frame as the window
// manager placed it, ends the program and reads what it stored; it pictures each first
// start, runs Autostart Skorva with a configuration that has a layout, toggles Caps Lock
// and starts Skorva once more while the window manager is held up for seconds. The child
// writes what it saw as lines of a report, which the test checks.
// Label "xvfb": skipped where no X server or no openbox can be started.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "Clock.h"
#include "KeyLocks.h"
#include "Keys.h"
#include "Launcher.h"
#include "MessageBus.h"
#include "NotifyCode.h"
#include "Paths.h"
#include "Profile.h"
#include "TestWorld.h"

// Xlib last: its macros clash with Qt's names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

constexpr int kScreenW = 1024, kScreenH = 768;

struct FrameRect {
  int left = 0, top = 0, right = 0, bottom = 0;
  bool operator==(const FrameRect&) const = default;
};

std::string Text(const FrameRect& r) {
  return std::to_string(r.left) + " " + std::to_string(r.top) + " " + std::to_string(r.right) +
         " " + std::to_string(r.bottom);
}

// The client window of that class below w (the window manager's frame holds it).
Window FindClient(Display* dpy, Window w, const std::string& cls) {
  XClassHint hint;
  if (XGetClassHint(dpy, w, &hint)) {
    const bool match = hint.res_class && cls == hint.res_class;
    XFree(hint.res_name);
    XFree(hint.res_class);
    if (match) return w;
  }
  Window root, parent, *children = nullptr;
  unsigned n = 0;
  Window found = 0;
  if (XQueryTree(dpy, w, &root, &parent, &children, &n)) {
    for (unsigned i = 0; i < n && !found; ++i) found = FindClient(dpy, children[i], cls);
    if (children) XFree(children);
  }
  return found;
}

// The frame (the root's child that holds the program's mapped main window) and the
// client; false while there is none.
bool FindFrame(Display* dpy, const std::string& cls, FrameRect* frame, Window* client) {
  Window root = DefaultRootWindow(dpy), r, parent, *children = nullptr;
  unsigned n = 0;
  bool ok = false;
  if (!XQueryTree(dpy, root, &r, &parent, &children, &n)) return false;
  for (unsigned i = n; i-- > 0 && !ok;) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(dpy, children[i], &a) || a.map_state != IsViewable) continue;
    const Window c = FindClient(dpy, children[i], cls);
    if (!c || c == children[i]) continue;  // not managed (yet)
    XWindowAttributes ca;
    if (!XGetWindowAttributes(dpy, c, &ca) || ca.map_state != IsViewable || ca.width < 200)
      continue;
    frame->left = a.x;
    frame->top = a.y;
    frame->right = a.x + a.width + 2 * a.border_width;
    frame->bottom = a.y + a.height + 2 * a.border_width;
    *client = c;
    ok = true;
  }
  if (children) XFree(children);
  return ok;
}

std::string WindowTitle(Display* dpy, Window w) {
  Atom utf8 = XInternAtom(dpy, "UTF8_STRING", False),
       name = XInternAtom(dpy, "_NET_WM_NAME", False);
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  std::string out;
  if (XGetWindowProperty(dpy, w, name, 0, 1024, False, utf8, &type, &format, &count, &after,
                         &data) == Success &&
      data) {
    out.assign(reinterpret_cast<char*>(data), count);
    XFree(data);
  }
  return out;
}

// Waits until the program's frame is there and has stayed where it is for a while (the
// placement is finished once the window manager told the frame).
bool SettledFrame(Display* dpy, const std::string& cls, FrameRect* frame, Window* client) {
  FrameRect last;
  int same = 0;
  for (int i = 0; i < 300; ++i) {
    FrameRect now;
    Window c = 0;
    XSync(dpy, False);
    if (FindFrame(dpy, cls, &now, &c)) {
      same = (now == last) ? same + 1 : 0;
      last = now;
      if (same >= 8) {
        *frame = now;
        *client = c;
        return true;
      }
    }
    fw::Sleep(100);
  }
  return false;
}

bool ReadRechteck(const std::string& program, FrameRect* r) {
  fw::Profile p(program);
  const std::string text = p.GetString("Window size", "Rechteck");
  return std::sscanf(text.c_str(), "%d %d %d %d", &r->left, &r->top, &r->right, &r->bottom) == 4;
}

void Quit(fw::Hwnd wnd, int code) {
  fw::PostMessage(wnd, fw::RegisterWindowMessage(NOTIFY_MESSAGE_NAME),
                  static_cast<fw::WParam>(code), 0);
}

// Returns once every program's windows handled a message posted now, i.e. after what they
// posted themselves while they started (their placement among it).
void WaitUntilIdle() {
  static const std::uint32_t ping = fw::RegisterWindowMessage("QZ desktop test ping");
  fw::BroadcastMessageAndWait(ping, 0, 0, 30000);
}

int RunXdotool(const std::vector<std::string>& args) {
  const int pid = fw::StartProgram("/usr/bin/xdotool", args);
  return pid < 0 ? -1 : fw::WaitForProgram(pid, 10000);
}

}  // namespace

QZ_CHILD_ROLE(desktop) {
  if (args.size() < 2) return 2;
  const std::string report = args[0], screens = args[1], folder = fw::ProgramFolder();
  if (::access("/usr/bin/openbox", X_OK) != 0) return 77;
  int argc = 1;
  char name[] = "desktop_xvfb";
  char* argv[] = {name, nullptr};
  QGuiApplication qt(argc, argv);
  Display* dpy = XOpenDisplay(nullptr);
  if (!dpy) return 3;
  std::ofstream out(report);
  const int wm = fw::StartProgram("/usr/bin/openbox", {});
  if (wm < 0) return 77;
  // The window manager runs once it has claimed the screen.
  Atom check = XInternAtom(dpy, "_NET_SUPPORTING_WM_CHECK", False);
  bool managed = false;
  for (int i = 0; i < 100 && !managed; ++i) {
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    managed = XGetWindowProperty(dpy, DefaultRootWindow(dpy), check, 0, 1, False, XA_WINDOW, &type,
                                 &format, &count, &after, &data) == Success &&
              count == 1;
    if (data) XFree(data);
    if (!managed) fw::Sleep(100);
  }
  if (!managed) return 78;

  struct Program {
    std::string name, wndClass;
    int quitCode;
  } programs[] = {{"Tolvar", "TolvarWnd", NOTIFY_EXIT}, {"Skorva", "SkorvaWnd", NOTIFY_QUIT}};
  for (const Program& p : programs) {
    for (int run = 0; run < 4; ++run) {
      const int pid = fw::StartProgram(fw::JoinPath(folder, p.name), {});
      const fw::Hwnd wnd = pid < 0 ? 0 : fw::WaitForProgramWindow(pid, p.wndClass, 60000);
      FrameRect frame, stored;
      Window client = 0;
      if (wnd) WaitUntilIdle();
      const bool seen = wnd && SettledFrame(dpy, p.name, &frame, &client);
      if (seen && run == 0) {
        QScreen* screen = QGuiApplication::primaryScreen();
        if (screen)
          screen->grabWindow(0).save(
              QString::fromStdString(screens + "/desktop-" + p.name + ".png"));
      }
      if (wnd) Quit(wnd, p.quitCode);
      const int code = pid < 0 ? -1 : fw::WaitForProgram(pid, 30000);
      const bool read = ReadRechteck(p.name, &stored);
      out << p.name << " " << run << " seen " << seen << " exit " << code << " frame "
          << Text(frame) << " stored " << (read ? Text(stored) : std::string("none")) << "\n";
    }
  }

  // Autostart Skorva: the display is there when the configuration tells it its layout.
  {
    fw::Profile t("Tolvar");
    t.WriteInt("Einstellungen", "AutostartSkorva", 1);
    t.Save();
    const std::string config = args.size() > 2 ? args[2] : std::string();
    const int pid = fw::StartProgram(fw::JoinPath(folder, "Tolvar"), {config});
    const fw::Hwnd wnd = pid < 0 ? 0 : fw::WaitForProgramWindow(pid, "TolvarWnd", 60000);
    std::string title;
    for (int i = 0; i < 600 && wnd; ++i) {
      FrameRect frame;
      Window client = 0;
      XSync(dpy, False);
      if (FindFrame(dpy, "Skorva", &frame, &client)) title = WindowTitle(dpy, client);
      if (title.find("Demo.skv") != std::string::npos) break;
      fw::Sleep(100);
    }
    out << "autostart title " << title << "\n";
    if (wnd) Quit(wnd, NOTIFY_EXIT);
    fw::WaitForProgram(pid, 30000);
    for (int i = 0; i < 200 && fw::FindWindow("SkorvaWnd"); ++i) fw::Sleep(100);
  }

  // The key-lock state as the status bars show it.
  if (::access("/usr/bin/xdotool", X_OK) == 0) {
    const bool before = fw::IsKeyLockOn(fw::VK_CAPITAL);
    RunXdotool({"key", "Caps_Lock"});
    bool after = false;
    for (int i = 0; i < 200 && !after; ++i) {
      fw::Sleep(100);
      after = fw::IsKeyLockOn(fw::VK_CAPITAL);
    }
    RunXdotool({"key", "Caps_Lock"});
    out << "capslock reported " << fw::KeyLocksReported() << " before " << before << " after "
        << after << "\n";
  }

  // A window manager that frames the window seconds after it showed (a loaded machine): the
  // frame still comes where the program stored it.
  {
    FrameRect stored;
    const bool read = ReadRechteck("Skorva", &stored);
    ::kill(wm, SIGSTOP);
    const int pid = fw::StartProgram(fw::JoinPath(folder, "Skorva"), {});
    const fw::Hwnd wnd = pid < 0 ? 0 : fw::WaitForProgramWindow(pid, "SkorvaWnd", 60000);
    if (wnd) WaitUntilIdle();
    fw::Sleep(4000);
    ::kill(wm, SIGCONT);
    FrameRect frame;
    Window client = 0;
    const bool seen = wnd && SettledFrame(dpy, "Skorva", &frame, &client);
    if (wnd) Quit(wnd, NOTIFY_QUIT);
    const int code = pid < 0 ? -1 : fw::WaitForProgram(pid, 30000);
    out << "late seen " << seen << " exit " << code << " frame " << Text(frame) << " stored "
        << (read ? Text(stored) : std::string("none")) << "\n";
  }
  out.close();
  ::kill(wm, SIGTERM);
  fw::WaitForProgram(wm, 10000);
  XCloseDisplay(dpy);
  return 0;
}

namespace {

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

FrameRect Parse(std::istringstream& in) {
  FrameRect r;
  in >> r.left >> r.top >> r.right >> r.bottom;
  return r;
}

TEST(DesktopXvfb, WindowsStayWhereTheyWereAndTheFirstStartLeadsOn) {
  if (!qztest::HaveXvfbRun()) GTEST_SKIP() << "xvfb-run is not installed";
  {
    // A new user's programs: no settings but the demonstration device chosen.
    for (const char* ini : {"Tolvar.ini", "Skorva.ini"})
      std::remove(fw::JoinPath(fw::ConfigFolder(), ini).c_str());
    fw::Profile p("Tolvar");
    p.WriteInt("HardWare", "Card", 6);
    ASSERT_TRUE(p.Save());
  }
  // The demonstration configuration with its layout beside it.
  const std::string dir = qztest::MakeTempDir("desktop");
  const std::string config = dir + "/Demo.tvr";
  ASSERT_TRUE(
      qztest::WriteFile(config, qztest::ReadFile(fw::JoinPath(fw::ProgramFolder(), "Demo.tvr"))));
  ASSERT_TRUE(qztest::WriteFile(dir + "/Demo.skv",
                                qztest::ReadFile(fw::JoinPath(fw::ProgramFolder(), "Demo.skv"))));
  ::mkdir(QZ_SCREENS_DIR, 0755);
  const std::string report = dir + "/report.txt", log = dir + "/desktop.log";
  const int rc = qztest::RunChildUnderXvfb(
      "desktop", {report, QZ_SCREENS_DIR, config},
      std::to_string(kScreenW) + "x" + std::to_string(kScreenH) + "x24", log);
  if (rc == 77 || rc == 78) GTEST_SKIP() << "no window manager (openbox) could be started";
  const std::string text = qztest::ReadFile(report);
  if (text.empty())
    GTEST_SKIP() << "no X server could be started (exit " << rc << "): " << qztest::ReadFile(log);
  ASSERT_EQ(rc, 0) << qztest::ReadFile(log);

  std::map<std::string, std::vector<std::pair<FrameRect, FrameRect>>> runs;
  std::string autostartTitle;
  bool capsReported = false, capsBefore = true, capsAfter = false;
  int lateSeen = 0, lateCode = -1;
  FrameRect late, lateStored;
  for (const std::string& line : Lines(text)) {
    SCOPED_TRACE(line);
    std::istringstream in(line);
    std::string what;
    in >> what;
    if (what == "autostart") {
      autostartTitle = line.substr(std::string("autostart title ").size());
    } else if (what == "late") {
      std::string w;
      in >> w >> lateSeen >> w >> lateCode >> w;
      late = Parse(in);
      in >> w;
      lateStored = Parse(in);
    } else if (what == "capslock") {
      std::string w;
      in >> w >> capsReported >> w >> capsBefore >> w >> capsAfter;
    } else {
      int run = 0, seen = 0, code = -1;
      std::string w;
      in >> run >> w >> seen >> w >> code >> w;
      EXPECT_EQ(seen, 1) << "the window was there";
      EXPECT_EQ(code, 0) << "the program ended by the quit code";
      FrameRect frame = Parse(in);
      in >> w;
      FrameRect stored = Parse(in);
      runs[what].emplace_back(frame, stored);
    }
  }
  for (const char* program : {"Tolvar", "Skorva"}) {
    SCOPED_TRACE(program);
    const auto& r = runs[program];
    ASSERT_EQ(r.size(), 4u) << text;
    const FrameRect first = r[0].first;
    // The first start: in the middle of the screen, at a size that shows the windows.
    EXPECT_NEAR((first.left + first.right) / 2, kScreenW / 2, 2) << Text(first);
    EXPECT_NEAR((first.top + first.bottom) / 2, kScreenH / 2, 2) << Text(first);
    EXPECT_GE(first.right - first.left, 900) << Text(first);
    EXPECT_GE(first.bottom - first.top, 650) << Text(first);
    for (std::size_t i = 0; i < r.size(); ++i) {
      SCOPED_TRACE(i);
      // What the program stored is the frame the window manager shows ...
      EXPECT_EQ(r[i].second, r[i].first) << Text(r[i].first) << " / " << Text(r[i].second);
      // ... and every restart puts it there again, on the screen.
      EXPECT_EQ(r[i].first, first) << Text(r[i].first);
      EXPECT_GE(r[i].first.left, 0);
      EXPECT_GE(r[i].first.top, 0);
      EXPECT_LE(r[i].first.right, kScreenW);
      EXPECT_LE(r[i].first.bottom, kScreenH);
    }
  }
  EXPECT_EQ(lateSeen, 1) << text;
  EXPECT_EQ(lateCode, 0) << text;
  EXPECT_EQ(late, lateStored) << "a late window manager: " << Text(late) << " / "
                              << Text(lateStored);
  EXPECT_NE(autostartTitle.find("Demo.skv"), std::string::npos)
      << "Autostart Skorva opened the configuration's layout: " << autostartTitle;
  if (capsReported) {
    EXPECT_FALSE(capsBefore);
    EXPECT_TRUE(capsAfter) << "Caps Lock reported on";
  }
  QImage tolvar(QString::fromStdString(std::string(QZ_SCREENS_DIR) + "/desktop-Tolvar.png"));
  EXPECT_EQ(tolvar.width(), kScreenW);
}

}  // namespace
