/*
 * Runs posted tasks one at a time, in posting order, on a worker that the runner starts only when
 * the queue goes from idle to busy. Post, the worker and Close share a State through a shared_ptr,
 * so the worker keeps it alive after the queue is gone. Its mutex guards the waiting tasks, the
 * closed flag and whether a worker runs, and its condition variable wakes WaitIdle.
 */
#include "platform/tasks/serial_queue.h"

#include <exception>
#include <utility>

#include "platform/trace/trace.h"

namespace platform::tasks {

SerialQueue::SerialQueue(TaskRunner& runner, std::string name, std::size_t maxWaiting)
    : m_runner(runner), m_name(std::move(name)), m_maxWaiting(maxWaiting) {}

SerialQueue::~SerialQueue() { Close(); }

bool SerialQueue::Post(Task task) {
    if (!task) {
        return false;
    }
    {
        std::lock_guard lock(m_state->mutex);
        // The running task is already popped, so with maxWaiting 2 and two tasks waiting a third
        // Post is refused.
        if (m_state->closed || m_state->waiting.size() >= m_maxWaiting) {
            return false;
        }
        m_state->waiting.push_back(std::move(task));
        if (m_state->workerRunning) {
            return true;  // the running worker takes it in turn
        }
        // Set under the lock before Start, so a Post in between only queues its task instead of
        // starting a second worker.
        m_state->workerRunning = true;
    }
    const bool started = m_runner.Start(m_name, [state = m_state, name = m_name](std::stop_token stop) {
        Drain(state, name, std::move(stop));
    });
    if (!started) {
        std::lock_guard lock(m_state->mutex);
        // Tasks other Posts queued meanwhile are dropped too.
        m_state->waiting.clear();
        m_state->workerRunning = false;
        m_state->changed.notify_all();
    }
    return started;
}

void SerialQueue::Drain(const std::shared_ptr<State>& state, const std::string& name, std::stop_token stop) {
    for (;;) {
        Task task;
        {
            std::lock_guard lock(state->mutex);
            // Clearing workerRunning in the same locked step that finds the queue empty means a
            // racing Post either has its task taken here or starts a new worker.
            if (state->waiting.empty() || stop.stop_requested()) {
                state->waiting.clear();
                state->workerRunning = false;
                state->changed.notify_all();
                return;
            }
            task = std::move(state->waiting.front());
            state->waiting.pop_front();
        }
        // One task's failure does not take the ones behind it along.
        try {
            task(stop);
        } catch (const std::exception& error) {
            trace::Line("task '" + name + "' ended by an exception: " + error.what());
        } catch (...) {
            trace::Line("task '" + name + "' ended by an exception");
        }
    }
}

void SerialQueue::Close() {
    std::deque<Task> dropped;  // their captures go after the lock is let go
    std::lock_guard lock(m_state->mutex);
    m_state->closed = true;
    dropped.swap(m_state->waiting);
    m_state->changed.notify_all();
}

void SerialQueue::WaitIdle() {
    std::unique_lock lock(m_state->mutex);
    m_state->changed.wait(lock, [this] { return m_state->waiting.empty() && !m_state->workerRunning; });
}

}  // namespace platform::tasks
