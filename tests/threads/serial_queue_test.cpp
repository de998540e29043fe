#include "platform/tasks/serial_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using platform::tasks::SerialQueue;
using platform::tasks::TaskRunner;

TEST(SerialQueue, TasksRunOneAtATimeInOrderOffTheCallersThread) {
    TaskRunner runner;
    SerialQueue queue(runner, "ordered");
    std::mutex mutex;
    std::vector<int> order;
    std::atomic<int> inside{0};
    std::atomic<bool> overlapped{false};
    const auto caller = std::this_thread::get_id();
    std::atomic<bool> ranOnCaller{false};
    for (int i = 0; i < 200; ++i) {
        ASSERT_TRUE(queue.Post([&, i](std::stop_token) {
            if (++inside > 1) {
                overlapped = true;
            }
            ranOnCaller = ranOnCaller || std::this_thread::get_id() == caller;
            {
                std::lock_guard lock(mutex);
                order.push_back(i);
            }
            --inside;
        }));
    }
    queue.WaitIdle();
    EXPECT_FALSE(overlapped.load());
    EXPECT_FALSE(ranOnCaller.load());
    ASSERT_EQ(order.size(), 200u);
    for (int i = 0; i < 200; ++i) {
        EXPECT_EQ(order[i], i);
    }
    // The worker ends once the queue is empty (this would wait for ever otherwise): the
    // queue holds no thread between bursts.
    runner.WaitIdle();
}

TEST(SerialQueue, RefusesBeyondItsLimitAndAfterClosingAndATaskThatThrowsLeavesTheRestRunning) {
    TaskRunner runner;
    SerialQueue queue(runner, "bounded", 3);
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<int> ran{0};
    ASSERT_TRUE(queue.Post([released](std::stop_token) {
        released.wait();
        throw std::runtime_error("the first task fails");
    }));
    int accepted = 0;
    for (int i = 0; i < 10; ++i) {
        accepted += queue.Post([&ran](std::stop_token) { ++ran; }) ? 1 : 0;
    }
    // The first may already have been taken off the waiting list, or not yet.
    EXPECT_GE(accepted, 2);
    EXPECT_LE(accepted, 3);
    release.set_value();
    queue.WaitIdle();
    EXPECT_EQ(ran.load(), accepted);

    queue.Close();
    EXPECT_FALSE(queue.Post([&ran](std::stop_token) { ++ran; }));
    queue.WaitIdle();
    EXPECT_EQ(ran.load(), accepted);
}

TEST(SerialQueue, ClosingNeverWaitsForTheRunningTaskAndDropsTheWaitingOnes) {
    TaskRunner runner;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::promise<void> started;
    auto droppedCapture = std::make_shared<int>(0);
    std::atomic<bool> secondRan{false};
    {
        SerialQueue queue(runner, "closed while busy");
        ASSERT_TRUE(queue.Post([&started, released](std::stop_token) {
            started.set_value();
            released.wait();
        }));
        ASSERT_TRUE(queue.Post([&secondRan, droppedCapture](std::stop_token) { secondRan = true; }));
        started.get_future().wait();
        // The queue goes while its worker is still inside the first task.
    }
    // What the dropped task held is gone already, before the running one ends.
    EXPECT_EQ(droppedCapture.use_count(), 1);
    release.set_value();
    runner.WaitIdle();
    EXPECT_FALSE(secondRan.load());
}

TEST(SerialQueue, ARunnerThatHasShutDownRefusesTheTask) {
    TaskRunner runner;
    runner.Shutdown();
    SerialQueue queue(runner, "after shutdown");
    EXPECT_FALSE(queue.Post([](std::stop_token) {}));
    queue.WaitIdle();  // nothing is left waiting
}

}  // namespace
