/*
 * Tests TaskRunner, which runs named callables on their own threads and hands each a
 * std::stop_token. Stopping is checked in three ways: destroying the runner, calling CancelAll,
 * and calling Shutdown, which also refuses new work. Other tests cover exceptions traced to
 * stderr, the Busy and ThreadsHeld counters, and the token CurrentStopToken gives inside a task.
 * Tasks block on WaitForStop or on promises, so each test decides when a task ends. WaitIdle is
 * the point after which shared state is read.
 */
#include "platform/tasks/task_runner.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>

#include "tests/support/temp_dir.h"

namespace {

using platform::tasks::CurrentStopToken;
using platform::tasks::TaskRunner;

// Blocks until the task is asked to stop.
void WaitForStop(std::stop_token stop) {
    std::mutex mutex;
    // The predicate never holds, so this stop_token overload of wait returns only once stop is
    // requested on the token; the mutex and variable are local because nothing else ever notifies
    // them.
    std::condition_variable_any never;
    std::unique_lock lock(mutex);
    never.wait(lock, stop, [] { return false; });
}

// Every task can end only through a stop request, so a count of 3 read after the inner scope shows
// the destructor requested stop and joined all three threads before returning.
TEST(TaskRunner, DestructionCancelsAndJoinsEveryTask) {
    std::atomic<int> ended{0};
    {
        TaskRunner runner;
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(runner.Start("waits for stop", [&ended](std::stop_token stop) {
                WaitForStop(stop);
                ++ended;
            }));
        }
    }
    EXPECT_EQ(ended.load(), 3);
}

TEST(TaskRunner, CancelAllStopsOnlyTheTasksRunningThen) {
    TaskRunner runner;
    std::atomic<bool> firstStopped{false};
    ASSERT_TRUE(runner.Start("first", [&](std::stop_token stop) {
        WaitForStop(stop);
        firstStopped = true;
    }));
    // CancelAll releases the blocked first task; WaitIdle makes sure it has run to its end before
    // the flag is read.
    runner.CancelAll();
    runner.WaitIdle();
    EXPECT_TRUE(firstStopped.load());

    std::promise<bool> laterSawStop;
    // A task started after CancelAll gets a token with no stop requested, so cancelling affects
    // only the tasks running at that moment.
    ASSERT_TRUE(runner.Start("later", [&](std::stop_token stop) { laterSawStop.set_value(stop.stop_requested()); }));
    EXPECT_FALSE(laterSawStop.get_future().get());
}

// One case throws a std::runtime_error, whose what() text appears in the trace; the other throws
// an int, which is traced with the fixed wording for a non-standard exception.
TEST(TaskRunner, ATaskThatThrowsIsTracedAndTheRunnerGoesOn) {
    struct Case {
        const char* name;
        std::function<void()> body;
        const char* traced;
    };
    const Case cases[] = {
        {"picture download", [] { throw std::runtime_error("picture broken"); },
         "task 'picture download' ended by an exception: picture broken"},
        {"version check", [] { throw 7; }, "task 'version check' ended by an exception: not a standard exception"},
    };
    // Sets RELAYSTRIP_DEBUG to 1 for this test so the runner writes its exception trace to stderr.
    relaystrip::test::ScopedEnv debug("RELAYSTRIP_DEBUG", "1");
    TaskRunner runner;
    for (const Case& c : cases) {
        testing::internal::CaptureStderr();
        ASSERT_TRUE(runner.Start(c.name, [&c](std::stop_token) { c.body(); }));
        // WaitIdle comes before reading stderr so the task, and its trace, has finished before
        // capture stops.
        runner.WaitIdle();
        EXPECT_NE(testing::internal::GetCapturedStderr().find(c.traced), std::string::npos) << c.name;
    }
    // A last task must still run after two tasks ended by exceptions, showing the runner keeps
    // working.
    std::promise<void> ran;
    ASSERT_TRUE(runner.Start("after", [&](std::stop_token) { ran.set_value(); }));
    ran.get_future().get();
}

// What DllCanUnloadNow asks: busy while a task runs, idle (and every thread joined)
// once it has ended.
TEST(TaskRunner, BusyWhileATaskRunsAndIdleAfterItEnds) {
    TaskRunner runner;
    EXPECT_FALSE(runner.Busy());
    std::promise<void> gate;
    std::shared_future<void> opened = gate.get_future().share();
    // The shared_future is captured by value, so the task holds its own handle to the gate.
    ASSERT_TRUE(runner.Start("send", [opened](std::stop_token) { opened.wait(); }));
    EXPECT_TRUE(runner.Busy());
    EXPECT_TRUE(runner.Busy());  // asking does not wait for the task
    gate.set_value();
    runner.WaitIdle();
    EXPECT_FALSE(runner.Busy());
    // Zero after WaitIdle means the ended task's thread has been joined, not merely finished.
    EXPECT_EQ(runner.ThreadsHeld(), 0u);
}

TEST(TaskRunner, FinishedThreadsAreReapedDuringALongSession) {
    TaskRunner runner;
    std::atomic<int> ran{0};
    for (int i = 0; i < 100; ++i) {
        ASSERT_TRUE(runner.Start("short", [&ran](std::stop_token) { ++ran; }));
        runner.WaitIdle();
        // Run one at a time, at most one finished thread may be held after each task, so ended
        // threads are reaped as new ones start rather than piling up over 100 runs.
        ASSERT_LE(runner.ThreadsHeld(), 1u) << "after task " << i;
    }
    EXPECT_EQ(ran.load(), 100);
    EXPECT_FALSE(runner.Busy());
    EXPECT_EQ(runner.ThreadsHeld(), 0u);
}

TEST(TaskRunner, RefusesTasksAfterShutdownAndDropsThemUnrun) {
    TaskRunner runner;
    runner.Shutdown();
    // The task captures this shared_ptr; a use_count of 1 after Start returns false shows the
    // refused callable was destroyed without being kept or run.
    auto captured = std::make_shared<int>(0);
    bool ran = false;
    EXPECT_FALSE(runner.Start("late", [captured, &ran](std::stop_token) { ran = true; }));
    EXPECT_FALSE(ran);
    EXPECT_EQ(captured.use_count(), 1);
    EXPECT_FALSE(runner.Busy());
}

TEST(TaskRunner, ATaskSeesItsOwnTokenAsTheCurrentOne) {
    // Outside any task the current token has no stop state at all.
    EXPECT_FALSE(CurrentStopToken().stop_possible());
    TaskRunner runner;
    std::promise<bool> possible;
    std::atomic<bool> stoppedThroughCurrent{false};
    ASSERT_TRUE(runner.Start("flow", [&](std::stop_token) {
        possible.set_value(CurrentStopToken().stop_possible());
        // Waiting on CurrentStopToken instead of the parameter shows it shares the stop state that
        // CancelAll signals.
        WaitForStop(CurrentStopToken());
        stoppedThroughCurrent = true;
    }));
    EXPECT_TRUE(possible.get_future().get());
    runner.CancelAll();
    runner.WaitIdle();
    EXPECT_TRUE(stoppedThroughCurrent.load());
}

TEST(TaskRunner, TheModuleRunnerRunsTasks) {
    TaskRunner& runner = platform::tasks::ModuleTaskRunner();
    // Each call returns the same instance.
    EXPECT_EQ(&runner, &platform::tasks::ModuleTaskRunner());
    std::promise<void> ran;
    ASSERT_TRUE(runner.Start("module task", [&](std::stop_token) { ran.set_value(); }));
    ran.get_future().get();
    runner.WaitIdle();
    EXPECT_FALSE(runner.Busy());
}

}  // namespace
