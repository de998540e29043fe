#pragma once

#include <QObject>
#include <QPointer>
#include <functional>
#include <type_traits>

#include "platform/ui/view_ref.h"

// A ViewRef to a view whose lifetime Qt owns. The QPointer is only read on the UI thread
// (where the widget is also destroyed); workers merely copy it along with the queued
// call. Make it on the UI thread.
namespace platform::ui {

// owner: the QObject whose destruction ends the view (the widget itself, or the window a
// non-QObject implementation belongs to); view: the interface to call.
template <class View>
ViewRef<View> QtViewRef(QObject* owner, View* view) {
    QPointer<QObject> guard(owner);
    return ViewRef<View>(std::function<View*()>([guard, view]() -> View* { return guard.isNull() ? nullptr : view; }));
}

// For a widget that implements the view itself.
template <class View, class Widget>
ViewRef<View> QtViewRef(Widget* widget) {
    static_assert(std::is_base_of_v<QObject, Widget> && std::is_base_of_v<View, Widget>);
    return QtViewRef<View>(static_cast<QObject*>(widget), static_cast<View*>(widget));
}

}  // namespace platform::ui
