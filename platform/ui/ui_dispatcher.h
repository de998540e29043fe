#pragma once

#include <functional>

// The one way work reaches the user-interface thread. The toolbar puts a Qt event-loop
// form behind it (qt_ui_dispatcher.h); relaystrip-cli and tests use a queue their own
// thread drains (queue_ui_dispatcher.h). Workers never call a view directly: they go
// through the proxies of view_proxies.h, which post here.
namespace platform::ui {

class UiDispatcher {
public:
    virtual ~UiDispatcher() = default;

    // Queues the work to run on the UI thread after everything posted before it; may be
    // called from any thread. False once shut down: the work is then destroyed unrun, as
    // is any work still queued at shutdown, so whatever waits on it is released.
    virtual bool Post(std::function<void()> work) = 0;

    // True on the thread that runs the posted work.
    virtual bool IsUiThread() const = 0;

    // Drops queued work and refuses new posts. Called on the UI thread when the module
    // closes, before the views go.
    virtual void Shutdown() = 0;
};

// Runs one posted closure for a dispatcher. An exception it throws is traced and ends
// there: it must not unwind through an event loop.
void RunPostedWork(const std::function<void()>& work) noexcept;

}  // namespace platform::ui
