#pragma once

#include <string>

// The one seam through which the core shows message boxes and asks modal questions.
// The toolbar puts a Qt implementation behind it, relaystrip-cli a terminal one, and
// tests a recorder that answers from a script and keeps every box shown.
//
// Threads: an implementation is called on the user-interface thread only. A worker shows
// a box through a MessageBoxesProxy (view_proxies.h): the box is shown on the UI thread
// while the worker waits for the button, and the UI thread goes on handling events
// meanwhile. When the boxes' owner is gone, the dispatcher has shut down or the task is
// cancelled, the worker gets the box's cancel answer (CancelAnswerOf).
namespace platform::ui {

enum class Icon { None, Error, Warning, Information, Exclamation, Question };
enum class Buttons { Ok, OkCancel, YesNo, YesNoCancel, RetryCancel };
enum class Answer { Ok, Cancel, Yes, No, Retry };

struct MessageBox {
    std::u16string text;
    std::u16string caption;
    Icon icon = Icon::None;
    Buttons buttons = Buttons::Ok;
};

// The answer a box gives when it is dismissed the default way: its first button.
constexpr Answer FirstButtonOf(Buttons buttons) {
    switch (buttons) {
        case Buttons::Ok:
        case Buttons::OkCancel:
            return Answer::Ok;
        case Buttons::YesNo:
        case Buttons::YesNoCancel:
            return Answer::Yes;
        case Buttons::RetryCancel:
            return Answer::Retry;
    }
    return Answer::Ok;
}

class MessageBoxes {
public:
    virtual ~MessageBoxes() = default;
    // Shows the box modally and returns the button pressed. On the UI thread; workers
    // go through MessageBoxesProxy.
    virtual Answer Show(const MessageBox& box) = 0;
};

}  // namespace platform::ui
