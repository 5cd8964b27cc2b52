// Messages the peer child process understands (see Peers.cpp).
#pragma once

#include <cstdint>

#include "MessageBus.h"

namespace peer {

constexpr std::uint32_t kEcho = fw::WM_USER + 0x100;  // posts kEchoed(wParam, its pid) back
constexpr std::uint32_t kEchoed = fw::WM_USER + 0x101;
constexpr std::uint32_t kDouble = fw::WM_USER + 0x102;  // returns wParam * 2
constexpr std::uint32_t kAskBack =
    fw::WM_USER + 0x103;  // sends kAsked(wParam) to the parent, returns its result + 1
constexpr std::uint32_t kAsked = fw::WM_USER + 0x104;
constexpr std::uint32_t kHeard =
    fw::WM_USER + 0x105;  // posted back on the broadcast (wParam = its window)
constexpr std::uint32_t kQuit = fw::WM_USER + 0x106;     // ends the peer
constexpr std::uint32_t kRetitle = fw::WM_USER + 0x107;  // sets the title "retitled"
constexpr const char* kBroadcastName = "QZ test broadcast";

// Pumps the calling thread's queue until pred holds; false after timeoutMs.
template <typename P>
bool PumpUntil(P pred, int timeoutMs = 10000);

}  // namespace peer

#include <chrono>

template <typename P>
bool peer::PumpUntil(P pred, int timeoutMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!pred()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    fw::MsgQueue::Current().WaitAndDispatch(10);
  }
  return true;
}
