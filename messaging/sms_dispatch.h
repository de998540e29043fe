#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/tasks/task_runner.h"
#include "platform/ui/composer_view.h"
#include "platform/ui/message_box.h"
#include "platform/ui/prompts.h"
#include "platform/ui/strip_view.h"
#include "platform/ui/ui_dispatcher.h"
#include "service/flow_outcome.h"
#include "service/account_context.h"

// The two ways an SMS leaves the toolbar: the quick send of the strip's two boxes and
// the composer's Send in SMS mode. Both resolve and check the recipients, post one
// SendSMS document, tell the user the outcome and append a record to the sent log.

// The strip's two boxes as the command found them, read once on the UI thread: no worker
// reads the strip.
struct QuickSendDraft {
    std::u16string message;     // as the box holds it, which may be its placeholder text
    std::u16string recipients;  // as typed
};

// Everything a quick send works through. The views are shared: on a worker they are the
// proxies of platform/ui/view_proxies.h, which go inert when the strip is closed, so a
// worker keeps nothing alive that the UI owns. The address book and the account are
// the process-wide ones (or a test's own, made before and destroyed after its runner):
// the runner joins every worker before the module's static objects go.
struct QuickSendContext {
    std::shared_ptr<platform::ui::StripView> strip;
    std::shared_ptr<platform::ui::MessageBoxes> boxes;
    std::shared_ptr<platform::ui::Prompts> prompts;
    AddressBookCheck& addressBook;
    AccountContext account;
    // Starts the quick send's worker.
    platform::tasks::TaskRunner& runner = platform::tasks::ModuleTaskRunner();
    // Called once where the flow ends with its outcome; OnUiThread (service/flow_outcome.h)
    // makes it reach the UI thread.
    std::function<void(SendReport)> finished;
    QuickSendDraft draft;
};

enum class SendCommandVariant {
    SendButton,  // strip button and Enter in the recipient box
    LogoMenu,    // the compact strip's menu item: its own connection-error wording
};

// The strip's Send command on the draft: log-in step when needed, then the check of the
// boxes and the send itself; when still not logged in, the connection-error box unless
// the log-in step already showed one (outcome NotLoggedIn). Synchronous: the exchanges
// run on the calling thread, so the toolbar calls SendButtonCommandAsync; relaystrip-cli,
// which has no UI thread, may call this one.
void SendButtonCommand(const QuickSendContext& context, SendCommandVariant variant = SendCommandVariant::SendButton);

// Asynchronous form for the toolbar's Send button, Enter and the logo menu item. Call on
// the UI thread with the draft read from the strip and the strip, boxes and prompts as
// proxies (view_proxies.h): it starts SendButtonCommand on one worker of context.runner
// and returns at once. The order of
// effects on the strip and the boxes is the synchronous form's; context.finished gets
// the outcome (wrap it with OnUiThread to have it on the UI thread). False when the
// runner refused the task (the module is closing): nothing ran and finished is not
// called.
bool SendButtonCommandAsync(QuickSendContext context, SendCommandVariant variant = SendCommandVariant::SendButton);

// What the check of the draft decides: send it, or open the composer with what was typed
// (the recipients do not resolve to a usable list, or there is no message).
enum class QuickSendDecision { Send, OpenComposer };
QuickSendDecision DecideQuickSend(const QuickSendDraft& draft, TextTable& texts);

// The quick send of the draft itself: every effect on the strip goes through the view in
// order; the Send button is disabled first and enabled again last. Returns 0, and the
// outcome in *report when given (context.finished is not called here).
int QuickSendWorker(const QuickSendContext& context, SendReport* report = nullptr);

// --- The composer ------------------------------------------------------------------

// As QuickSendContext: the views shared (proxies when the send runs on a worker).
struct ComposerContext {
    std::shared_ptr<platform::ui::ComposerView> composer;
    std::shared_ptr<platform::ui::MessageBoxes> boxes;
    std::shared_ptr<platform::ui::Prompts> prompts;
    AccountContext account;
    platform::tasks::TaskRunner& runner = platform::tasks::ModuleTaskRunner();
};

enum class ComposerSendResult {
    Stopped,       // an input problem or a declined confirmation: stays open, Send disabled
    NoConnection,  // no usable service address: nothing shown or logged (the composer window keeps
                   // its content and says why, CSendMessageDialog::SendFinished)
    Sent,          // outcome 1 or -1
    Refused,       // the service refused (outcome 0)
    Failed,        // not sent: a status other than 2xx, or an answer that cannot be read
    // The request never reached the service (connection refused, a name that does not
    // resolve, no answer within Toolbar.timeout, the connection closed): the
    // connection-error box has said so and a failed record is logged, and the composer
    // stays open with everything in it and Send enabled, so nothing typed is lost.
    NotReached,
    // The MMS could not be encoded: a box says so, nothing is posted or logged, and the
    // composer stays open with Send enabled.
    NotEncoded,
};

// The outcome value of a composer send (Stopped is an InputProblem or Cancelled, told
// apart in the report).
struct ComposerSendReport {
    ComposerSendResult result = ComposerSendResult::Stopped;
    SendReport report;
};

// The composer's Send in SMS mode, from the status line to the closing rule.
// Synchronous (the post runs on the calling thread): the toolbar calls
// ComposerSendAsync, relaystrip-cli may call this one.
ComposerSendResult ComposerSend(const ComposerContext& context, SendReport* report = nullptr);

// Asynchronous form for the composer's Send button in SMS mode. Call on the UI thread
// with the composer, boxes and prompts as proxies: ComposerSend runs on a worker of
// context.runner; done gets the result and outcome (wrap it with OnUiThread). False when
// the runner refused the task: nothing ran and done is not called.
bool ComposerSendAsync(ComposerContext context, std::function<void(ComposerSendReport)> done);

// The SMS branch alone (after the composer's common steps).
ComposerSendResult ComposerSmsSend(const ComposerContext& context, SendReport* report = nullptr);

// The composer's recipient steps, shared with the MMS branch: the "Send to" text
// resolved and checked. The list ends with ";" and holds only "0"-"9", "+" and ";";
// nullopt after an input problem (the status line says which, the focus is on
// "Send to").
std::optional<std::u16string> ComposerRecipientSteps(const ComposerContext& context);

// After a send that reached the service: Send enabled again; the composer closes unless
// the service refused and Toolbar.messageCloseOnFail is not "true".
void ComposerClosingRule(platform::ui::ComposerView& composer, bool refused, TextTable& texts);
