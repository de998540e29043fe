#pragma once

#include <functional>
#include <memory>
#include <utility>

// How a view proxy reaches the real view, on the UI thread only. A view the core owns
// is held as a weak_ptr; a widget whose lifetime the toolkit owns is reached through a
// resolver that answers null once the widget is gone (qt_view_ref.h builds it on a
// QPointer). Either way the proxy never keeps the view alive and never holds a raw
// pointer off the UI thread.
namespace platform::ui {

template <class View>
class ViewRef {
public:
    ViewRef() = default;  // refers to no view: every call through it is inert

    explicit ViewRef(std::weak_ptr<View> view) : m_weak(std::move(view)) {}

    // resolve() is called on the UI thread only and answers the view or null.
    explicit ViewRef(std::function<View*()> resolve) : m_resolve(std::move(resolve)) {}

    // UI thread only: the view for the length of one call, or null when it is gone.
    std::shared_ptr<View> Lock() const {
        if (m_resolve) {
            View* view = m_resolve();
            // Not owning: the toolkit owns the widget, and it cannot go away on this
            // thread while the call runs.
            return view != nullptr ? std::shared_ptr<View>(std::shared_ptr<void>(), view) : nullptr;
        }
        return m_weak.lock();
    }

private:
    std::weak_ptr<View> m_weak;
    std::function<View*()> m_resolve;
};

}  // namespace platform::ui
