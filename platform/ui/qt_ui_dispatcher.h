#pragma once

#include <functional>
#include <memory>

#include "platform/ui/ui_dispatcher.h"

class QObject;
class QThread;

// The toolbar's UiDispatcher: posted work runs from the Qt event loop of the thread that
// made the dispatcher (the application's UI thread), in the order posted, and also while
// a modal dialog's loop runs there.
//
// The work waits in a queue of our own and each post only queues a wake-up event that
// carries nothing. That way every closure is run and destroyed on the UI thread (the
// queued-functor form of QMetaObject::invokeMethod may destroy the functor on the posting
// thread, with whatever it captured), and all hand-over between threads goes through
// one std::mutex that ThreadSanitizer sees, even though the Qt libraries themselves are
// not instrumented.
namespace platform::ui {

class QtUiDispatcher final : public UiDispatcher {
public:
    QtUiDispatcher();  // on any thread: the work always runs on the application's thread
    ~QtUiDispatcher() override;

    QtUiDispatcher(const QtUiDispatcher&) = delete;
    QtUiDispatcher& operator=(const QtUiDispatcher&) = delete;

    bool Post(std::function<void()> work) override;
    bool IsUiThread() const override;
    void Shutdown() override;

    struct Queue;  // shared with the receiver of the wake-up events

private:
    QThread* const m_uiThread;
    const std::shared_ptr<Queue> m_queue;
};

}  // namespace platform::ui
