/*
 * Keeps posted work in a mutex-guarded queue that runs only when the thread that made the
 * dispatcher calls RunPending or RunUntil. Each item is moved out and the lock released before it
 * runs, so running work may post again or take other locks. After Shutdown, posts are refused and
 * the waiting work is destroyed unrun.
 */
#include "platform/ui/queue_ui_dispatcher.h"

#include <utility>

namespace platform::ui {

QueueUiDispatcher::QueueUiDispatcher() : m_uiThread(std::this_thread::get_id()) {}

QueueUiDispatcher::~QueueUiDispatcher() { Shutdown(); }

bool QueueUiDispatcher::Post(std::function<void()> work) {
    {
        std::lock_guard lock(m_mutex);
        if (!m_shutDown && work) {
            m_queue.push_back(std::move(work));
            m_posted.notify_all();
            return true;
        }
    }
    return false;  // the work is destroyed here, outside the lock
}

bool QueueUiDispatcher::IsUiThread() const { return std::this_thread::get_id() == m_uiThread; }

void QueueUiDispatcher::Shutdown() {
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard lock(m_mutex);
        m_shutDown = true;
        dropped.swap(m_queue);
        m_posted.notify_all();
    }
    // Destroying the dropped work releases whoever waits on it; that may take other
    // locks, so it happens outside this one.
    dropped.clear();
}

// Expects the lock held and returns with it held again. The closure is destroyed before relocking,
// so its captures are released outside the lock.
bool QueueUiDispatcher::RunOne(std::unique_lock<std::mutex>& lock) {
    if (m_queue.empty()) {
        return false;
    }
    std::function<void()> work = std::move(m_queue.front());
    m_queue.pop_front();
    lock.unlock();
    RunPostedWork(work);
    work = nullptr;
    lock.lock();
    return true;
}

// Loops until the queue is empty, so work posted by running work runs in the same call. Returns
// the count that ran.
std::size_t QueueUiDispatcher::RunPending() {
    if (!IsUiThread()) {
        return 0;
    }
    std::size_t ran = 0;
    std::unique_lock lock(m_mutex);
    while (RunOne(lock)) {
        ++ran;
    }
    return ran;
}

// Checks done before each wait and runs at most one item between checks. With two items queued and
// done true after the first, it runs one and returns true.
bool QueueUiDispatcher::RunUntil(const std::function<bool()>& done) {
    if (!IsUiThread()) {
        return false;
    }
    std::unique_lock lock(m_mutex);
    for (;;) {
        lock.unlock();
        bool finished = done();
        lock.lock();
        if (finished) {
            return true;
        }
        m_posted.wait(lock, [this] { return m_shutDown || !m_queue.empty(); });
        if (m_shutDown) {
            return false;
        }
        RunOne(lock);
    }
}

// Runs nothing, only reports: true once work waits, false after shutdown.
bool QueueUiDispatcher::WaitPending() {
    std::unique_lock lock(m_mutex);
    m_posted.wait(lock, [this] { return m_shutDown || !m_queue.empty(); });
    return !m_shutDown;
}

}  // namespace platform::ui
