#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <utility>

#include "platform/tasks/task_runner.h"
#include "platform/ui/ui_dispatcher.h"
#include "platform/ui/view_ref.h"

// The two ways a proxy calls its view: PostToView for a call without an answer (queued,
// the caller goes on) and AskView for one with an answer (the worker waits for the UI
// thread). On the UI thread both call the view directly, so a proxy used there cannot
// deadlock on itself.
namespace platform::ui {

namespace detail {

// Where the UI thread puts the answer a worker waits for.
template <class T>
class ReplySlot {
public:
    void Fulfil(T value) {
        std::lock_guard lock(m_mutex);
        if (!m_done) {
            m_value = std::move(value);
            m_done = true;
        }
        m_changed.notify_all();
    }

    // The posted call was destroyed without running (dispatcher shut down).
    void Abandon() {
        std::lock_guard lock(m_mutex);
        m_done = true;
        m_changed.notify_all();
    }

    // True once the worker stopped waiting; the UI thread then skips the call, so no
    // prompt is shown that nobody will read.
    bool WaiterGone() const {
        std::lock_guard lock(m_mutex);
        return m_waiterGone;
    }

    // Worker: the answer, or the neutral one when the call was dropped or the task was
    // asked to stop.
    T Wait(std::stop_token stop, T neutral) {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, stop, [this] { return m_done; });
        if (m_value) {
            return std::move(*m_value);
        }
        m_waiterGone = true;
        return neutral;
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable_any m_changed;
    std::optional<T> m_value;
    bool m_done = false;
    bool m_waiterGone = false;
};

// Shared by every copy of one posted call; the last copy to go releases the waiter
// unless the call already answered.
template <class T>
class AbandonOnDrop {
public:
    explicit AbandonOnDrop(std::shared_ptr<ReplySlot<T>> slot) : m_slot(std::move(slot)) {}
    ~AbandonOnDrop() { m_slot->Abandon(); }
    AbandonOnDrop(const AbandonOnDrop&) = delete;
    AbandonOnDrop& operator=(const AbandonOnDrop&) = delete;

private:
    std::shared_ptr<ReplySlot<T>> m_slot;
};

}  // namespace detail

// Queues call(view) to the UI thread; nothing happens when the view is gone by then.
template <class View, class Call>
void PostToView(UiDispatcher& ui, const ViewRef<View>& view, Call call) {
    if (ui.IsUiThread()) {
        if (std::shared_ptr<View> target = view.Lock()) {
            call(*target);
        }
        return;
    }
    ui.Post([view, call = std::move(call)] {
        if (std::shared_ptr<View> target = view.Lock()) {
            call(*target);
        }
    });
}

// Runs call(view) on the UI thread and returns its answer to the waiting worker. The
// neutral answer comes back instead when the view is gone, the dispatcher has shut
// down, or the worker's task is cancelled (platform::tasks::CurrentStopToken); a task
// already cancelled asks nothing.
template <class T, class View, class Call>
T AskView(UiDispatcher& ui, const ViewRef<View>& view, T neutral, Call call) {
    if (ui.IsUiThread()) {
        std::shared_ptr<View> target = view.Lock();
        return target ? call(*target) : neutral;
    }
    std::stop_token stop = platform::tasks::CurrentStopToken();
    if (stop.stop_requested()) {
        return neutral;
    }
    auto slot = std::make_shared<detail::ReplySlot<T>>();
    auto guard = std::make_shared<detail::AbandonOnDrop<T>>(slot);
    ui.Post([slot, guard, view, neutral, call = std::move(call)] {
        if (slot->WaiterGone()) {
            return;
        }
        std::shared_ptr<View> target = view.Lock();
        slot->Fulfil(target ? call(*target) : neutral);
    });
    guard.reset();  // from here only the posted call holds it
    return slot->Wait(std::move(stop), std::move(neutral));
}

}  // namespace platform::ui
