// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Plumeo developers
//
// The one worker type: order, what comes back to the main thread and when, cancelling, waiting, and
// a Worker destroyed from inside what it delivers.
#include "platform/MainThread.h"
#include "platform/Worker.h"

#include "TestSupport.h"

#include <gtest/gtest.h>
#include <atomic>
#include <future>
#include <memory>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

TEST(Worker, RunsTasksInOrderOffTheMainThreadAndDeliversEachDoneOnIt) {
    Worker worker;
    std::vector<int> ran;  // written by the tasks only, read after waitForIdle
    std::vector<int> done;
    std::atomic<bool> offMain{true};
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(worker.post(
            [&, i](const Worker::Context&) {
                if (MainThread::isCurrent()) offMain = false;
                ran.push_back(i);
            },
            [&, i] {
                EXPECT_TRUE(MainThread::isCurrent());
                done.push_back(i);
            }));
    EXPECT_TRUE(worker.waitForIdle());
    EXPECT_EQ(worker.pending(), 0);
    EXPECT_TRUE(offMain);
    EXPECT_EQ(ran, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_TRUE(done.empty());  // only the event loop delivers
    EXPECT_TRUE(waitUntil([&] { return done.size() == 5; }));
    EXPECT_EQ(done, ran);
}

TEST(Worker, AResultReachesDoneAndAHandOffRunsOnTheMainThreadBeforeTheTaskGoesOn) {
    Worker worker;
    int value = 0;  // written on the main thread by the hand-off, read by the task after it returns
    std::optional<int> result;
    ASSERT_TRUE(worker.post(std::function<int(const Worker::Context&)>([&](const Worker::Context& c) {
                                EXPECT_TRUE(c.handOff([&] {
                                    EXPECT_TRUE(MainThread::isCurrent());
                                    value = 41;
                                }));
                                return value + 1;
                            }),
                            std::function<void(int)>([&](int v) { result = v; })));
    EXPECT_TRUE(waitUntil([&] { return result.has_value(); }));
    EXPECT_EQ(*result, 42);
}

TEST(Worker, CancelDropsWhatIsQueuedEndsWaitsAndDeliversNothingMore) {
    Worker worker;
    std::promise<void> started;
    std::atomic<bool> sawCancel{false};
    bool handedOff = false, delivered = false, queuedRan = false;
    ASSERT_TRUE(worker.post(
        [&](const Worker::Context& c) {
            started.set_value();
            // Waits for a main thread that serves no events until it has cancelled.
            const bool ran = c.handOff([&] { handedOff = true; });
            sawCancel = !ran && c.cancelled() && !c.sleepFor(10s);
            c.notify([&] { handedOff = true; });
        },
        [&] { delivered = true; }));
    ASSERT_TRUE(worker.post([&](const Worker::Context&) { queuedRan = true; }));
    started.get_future().wait();
    EXPECT_EQ(worker.pending(), 2);
    EXPECT_FALSE(worker.waitForIdle(30ms));  // the task waits on us
    worker.cancel();
    EXPECT_EQ(worker.pending(), 1);  // the queued task is gone; the running one is on its way out
    ASSERT_TRUE(worker.waitForIdle(20s));
    EXPECT_TRUE(sawCancel);
    EXPECT_FALSE(queuedRan);
    // Let the event loop run what is queued for it: none of it is delivered.
    bool after = false;
    ASSERT_TRUE(worker.post([](const Worker::Context&) {}, [&] { after = true; }));
    EXPECT_TRUE(waitUntil([&] { return after; }));
    EXPECT_FALSE(handedOff);
    EXPECT_FALSE(delivered);
}

TEST(Worker, WaitUntilPendingAtMostBoundsWhatIsInFlight) {
    Worker worker;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(worker.post([released](const Worker::Context&) { released.wait(); }));
    EXPECT_FALSE(worker.waitUntilPendingAtMost(2, 30ms));
    release.set_value();
    EXPECT_TRUE(worker.waitUntilPendingAtMost(2, 20s));
    EXPECT_TRUE(worker.waitForIdle(20s));
}

TEST(Worker, DestroyedFromInsideItsOwnDeliveryItWaitsForTheTaskAndDropsTheRest) {
    auto worker = std::make_unique<Worker>();
    std::atomic<bool> taskEnded{false};
    bool laterDelivered = false;
    ASSERT_TRUE(worker->post([&](const Worker::Context& c) {
        // The hand-off destroys the Worker: its wait ends with the cancel that comes with that.
        EXPECT_FALSE(c.handOff([&] {
            worker.reset();
            EXPECT_TRUE(taskEnded);  // the destructor has waited for this task
        }));
        c.notify([&] { laterDelivered = true; });
        taskEnded = true;
    }));
    EXPECT_TRUE(waitUntil([&] { return !worker; }));
    bool after = false;  // queued behind anything the task left
    MainThread::post([&] { after = true; });
    EXPECT_TRUE(waitUntil([&] { return after; }));
    EXPECT_FALSE(laterDelivered);
}

TEST(Worker, TheDestructorWaitsForTheRunningTaskAndDropsItsDone) {
    std::atomic<bool> finished{false};
    bool delivered = false;
    {
        Worker worker;
        std::promise<void> started;
        ASSERT_TRUE(worker.post(
            [&](const Worker::Context&) {
                started.set_value();
                std::this_thread::sleep_for(20ms);  // still running as the destructor begins
                finished = true;
            },
            [&] { delivered = true; }));
        started.get_future().wait();
    }
    EXPECT_TRUE(finished);
    bool after = false;
    MainThread::post([&] { after = true; });
    EXPECT_TRUE(waitUntil([&] { return after; }));
    EXPECT_FALSE(delivered);
}
