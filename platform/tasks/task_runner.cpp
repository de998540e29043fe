#include "platform/tasks/task_runner.h"

#include <exception>
#include <system_error>
#include <utility>

#include "platform/trace/trace.h"

namespace platform::tasks {

namespace {

thread_local std::stop_token t_currentStop;

void TraceTask(std::string_view name, std::string_view event, std::string_view what) {
    std::string line = "task '";
    line.append(name);
    line += "' ";
    line.append(event);
    line += ": ";
    line.append(what);
    trace::Line(std::string_view(line));
}

}  // namespace

TaskRunner::~TaskRunner() { Shutdown(); }

bool TaskRunner::Start(std::string_view name, Task task) {
    if (!task) {
        return false;
    }
    std::lock_guard lock(m_mutex);
    if (m_closed) {
        return false;
    }
    std::uint64_t id = m_nextId++;
    // The slot is filed before the thread starts and the lock is held until it holds the
    // thread, so a task that ends at once still finds itself in m_running when it retires.
    auto slot = m_running.try_emplace(id).first;
    try {
        slot->second =
            std::jthread([this, id, name = std::string(name), task = std::move(task)](std::stop_token stop) mutable {
                RunTask(name, task, std::move(stop));
                task = nullptr;  // the task's captures go while the runner still counts it
                RetireWorker(id);
            });
    } catch (const std::system_error& error) {
        m_running.erase(slot);
        TraceTask(name, "could not start", error.what());
        return false;
    }
    return true;
}

void TaskRunner::RunTask(const std::string& name, const Task& task, std::stop_token stop) {
    t_currentStop = stop;
    try {
        task(std::move(stop));
    } catch (const std::exception& error) {
        TraceTask(name, "ended by an exception", error.what());
    } catch (...) {
        TraceTask(name, "ended by an exception", "not a standard exception");
    }
    t_currentStop = std::stop_token();
}

void TaskRunner::RetireWorker(std::uint64_t id) {
    std::optional<std::jthread> previous;
    {
        std::lock_guard lock(m_mutex);
        auto node = m_running.extract(id);
        if (node) {
            // This worker stays held until someone joins it; it joins the one that finished
            // before it, so finished threads never pile up in a long session.
            previous = std::exchange(m_finished, std::move(node.mapped()));
        }
        m_workerEnded.notify_all();
    }
    if (previous && previous->joinable()) {
        previous->join();  // that worker has retired: it is only returning
    }
}

void TaskRunner::CancelAll() {
    std::lock_guard lock(m_mutex);
    for (auto& [id, worker] : m_running) {
        worker.request_stop();
    }
}

bool TaskRunner::Busy() {
    std::optional<std::jthread> finished;
    {
        std::lock_guard lock(m_mutex);
        if (!m_running.empty()) {
            return true;
        }
        finished = std::exchange(m_finished, std::nullopt);
    }
    if (finished && finished->joinable()) {
        finished->join();
    }
    return false;
}

void TaskRunner::WaitIdle() {
    std::unique_lock lock(m_mutex);
    m_workerEnded.wait(lock, [this] { return m_running.empty(); });
}

void TaskRunner::Shutdown() {
    std::optional<std::jthread> finished;
    {
        std::unique_lock lock(m_mutex);
        m_closed = true;
        for (auto& [id, worker] : m_running) {
            worker.request_stop();
        }
        m_workerEnded.wait(lock, [this] { return m_running.empty(); });
        finished = std::exchange(m_finished, std::nullopt);
    }
    if (finished && finished->joinable()) {
        finished->join();
    }
}

std::size_t TaskRunner::ThreadsHeld() const {
    std::lock_guard lock(m_mutex);
    return m_running.size() + (m_finished ? 1 : 0);
}

TaskRunner& ModuleTaskRunner() {
    static TaskRunner runner;
    return runner;
}

std::stop_token CurrentStopToken() { return t_currentStop; }

}  // namespace platform::tasks
