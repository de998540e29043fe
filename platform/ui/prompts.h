#pragma once

#include <string>

// The modal questions the core's flows ask: the login dialog and the composer's two
// confirmations. Behind the same seam as the message boxes: Qt in the toolbar, the
// terminal in relaystrip-cli, a scripted recorder in tests.
//
// Threads: an implementation is called on the user-interface thread only. A flow running
// on a worker asks through a PromptsProxy (view_proxies.h): the dialog is shown on the
// UI thread, which keeps handling events while it is open, and the worker waits for the
// answer; the UI thread never waits for a worker. When the dialog's owner is gone, the
// dispatcher has shut down or the task is cancelled, the worker gets a cancelled login
// and an unconfirmed question.
namespace platform::ui {

struct LoginRequest {
    bool showError = false;   // the error line ("loginform.error.label") is visible
    std::u16string userName;  // prefilled into the user name edit; empty leaves it empty
};

struct LoginAnswer {
    bool confirmed = false;  // the login button (IDOK); anything else cancels
    std::u16string userName;
    std::u16string password;
};

enum class Confirmation {
    SendEmptyMessage,  // the composer is about to send a message without content
    DiscardChanges,    // the composer is closed with unsent content
};

class Prompts {
public:
    virtual ~Prompts() = default;
    // Shows the login dialog modally and returns what was typed. The dialog only
    // collects; storing the credentials is the caller's business.
    virtual LoginAnswer AskLogin(const LoginRequest& request) = 0;
    // True when the user confirmed (OK).
    virtual bool Confirm(Confirmation question) = 0;
};

}  // namespace platform::ui
