#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/tasks/task_runner.h"
#include "platform/ui/message_box.h"
#include "platform/ui/prompts.h"
#include "platform/ui/strip_view.h"
#include "service/account_context.h"

// The toolbar's log-in step.

// What the log-in step ends with.
struct LoginStepOutcome {
    // 1 logged in, 0 the request could not be sent, -1 cancelled, refused or no connection.
    int result = -1;
    // The step has told the user (a box it showed, or the dialog the user cancelled): the
    // command that ran it shows no second box.
    bool errorShown = false;
    bool LoggedIn() const { return result == 1; }
};

// The log-in step the toolbar commands run: asks for credentials as the log-in option
// requires, checks them by fetching the address book and loops until a list is
// obtained. The strip is only made busy while it runs.
LoginStepOutcome EnsureLogin(platform::ui::StripView& strip, platform::ui::MessageBoxes& boxes, platform::ui::Prompts& prompts,
                AddressBookCheck& addressBook, bool reportSendFailure,
                AccountContext account = AccountContext::Process());

// Asynchronous form for the toolbar (the strip's commands, the page message). Call on the
// UI thread with the strip, boxes and prompts as proxies (view_proxies.h): EnsureLogin
// runs on a worker of runner, the log-in dialog and the boxes are shown on the UI thread
// while the worker waits, and done gets EnsureLogin's outcome (wrap it with OnUiThread,
// service/flow_outcome.h, to have it on the UI thread). The address book and the account
// must outlive the runner's workers (the process-wide ones do). False when the runner
// refused the task (the module is closing): nothing ran and done is not called.
bool EnsureLoginAsync(std::shared_ptr<platform::ui::StripView> strip, std::shared_ptr<platform::ui::MessageBoxes> boxes,
                      std::shared_ptr<platform::ui::Prompts> prompts, AddressBookCheck& addressBook,
                      bool reportSendFailure, AccountContext account, std::function<void(LoginStepOutcome outcome)> done,
                      platform::tasks::TaskRunner& runner = platform::tasks::ModuleTaskRunner());

// With option -1 no dialog can change the credentials, so a refusal is final: the step
// sends at most this many requests before it gives up.
inline constexpr int kSilentLoginAttempts = 1;

// The login dialog's prefill: the stored user name unless it is empty, is "@" followed
// by the default domain, or the log-in option is 1.
std::u16string LoginDialogPrefill(AccountContext account = AccountContext::Process());
