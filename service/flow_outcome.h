#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "platform/ui/ui_dispatcher.h"

// How a send ended, as a value: the CLI, the toolbar and the tests decide on it, never
// on the text of the box the flow showed.
enum class SendOutcome {
    Sent,          // the service took the message (for SMS also an answer without outcome)
    Refused,       // the service answered that it did not send it; see refusalReason
    Unreachable,   // no connection, the request could not be sent, or a status other than 2xx
    BadAnswer,     // an answer came back that cannot be read: it may or may not have gone
    NotLoggedIn,   // the log-in step did not end logged in
    Cancelled,     // the user declined a confirmation, or the view went away first
    InputProblem,  // nothing was posted: no message, no usable recipient, too many ...
};

struct SendReport {
    SendOutcome outcome = SendOutcome::InputProblem;
    std::string refusalReason;  // the service's reason, UTF-8, with Refused
};

// Wraps a completion that belongs to the UI thread so that a worker may call it (once):
// the call posts done(value) to the dispatcher. done is only moved through the worker;
// it runs, and is destroyed, on the UI thread. Once the dispatcher has shut down
// nothing runs. An empty done gives an empty function.
template <class Value>
std::function<void(Value)> OnUiThread(std::shared_ptr<platform::ui::UiDispatcher> ui,
                                      std::function<void(Value)> done) {
    if (!done) {
        return {};
    }
    auto handOver = std::make_shared<std::function<void(Value)>>(std::move(done));
    return [ui = std::move(ui), handOver](Value value) {
        ui->Post([handOver, value = std::move(value)]() mutable {
            std::function<void(Value)> run = std::move(*handOver);
            *handOver = nullptr;
            if (run) {
                run(std::move(value));
            }
        });
    };
}
