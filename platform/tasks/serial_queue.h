#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>

#include "platform/tasks/task_runner.h"

// Tasks that must not overlap and must keep their order (calls into an applet module, page
// messages to a strip) run one at a time on a worker of a TaskRunner. The queue starts a
// worker when a task waits and none runs; the worker ends when nothing is left, so an idle
// queue holds no thread. Threads are the runner's: closing or destroying the queue never
// joins one (the UI thread may do either), and the runner's Shutdown joins them on the way
// out. What a worker uses lives in a shared state, so a queue may go while its worker still
// finishes the task in hand.
namespace platform::tasks {

class SerialQueue {
public:
    using Task = std::function<void(std::stop_token stop)>;

    // Tasks waiting beyond maxWaiting are refused, so a caller (a page) cannot pile up work.
    SerialQueue(TaskRunner& runner, std::string name,
                std::size_t maxWaiting = std::numeric_limits<std::size_t>::max());
    // Closes the queue; the running task ends on its own.
    ~SerialQueue();

    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    // False when the queue is closed or full, or the runner refused a worker; the task is
    // then dropped without running.
    bool Post(Task task);

    // Refuses new tasks and drops the waiting ones; the running one is not waited for.
    void Close();

    // Waits until no task runs or waits (exit paths and tests, never the UI thread).
    void WaitIdle();

private:
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        std::deque<Task> waiting;
        bool workerRunning = false;
        bool closed = false;
    };
    static void Drain(const std::shared_ptr<State>& state, const std::string& name, std::stop_token stop);

    TaskRunner& m_runner;
    const std::string m_name;
    const std::size_t m_maxWaiting;
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

}  // namespace platform::tasks
