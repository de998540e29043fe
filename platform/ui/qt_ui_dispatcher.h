#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/ui/ui_dispatcher.h"

class QObject;
class QThread;

// The toolbar's UiDispatcher: posted work runs from the Qt event loop of the thread that
// made the dispatcher (the application's UI thread), in the order posted, and also
// while a modal dialog's loop runs there.
namespace platform::ui {

class QtUiDispatcher final : public UiDispatcher {
public:
    QtUiDispatcher();  // on the UI thread
    ~QtUiDispatcher() override;

    QtUiDispatcher(const QtUiDispatcher&) = delete;
    QtUiDispatcher& operator=(const QtUiDispatcher&) = delete;

    bool Post(std::function<void()> work) override;
    bool IsUiThread() const override;
    void Shutdown() override;

private:
    QThread* const m_uiThread;
    // Cleared at shutdown; work already delivered to the event loop checks it, for a
    // shutdown made off the UI thread, whose context is deleted later.
    const std::shared_ptr<std::atomic<bool>> m_open;
    std::mutex m_mutex;      // orders posts against shutdown
    QObject* m_context;      // receiver of the queued calls; deleting it drops them
};

}  // namespace platform::ui
