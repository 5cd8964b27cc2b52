/*
 * Answers key-lock queries from one static snapshot of the X server's named keyboard indicators.
 * Both public functions go through Current(), which asks the server again only once the snapshot
 * is 200 ms old, so a change of a lock can show that much late.
 */
#include "KeyLocks.h"

#include <QGuiApplication>
#include <chrono>

#include "Keys.h"

// Xlib last: its macros (None, Bool, Status) would clash with Qt's headers.
#include <X11/XKBlib.h>

namespace fw {

namespace {

struct LockState {
  bool reported = false;
  bool caps = false, num = false, scroll = false;
  std::chrono::steady_clock::time_point asked;
  bool everAsked = false;
};

Display* X11Display() {
  auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  if (!gui || QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
  auto* x11 = gui->nativeInterface<QNativeInterface::QX11Application>();
  return x11 ? x11->display() : nullptr;
}

bool Named(Display* dpy, const char* name, bool* on) {
  // True means look up only: a name no client has registered yields 0 instead of a new atom on the
  // server.
  Atom atom = XInternAtom(dpy, name, True);
  if (atom == 0) return false;
  Bool state = False;
  if (!XkbGetNamedIndicator(dpy, atom, nullptr, &state, nullptr, nullptr)) return false;
  *on = state != False;
  return true;
}

const LockState& Current() {
  static LockState s;
  const auto now = std::chrono::steady_clock::now();
  if (s.everAsked && now - s.asked < std::chrono::milliseconds(200)) return s;
  s.everAsked = true;
  s.asked = now;
  Display* dpy = X11Display();
  if (!dpy) {
    // Keeps the time of asking, so that the display is not looked for again within the next 200
    // ms.
    s = LockState{false, false, false, false, now, true};
    return s;
  }
  bool caps = false, num = false, scroll = false;
  // The Caps Lock indicator alone decides whether locks count as reported; a missing Num Lock or
  // Scroll Lock indicator just reads as off.
  s.reported = Named(dpy, "Caps Lock", &caps);
  Named(dpy, "Num Lock", &num);
  Named(dpy, "Scroll Lock", &scroll);
  s.caps = caps;
  s.num = num;
  s.scroll = scroll;
  return s;
}

}  // namespace

bool KeyLocksReported() { return Current().reported; }

bool IsKeyLockOn(int vk) {
  const LockState& s = Current();
  switch (vk) {
    case VK_CAPITAL: return s.caps;
    case VK_NUMLOCK: return s.num;
    case VK_SCROLL: return s.scroll;
    default: return false;
  }
}

}  // namespace fw
