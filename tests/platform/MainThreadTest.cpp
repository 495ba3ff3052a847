/*
 * Checks MainThread::perform from a worker thread and from the main thread. Wait blocks a worker
 * until the work has run on the main thread. NoWait queues work to run later in call order. Wait
 * called on the main thread runs the work at once, ahead of anything already queued.
 */
#include "platform/MainThread.h"

#include "TestSupport.h"

#include <gtest/gtest.h>
#include <QThread>
#include <atomic>
#include <thread>

TEST(MainThread, WaitRunsOnTheMainThreadBeforeReturning) {
    std::atomic<bool> ranOnMain{false};
    std::atomic<bool> returned{false};
    int value = 0;  // written on the main thread, read by the worker after perform returns
    std::thread worker([&] {
        MainThread::perform(
            [&] {
                ranOnMain = MainThread::isCurrent();
                value = 42;
            },
            MainThread::Wait);
        EXPECT_EQ(value, 42);
        returned = true;
    });
    EXPECT_TRUE(waitUntil([&] { return returned.load(); }));
    worker.join();
    EXPECT_TRUE(ranOnMain);
}

TEST(MainThread, NoWaitQueuesInOrderAndWaitOnTheMainThreadRunsAtOnce) {
    std::vector<int> order;
    std::thread worker([&] {
        for (int i = 0; i < 3; ++i)
            MainThread::perform([&order, i] { order.push_back(i); }, MainThread::NoWait);
    });
    worker.join();
    MainThread::perform([&] { order.push_back(99); }, MainThread::Wait);  // on main: immediate
    // Only 99 is there yet, so the three NoWait items were still queued when it ran.
    EXPECT_EQ(order, std::vector<int>{99});
    EXPECT_TRUE(waitUntil([&] { return order.size() == 4; }));
    EXPECT_EQ(order, (std::vector<int>{99, 0, 1, 2}));
}
