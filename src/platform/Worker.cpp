// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Plumeo developers
#include "platform/Worker.h"

#include "platform/MainThread.h"

#include <pthread.h>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>

// One task's cancel flag and its hand-offs. `cancelled` is set by the owner under Shared::mutex and
// read anywhere; the main thread reads it before each delivery, so a delivery that finds it false runs
// to its end before any cancel() from the owner can come in between (except one made by the delivery
// itself).
struct Worker::Ticket {
    std::atomic<bool> cancelled{false};
    uint64_t handOffsSent = 0;             // worker thread only
    std::atomic<uint64_t> handOffsRun{0};  // written under Shared::mutex
};

struct Worker::Job {
    Task task;
    std::function<void()> done;
    std::shared_ptr<Ticket> ticket;
};

struct Worker::Shared {
    mutable std::mutex mutex;
    std::condition_variable changed;  // a job queued or ended, a hand-off run, a cancel, stopping
    std::deque<Job> queue;            // guarded by mutex: posted, not started
    std::shared_ptr<Ticket> running;  // guarded by mutex: the job under way
    int pending = 0;                  // guarded by mutex: queued + running
    bool stopping = false;            // guarded by mutex: the thread is to end
    bool closed = false;              // guarded by mutex: nothing more is delivered

    // Runs `fn` on the main thread unless the Worker is closed or the ticket cancelled by then.
    void deliver(const std::shared_ptr<Shared>& self, const std::shared_ptr<Ticket>& ticket,
                 std::function<void()> fn, uint64_t handOff) {
        MainThread::post([self, ticket, fn = std::move(fn), handOff] {
            bool live;
            {
                std::lock_guard lock(self->mutex);
                live = !self->closed && !ticket->cancelled;
            }
            if (live) fn();  // may cancel, or destroy the Worker: `self` keeps this state alive
            if (handOff == 0) return;
            std::lock_guard lock(self->mutex);
            ticket->handOffsRun = handOff;
            self->changed.notify_all();
        });
    }
};

Worker::Worker(std::string name) : name_(std::move(name)), shared_(std::make_shared<Shared>()) {}

Worker::~Worker() {
    cancel();
    {
        std::lock_guard lock(shared_->mutex);
        shared_->stopping = true;
        shared_->closed = true;
    }
    shared_->changed.notify_all();
    if (thread_.joinable()) thread_.join();
}

Status Worker::post(Task task, std::function<void()> done) {
    if (!thread_.joinable()) {
        try {
            thread_ = std::thread([shared = shared_] { loop(shared); });
        } catch (const std::system_error& e) {
            return Status::error(
                QStringLiteral("cannot start a thread: %1").arg(QString::fromLocal8Bit(e.what())));
        }
        pthread_setname_np(thread_.native_handle(), name_.substr(0, 15).c_str());
    }
    {
        std::lock_guard lock(shared_->mutex);
        shared_->queue.push_back({std::move(task), std::move(done), std::make_shared<Ticket>()});
        ++shared_->pending;
    }
    shared_->changed.notify_all();
    return Status::success();
}

void Worker::cancel() {
    std::deque<Job> dropped;  // destroyed outside the lock: a task's captures may be anything
    {
        std::lock_guard lock(shared_->mutex);
        for (Job& job : shared_->queue) job.ticket->cancelled = true;
        shared_->pending -= int(shared_->queue.size());
        dropped.swap(shared_->queue);
        if (shared_->running) shared_->running->cancelled = true;
    }
    shared_->changed.notify_all();
}

int Worker::pending() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->pending;
}

bool Worker::waitUntilPendingAtMost(int atMost, std::chrono::milliseconds timeout) {
    std::unique_lock lock(shared_->mutex);
    const auto reached = [&] { return shared_->pending <= atMost; };
    if (timeout == kForever) {
        shared_->changed.wait(lock, reached);
        return true;
    }
    return shared_->changed.wait_for(lock, timeout, reached);
}

void Worker::loop(const std::shared_ptr<Shared>& shared) {
    std::unique_lock lock(shared->mutex);
    for (;;) {
        shared->changed.wait(lock, [&] { return shared->stopping || !shared->queue.empty(); });
        if (shared->queue.empty()) return;  // stopping, and nothing left (the destructor cancelled it all)
        Job job = std::move(shared->queue.front());
        shared->queue.pop_front();
        shared->running = job.ticket;
        lock.unlock();

        job.task(Context(shared, job.ticket));
        std::function<void()> done = std::move(job.done);
        const std::shared_ptr<Ticket> ticket = job.ticket;
        job = Job();  // the task's captures go here, on this thread, before the owner hears it ended

        lock.lock();
        shared->running.reset();
        --shared->pending;
        // Sent in the same step as the count goes down: when `done` runs, pending() no longer counts its
        // task, and once waitForIdle() has returned, every `done` is on its way.
        if (done && !ticket->cancelled) shared->deliver(shared, ticket, std::move(done), 0);
        shared->changed.notify_all();
    }
}

bool Worker::Context::cancelled() const { return ticket_->cancelled; }

bool Worker::Context::handOff(std::function<void()> fn) const {
    if (ticket_->cancelled) return false;
    const uint64_t n = ++ticket_->handOffsSent;
    shared_->deliver(shared_, ticket_, std::move(fn), n);
    std::unique_lock lock(shared_->mutex);
    shared_->changed.wait(lock, [&] { return ticket_->cancelled || ticket_->handOffsRun >= n; });
    return !ticket_->cancelled;
}

void Worker::Context::notify(std::function<void()> fn) const {
    if (!ticket_->cancelled) shared_->deliver(shared_, ticket_, std::move(fn), 0);
}

bool Worker::Context::sleepFor(std::chrono::milliseconds duration) const {
    std::unique_lock lock(shared_->mutex);
    shared_->changed.wait_for(lock, duration, [&] { return ticket_->cancelled.load(); });
    return !ticket_->cancelled;
}
