// The idle update: once the event loop has handled what was waiting, the frames run the
// update rules of their bars (through App::OnIdle when there is an application object).
#pragma once

namespace fw {
namespace detail {

// Installs the idle update once (needs the QApplication); idempotent.
void EnsureIdleUpdates();
// Runs the idle update now (what the event loop does when it empties).
void RunIdleUpdate();
// Every frame's bars and title from the update rules (App::OnIdle's default).
void UpdateAllFrames();

}  // namespace detail
}  // namespace fw
