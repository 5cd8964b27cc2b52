// The key-lock states (Caps Lock, Num Lock, Scroll Lock) where the window system reports
// them: on X11 through the keyboard extension's indicators. Qt itself does not tell them.
#pragma once

namespace fw {

// Whether the lock of vk (VK_CAPITAL, VK_NUMLOCK, VK_SCROLL) is on; false for other keys
// and where the platform does not report it. Asked of the window system at most every
// 200 ms (the status bar asks on every idle update).
bool IsKeyLockOn(int vk);
// Whether the platform reports the lock states at all.
bool KeyLocksReported();

}  // namespace fw
