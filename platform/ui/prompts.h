#pragma once

#include <string>

// The modal questions the core's flows ask: the login dialog and the composer's two
// confirmations. Behind the same seam as the message boxes: Qt in the toolbar, the
// terminal in relaystrip-cli, a scripted recorder in tests.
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
