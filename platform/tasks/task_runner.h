#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>

// Owner of every worker thread a module starts. The plugin and relaystrip-cli each use
// ModuleTaskRunner(); a test makes runners of its own.
//
// How a flow uses it (the quick send, the log-in step, the composer's sends, the contact
// requests, the picture download):
//   - it is started from the UI thread with Start(name, task); the task gets the stop
//     token of its worker and checks it between steps (and in libcurl's progress
//     callback for long transfers), ending early when a stop is requested;
//   - it never touches a widget: it reaches the strip, composer, boxes and prompts
//     through the proxies of platform/ui (view_proxies.h), which queue each call to the
//     UI thread and make the worker wait when an answer is needed; such a wait ends with
//     a neutral answer when the task is cancelled (CurrentStopToken below);
//   - the module asks Busy() before it may be unloaded, and calls Shutdown() on its way
//     out (relaystrip-cli before main returns, the plugin before it is unloaded): left
//     to the runner's static destructor, tasks could outlive static objects that were
//     first used inside a task, as those are destroyed before the runner.
// No thread is ever detached, and the UI thread never waits for a task: only WaitIdle,
// Shutdown and the destructor wait, and they are for exit paths and tests.
namespace platform::tasks {

class TaskRunner {
public:
    using Task = std::function<void(std::stop_token stop)>;

    TaskRunner() = default;
    // Cancels every task and joins every worker. Never from one of its own tasks.
    ~TaskRunner();

    TaskRunner(const TaskRunner&) = delete;
    TaskRunner& operator=(const TaskRunner&) = delete;

    // Runs the task on a worker thread of its own. False when the runner has shut down
    // or no thread could be started; the task is then dropped without running. A task
    // that throws is ended there and traced; the process goes on.
    bool Start(std::string_view name, Task task);

    // Requests a stop on every task running now; tasks started later are not affected.
    void CancelAll();

    // True while a task runs. Workers that have finished their task are joined here
    // first, so "false" also means no thread of this runner is still executing.
    bool Busy();

    // Waits until no task runs (not for the UI thread: exit paths and tests).
    void WaitIdle();

    // Refuses new tasks, cancels the running ones and joins every worker. Afterwards the
    // runner stays closed. Never from one of its own tasks.
    void Shutdown();

    // Started threads not joined yet: the running ones and at most one finished one,
    // which the next worker to finish (or Busy, or Shutdown) joins.
    std::size_t ThreadsHeld() const;

private:
    static void RunTask(const std::string& name, const Task& task, std::stop_token stop);
    void RetireWorker(std::uint64_t id);

    mutable std::mutex m_mutex;
    std::condition_variable m_workerEnded;
    std::map<std::uint64_t, std::jthread> m_running;
    std::optional<std::jthread> m_finished;  // ended, not joined yet
    std::uint64_t m_nextId = 1;
    bool m_closed = false;
};

// The runner of this module (the plugin's or relaystrip-cli's), created on first use and
// shut down when the module's static objects are destroyed.
TaskRunner& ModuleTaskRunner();

// The stop token of the task running on this thread; a token that never stops on a
// thread that no TaskRunner started. The UI proxies end a worker's wait with it.
std::stop_token CurrentStopToken();

}  // namespace platform::tasks
