// The bridge between the message bus of platform/base and Qt's event loop.
//
// Every thread that owns windows has a message queue in base; its descriptor is watched
// by a QSocketNotifier, and whatever waits (posted messages in order, sent messages, and
// messages from other programs) is dispatched on that thread. No second queue exists: a
// PostMessage from a worker is base's PostMessage, delivered here.
#pragma once

#include <functional>

namespace fw {

// Connects the calling thread's queue to its Qt event loop; idempotent. Window creation
// calls it; programs call InitUiThread on their GUI thread before starting workers.
bool AttachThreadQueue();
// The GUI thread (the QApplication's): attaches its queue and creates the layer's hidden
// helper window, which carries calls from other threads (message boxes) to it.
bool InitUiThread();
bool IsUiThread();
// Runs fn on the GUI thread and waits for it; a direct call on the GUI thread itself.
// False (fn not run) when there is no GUI thread.
bool RunOnUiThread(const std::function<void()>& fn);

}  // namespace fw
