/*
 * Runs posted calls one at a time, in posting order, on a single worker thread that starts lazily.
 * The calls wait in a bounded deque guarded by m_mutex. m_changed wakes the worker on Post and
 * wakes WaitIdle when a call ends. Close stops and joins the worker, and after that Post refuses.
 */
#include "host/applet_call_queue.h"

#include <exception>
#include <string>

#include "platform/trace/trace.h"

namespace bandhost {

AppletCallQueue::~AppletCallQueue() { Close(); }

// The worker starts with the first accepted call, so a queue that is never posted to never makes a
// thread.
bool AppletCallQueue::Post(std::function<void()> call) {
    std::lock_guard lock(m_mutex);
    if (m_closed || m_waiting.size() >= kMaxWaiting) {
        return false;
    }
    m_waiting.push_back(std::move(call));
    if (!m_worker) {
        m_worker.emplace([this](std::stop_token stop) { Run(stop); });
    }
    m_changed.notify_all();
    return true;
}

void AppletCallQueue::Run(std::stop_token stop) {
    for (;;) {
        std::function<void()> call;
        {
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, stop, [this] { return !m_waiting.empty(); });
            if (stop.stop_requested()) {
                return;
            }
            call = std::move(m_waiting.front());
            m_waiting.pop_front();
            // m_running is set in the same locked step as the pop, so WaitIdle never sees an empty
            // queue while a taken call has not yet run.
            m_running = true;
        }
        try {
            call();
        } catch (const std::exception& error) {
            platform::trace::Line(std::string("bandhost: an applet call failed: ") + error.what());
        } catch (...) {
            platform::trace::Line(std::string_view("bandhost: an applet call failed"));
        }
        // What the call held (an applet reference) goes before the queue counts as idle.
        call = nullptr;
        std::lock_guard lock(m_mutex);
        m_running = false;
        m_changed.notify_all();
    }
}

// The waiting calls and the worker are moved out under the lock. They are destroyed after it, so
// what they captured is released without holding m_mutex, and a second Close finds no worker.
void AppletCallQueue::Close() {
    std::optional<std::jthread> worker;
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard lock(m_mutex);
        m_closed = true;
        dropped.swap(m_waiting);
        worker.swap(m_worker);
    }
    // Joined outside the lock: the running call ends first.
    if (worker) {
        worker->request_stop();
        worker->join();
    }
}

void AppletCallQueue::WaitIdle() {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_waiting.empty() && !m_running; });
}

}  // namespace bandhost
