// MainThread: runs a function on the main (GUI/event-loop) thread.
//
// Thread: any. perform(fn, Wait) from the main thread runs fn at once; from another thread it queues fn
// on the main thread's event loop and blocks until fn has returned, so the caller may pass references
// to its own stack. perform(fn, NoWait) queues fn and returns at once (from any thread).
// The main thread must be running its event loop for queued functions to run, and a
// QCoreApplication must exist.
#pragma once

#include <functional>

namespace MainThread {

enum Mode { Wait, NoWait };

void perform(std::function<void()> fn, Mode mode);
bool isCurrent();

}  // namespace MainThread
