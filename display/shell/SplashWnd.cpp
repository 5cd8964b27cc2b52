/*
 * Keeps at most one splash window, reached through a file-wide pointer that the static functions
 * share. Showing creates the window and then enters it there; the timer, a key or a mouse button
 * all end in HideSplashScreen, which destroys the window. OnDestroy clears the pointer and puts
 * off deleting the object until the current message is over.
 */
#include "SplashWnd.h"

#include "Cursor.h"
#include "Dc.h"
#include "Gdi.h"
#include "SkorvaGlobals.h"
#include "SkorvaIds.h"
#include "TextUtil.h"
#include "UiDefs.h"

namespace {

bool g_bSplashEnabled = true;
CSplashWnd* g_pSplashWnd = nullptr;

}  // namespace

CSplashWnd::~CSplashWnd() {
  if (g_pSplashWnd == this) g_pSplashWnd = nullptr;
  DestroyQuietly();
}

void CSplashWnd::EnableSplashScreen(bool enable) { g_bSplashEnabled = enable; }

CSplashWnd* CSplashWnd::GetCurrent() { return g_pSplashWnd; }

void CSplashWnd::ShowSplashScreen(fw::Wnd* parent) {
  // Switching the splash off later does not hide one that already shows; the flag is read only
  // here.
  if (!g_bSplashEnabled || g_pSplashWnd) return;
  auto* splash = new CSplashWnd();
  if (!splash->Create(parent)) {
    // Without its picture there is no splash; the start goes on.
    delete splash;
    return;
  }
  g_pSplashWnd = splash;
  splash->UpdateWindow();
}

bool CSplashWnd::Create(fw::Wnd* parent) {
  // The picture is loaded first because its size becomes the window's size.
  if (!m_bitmap.LoadBitmap(IDB_SPLASH)) return false;
  const fw::Size size = m_bitmap.GetSize();
  m_pParent = parent;
  return fw::Wnd::Create(parent, fw::Rect(0, 0, size.cx, size.cy), fw::WS_POPUP | fw::WS_VISIBLE);
}

int CSplashWnd::OnCreate() {
  // Centred over its owner, one second.
  const fw::Size size = m_bitmap.GetSize();
  fw::Rect owner;
  if (m_pParent && m_pParent->IsCreated()) {
    m_pParent->GetWindowRect(&owner);
    // An owner at left 100 and 1000 wide with a picture 400 wide gives 100 + 600 / 2 = 400.
    MoveWindow(owner.left + (owner.Width() - size.cx) / 2,
               owner.top + (owner.Height() - size.cy) / 2, size.cx, size.cy);
  }
  SetTimer(1, kShowMs);
  return 0;
}

void CSplashWnd::OnPaint() {
  fw::PaintDc dc(this);
  fw::Dc mem;
  mem.CreateCompatibleDC(&dc);
  mem.SelectObject(m_bitmap);
  const fw::Size size = m_bitmap.GetSize();
  dc.BitBlt(0, 0, size.cx, size.cy, &mem, 0, 0, fw::SRCCOPY);
  const fw::Rect client = GetClientRect();
  dc.SetBkMode(fw::TRANSPARENT);
  dc.TextOut(client.Width() / 2, client.bottom - 150,
             FillText("Version %s", {g_strProductVersion}, "s"));
}

void CSplashWnd::OnTimer(std::uintptr_t) { HideSplashScreen(); }

void CSplashWnd::OnDestroy() {
  KillTimer(1);
  // Cleared before the delayed delete, so that a further hide in between finds no splash and does
  // nothing.
  if (g_pSplashWnd == this) g_pSplashWnd = nullptr;
  fw::Wnd::OnDestroy();
  // The object goes once the message that hid it is over.
  fw::RunAfterMessage([self = this] { delete self; });
}

void CSplashWnd::HideSplashScreen() {
  CSplashWnd* splash = g_pSplashWnd;
  if (!splash) return;
  // Taken before the window is destroyed, as the splash is on its way to deletion from then on.
  fw::Wnd* parent = splash->m_pParent;
  splash->DestroyWindow();
  if (parent && parent->IsCreated()) parent->UpdateWindow();
}

bool CSplashWnd::PreTranslateAppMessage(const fw::Msg& msg) {
  if (!g_pSplashWnd) return false;
  switch (msg.message) {
    case fw::WM_KEYDOWN:
    case fw::WM_SYSKEYDOWN:
    case fw::WM_LBUTTONDOWN:
    case fw::WM_RBUTTONDOWN:
    case fw::WM_MBUTTONDOWN: HideSplashScreen(); return true;
    default: return false;
  }
}
