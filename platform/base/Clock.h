// The high-resolution clock and thread settings.
#pragma once

#include <cstdint>
#include <thread>

namespace fw {

// Monotonic counter and its ticks per second (the performance counter's role).
std::int64_t QueryPerformanceCounter();
std::int64_t QueryPerformanceFrequency();
// Milliseconds since an arbitrary start, monotonic (GetTickCount's role).
std::uint32_t GetTickCount();
void Sleep(std::uint32_t ms);

enum class ThreadPriority { Idle, Lowest, BelowNormal, Normal, AboveNormal, Highest, TimeCritical };

// Applied where the system allows it; otherwise ignored with one log line. True when applied.
bool SetCurrentThreadPriority(ThreadPriority priority);
bool SetThreadPriority(std::thread& thread, ThreadPriority priority);
// Bit i = processor i. Applied where allowed, otherwise ignored with one log line.
bool SetProcessAffinityMask(std::uint64_t mask);

}  // namespace fw
