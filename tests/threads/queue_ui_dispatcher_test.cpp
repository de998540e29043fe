/*
 * Tests the queue-based UI dispatcher. Work posted from any thread runs only when the dispatcher's
 * own thread drains the queue, and it runs in each poster's order. A throwing item does not stop
 * the rest, and after Shutdown queued work is dropped and new work refused. Workers come from a
 * TaskRunner, and the test body's thread serves as the UI thread.
 */
#include "platform/ui/queue_ui_dispatcher.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

#include "platform/tasks/task_runner.h"

namespace {

using platform::tasks::TaskRunner;
using platform::ui::QueueUiDispatcher;

TEST(QueueUiDispatcher, RunsWorkFromSeveralWorkersOnItsThreadInPostingOrder) {
    QueueUiDispatcher ui;
    std::vector<std::pair<int, int>> ran;  // (worker, sequence), touched on the UI thread only
    int offThread = 0;
    constexpr int kPerWorker = 200;
    TaskRunner runner;
    for (int worker = 0; worker < 2; ++worker) {
        ASSERT_TRUE(runner.Start("poster", [&, worker](std::stop_token) {
            for (int i = 0; i < kPerWorker; ++i) {
                ui.Post([&, worker, i] {
                    offThread += ui.IsUiThread() ? 0 : 1;
                    ran.emplace_back(worker, i);
                });
            }
        }));
    }
    // RunUntil drains the queue on this thread until all 400 items have run, so ran is read and
    // written only here.
    ASSERT_TRUE(ui.RunUntil([&] { return ran.size() == 2 * kPerWorker; }));
    EXPECT_EQ(offThread, 0);
    // The two workers' items may interleave, so only each worker's own sequence is checked; next
    // holds the index expected from each one.
    int next[2] = {0, 0};
    for (auto [worker, i] : ran) {
        EXPECT_EQ(i, next[worker]++) << "worker " << worker;
    }
}

TEST(QueueUiDispatcher, ShutdownDropsQueuedWorkUnrunAndRefusesMore) {
    QueueUiDispatcher ui;
    auto captured = std::make_shared<int>(0);
    bool ran = false;
    ASSERT_TRUE(ui.Post([captured, &ran] { ran = true; }));
    // A use count of 2 shows the queued closure holds a copy of captured; the drop to 1 after
    // Shutdown shows the closure was destroyed without running.
    EXPECT_EQ(captured.use_count(), 2);
    ui.Shutdown();
    EXPECT_EQ(captured.use_count(), 1);  // destroyed, so whatever waited on it is released
    EXPECT_FALSE(ui.Post([&ran] { ran = true; }));
    EXPECT_EQ(ui.RunPending(), 0u);
    EXPECT_FALSE(ui.RunUntil([] { return false; }));
    EXPECT_FALSE(ui.WaitPending());
    EXPECT_FALSE(ran);
}

TEST(QueueUiDispatcher, WorkThatThrowsDoesNotStopTheQueue) {
    QueueUiDispatcher ui;
    std::vector<int> ran;
    ui.Post([&] { ran.push_back(1); });
    ui.Post([] { throw std::runtime_error("view failed"); });
    ui.Post([&] { ran.push_back(3); });
    // The throwing item still counts among the three that RunPending ran.
    EXPECT_EQ(ui.RunPending(), 3u);
    EXPECT_EQ(ran, (std::vector<int>{1, 3}));
}

TEST(QueueUiDispatcher, OnlyItsOwnThreadRunsTheQueue) {
    QueueUiDispatcher ui;
    bool ran = false;
    ui.Post([&ran] { ran = true; });
    TaskRunner runner;
    std::size_t ranOnWorker = 99;
    bool workerIsUi = true;
    ASSERT_TRUE(runner.Start("intruder", [&](std::stop_token) {
        workerIsUi = ui.IsUiThread();
        // Called off the owning thread, RunPending runs nothing and leaves the item queued.
        ranOnWorker = ui.RunPending();
    }));
    runner.WaitIdle();
    EXPECT_FALSE(workerIsUi);
    EXPECT_EQ(ranOnWorker, 0u);
    EXPECT_FALSE(ran);
    EXPECT_TRUE(ui.IsUiThread());
    EXPECT_EQ(ui.RunPending(), 1u);
    EXPECT_TRUE(ran);
}

}  // namespace
