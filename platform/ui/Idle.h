// The idle update: once the event loop has handled what was waiting, the frames run the
// update rules of their bars (through App::OnIdle when there is an application object).
#pragma once

#include <functional>

namespace fw {
namespace detail {

// Installs the idle update once (needs the QApplication); idempotent.
void EnsureIdleUpdates();
// Runs the idle update now (what the event loop does when it empties).
void RunIdleUpdate();
// Every frame's bars and title from the update rules (App::OnIdle's default).
void UpdateAllFrames();

// Runs fn once the event being handled is over (objects whose own handler destroyed their
// window are deleted this way); FlushDeferred runs what still waits (at the program's end).
void Defer(std::function<void()> fn);
void FlushDeferred();

}  // namespace detail
}  // namespace fw
