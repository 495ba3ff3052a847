// MainThread: the way back to the main (GUI/event-loop) thread. Only Worker uses post(): everything that
// comes back from another thread comes through a Worker (see Worker.h).
//
// Thread: post() from any thread; `fn` runs on the main thread from its event loop, in the order
// posted. A QCoreApplication must exist, and the main thread must run its event loop for `fn` to run.
#pragma once

#include <functional>

namespace MainThread {

void post(std::function<void()> fn);
bool isCurrent();

}  // namespace MainThread
