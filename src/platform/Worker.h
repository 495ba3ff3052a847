// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Plumeo developers
//
// Worker: one thread of its own that runs the tasks posted to it, one after another, in the order they
// were posted. Every piece of work that leaves the main thread runs on a Worker: a processing run, the
// album's saves, an upload's preparation, the progress animation, a JPEG's rows shrunk while it
// decodes, a vignette mask stretched while a picture decodes.
//
// Thread: a Worker belongs to the thread that makes it, its owner. post(), cancel(), pending(),
// waitUntilPendingAtMost(), waitForIdle() and the destructor are called there. Tasks run on the
// worker's thread. Whatever goes back — a task's `done`, and Context::handOff()/notify() from inside a
// task — runs on the main thread, from its event loop, in the order it was sent; so a Worker whose
// tasks send anything back is owned by the main thread, which must be running its event loop.
//
// Cancelling: cancel() marks every task posted so far as cancelled. One not started yet never runs;
// the one running sees Context::cancelled() turn true, and its handOff() and sleepFor() return false at
// once; nothing it sends back afterwards runs, and neither does its `done`. A task is never stopped by
// force: it ends when it next checks. Tasks posted after cancel() run as usual.
//
// Waiting: waitForIdle() blocks the owner until every task posted has ended (or a deadline has passed).
// It never runs the event loop, so a task that waits in handOff() for the owner ends only if it is
// cancelled first; cancel before waiting for such work.
//
// The destructor cancels, then joins the thread (it waits for the running task to return) and drops
// whatever has not been delivered yet: nothing posted to a Worker runs on the main thread once its
// destructor has begun, so a `done` may safely refer to the Worker's owner.
//
// Every hand-off between the threads goes through a std::mutex and std::condition_variable of the
// Worker (Qt's event loop carries only the wake-up), so ThreadSanitizer sees each of them.
#pragma once

#include "platform/Status.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

class Worker {
public:
    class Context;
    using Task = std::function<void(const Context&)>;
    static constexpr std::chrono::milliseconds kForever = std::chrono::milliseconds::max();

    // `name` names the thread for debuggers and sanitizer reports (at most 15 characters are kept).
    explicit Worker(std::string name = "plumeo-worker");
    ~Worker();
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    // Queues `task`; `done`, when given, follows on the main thread once the task has returned, unless
    // it was cancelled. The thread starts at the first post: the only failure is a thread that cannot
    // be started, and then neither `task` nor `done` runs.
    Status post(Task task, std::function<void()> done = {});
    // The same with a result: `task`'s value is handed to `done` on the main thread.
    template <typename T>
    Status post(std::function<T(const Context&)> task, std::function<void(T)> done) {
        auto value = std::make_shared<std::optional<T>>();
        return post([task = std::move(task), value](const Context& c) { value->emplace(task(c)); },
                    [done = std::move(done), value] {
                        if (*value) done(std::move(**value));
                    });
    }

    void cancel();
    // Tasks posted and not yet returned (the running one included).
    int pending() const;
    // Blocks until at most `atMost` tasks are pending or `timeout` has passed; true when reached.
    bool waitUntilPendingAtMost(int atMost, std::chrono::milliseconds timeout = kForever);
    bool waitForIdle(std::chrono::milliseconds timeout = kForever) {
        return waitUntilPendingAtMost(0, timeout);
    }

private:
    struct Shared;
    struct Ticket;
    struct Job;
    static void loop(const std::shared_ptr<Shared>& shared);

    std::string name_;
    std::shared_ptr<Shared> shared_;  // shared with the thread and with what is on its way back
    std::thread thread_;
};

// What a task gets to talk to its Worker. Valid while the task runs, on the worker's thread only.
class Worker::Context {
public:
    bool cancelled() const;
    // Runs `fn` on the main thread and waits until it has run. False when the task is cancelled first
    // (then `fn` does not run, or the wait ends as the cancel comes, even from inside `fn`).
    [[nodiscard]] bool handOff(std::function<void()> fn) const;
    // Queues `fn` on the main thread and returns at once; it does not run if the task is cancelled
    // by then.
    void notify(std::function<void()> fn) const;
    // Sleeps for `duration`, or less if the task is cancelled; false when cancelled.
    bool sleepFor(std::chrono::milliseconds duration) const;

private:
    friend class Worker;
    Context(std::shared_ptr<Shared> shared, std::shared_ptr<Ticket> ticket)
        : shared_(std::move(shared)), ticket_(std::move(ticket)) {}
    std::shared_ptr<Shared> shared_;
    std::shared_ptr<Ticket> ticket_;
};
