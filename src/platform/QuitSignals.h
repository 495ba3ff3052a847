// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Plumeo developers
//
// QuitSignals: turns SIGTERM, SIGINT and SIGHUP (a logout, Ctrl+C in a terminal, a closed terminal)
// into a call on the main thread's event loop, so that a program quits through its ordinary path
// instead of dying with work half done. The signal handler only writes a byte to a pipe (all a signal
// handler may do); the event loop reads it and calls `onSignal` with the signal's number, once per
// signal received.
//
// Thread: install() on the main thread, once per process, after the QCoreApplication exists;
// `onSignal` runs on the main thread. The handlers stay for the life of the process.
#pragma once

#include "platform/Status.h"

#include <functional>

namespace QuitSignals {

Status install(std::function<void(int signal)> onSignal);

}  // namespace QuitSignals
