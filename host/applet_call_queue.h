#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

// The one worker on which bandhost calls into applet modules. An applet's methods may
// block (they send over ipc, and ShowBar talks to the automation endpoint that bandhost's
// own UI thread serves), so the UI thread only queues calls here and never waits for one.
// Calls run one at a time in the order they were queued. The worker is owned, never
// detached: Close() joins it on the way out.
namespace bandhost {

class AppletCallQueue {
public:
    // Calls waiting beyond this many are refused: a page cannot pile up work.
    static constexpr std::size_t kMaxWaiting = 64;

    AppletCallQueue() = default;
    ~AppletCallQueue();
    AppletCallQueue(const AppletCallQueue&) = delete;
    AppletCallQueue& operator=(const AppletCallQueue&) = delete;

    // False when the queue is closed or full; the call is then dropped.
    bool Post(std::function<void()> call);
    // Refuses new calls, drops the waiting ones (after the running one ends) and joins
    // the worker. For exit paths only.
    void Close();
    // Waits until nothing runs or waits (tests).
    void WaitIdle();

private:
    void Run(std::stop_token stop);

    std::mutex m_mutex;
    std::condition_variable_any m_changed;
    std::deque<std::function<void()>> m_waiting;
    bool m_running = false;
    bool m_closed = false;
    std::optional<std::jthread> m_worker;
};

}  // namespace bandhost
