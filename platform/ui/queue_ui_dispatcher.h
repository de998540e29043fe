#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/ui/ui_dispatcher.h"

// A UI thread without an event loop: posted work waits in a queue until the thread that
// made the dispatcher runs it. relaystrip-cli's main thread and the tests' "UI thread"
// work this way. Running work may itself run the queue (as a modal dialog's loop does).
namespace platform::ui {

class QueueUiDispatcher final : public UiDispatcher {
public:
    QueueUiDispatcher();  // the constructing thread becomes the UI thread
    ~QueueUiDispatcher() override;

    bool Post(std::function<void()> work) override;
    bool IsUiThread() const override;
    void Shutdown() override;

    // UI thread: runs queued work, including work posted meanwhile, until the queue is
    // empty. Returns how many closures ran; 0 on any other thread.
    std::size_t RunPending();

    // UI thread: runs work as it arrives until done() holds (checked first and after
    // each closure) or the dispatcher shuts down; false in the latter case and on any
    // other thread. A worker that makes done() true posts something to wake the loop.
    bool RunUntil(const std::function<bool()>& done);

    // Waits, without running it, until work is queued; false once shut down.
    bool WaitPending();

private:
    bool RunOne(std::unique_lock<std::mutex>& lock);

    const std::thread::id m_uiThread;
    mutable std::mutex m_mutex;
    std::condition_variable m_posted;
    std::deque<std::function<void()>> m_queue;
    bool m_shutDown = false;
};

}  // namespace platform::ui
