#pragma once

#include <functional>

#include "platform/ui/composer_view.h"
#include "platform/ui/message_box.h"
#include "platform/ui/prompts.h"
#include "platform/ui/strip_view.h"
#include "service/login_step.h"

// The two ways an SMS leaves the toolbar: the quick send of the strip's two boxes and
// the composer's Send in SMS mode. Both resolve and check the recipients, post one
// SendSMS document, tell the user the outcome and append a record to the sent log.

// Everything a quick send works through. The referenced objects must outlive a worker
// started from it.
struct QuickSendContext {
    platform::ui::StripView& strip;
    platform::ui::MessageBoxes& boxes;
    platform::ui::Prompts& prompts;
    AddressBookCheck& addressBook;
    AccountContext account;
};

// Runs the quick send's worker body; the default starts it on a detached thread.
using WorkerStarter = std::function<void(std::function<void()> work)>;

enum class SendCommandVariant {
    SendButton,  // strip button and Enter in the recipient box
    LogoMenu,    // the compact strip's menu item: its own connection-error wording
};

// The strip's Send command: log-in step when needed, then QuickSendCheck; when still
// not logged in, the connection-error box unless the log-in step already showed one.
void SendButtonCommand(const QuickSendContext& context, SendCommandVariant variant = SendCommandVariant::SendButton,
                       const WorkerStarter& starter = {});

enum class QuickSendDecision { WorkerStarted, ComposerOpened };

// On the user-interface thread: starts QuickSendWorker when the recipients resolve to a
// usable list and there is a message; otherwise opens the composer with what was typed.
QuickSendDecision QuickSendCheck(const QuickSendContext& context, const WorkerStarter& starter = {});

// The quick send itself (worker thread): every effect on the strip goes through the
// view in order; the Send button is disabled first and enabled again last. Returns 0.
int QuickSendWorker(const QuickSendContext& context);

// --- The composer ------------------------------------------------------------------

struct ComposerContext {
    platform::ui::ComposerView& composer;
    platform::ui::MessageBoxes& boxes;
    platform::ui::Prompts& prompts;
    AccountContext account;
};

enum class ComposerSendResult {
    Stopped,       // an input problem or a declined confirmation: stays open, Send disabled
    NoConnection,  // nothing shown or logged; the composer closes
    Sent,          // outcome 1 or -1
    Refused,       // the service refused (outcome 0)
    Failed,        // not sent: no answer or a status other than 2xx
};

// The composer's Send in SMS mode, from the status line to the closing rule.
ComposerSendResult ComposerSend(const ComposerContext& context);

// The SMS branch alone (after the composer's common steps).
ComposerSendResult ComposerSmsSend(const ComposerContext& context);

// The composer's recipient steps, shared with the MMS branch: the "Send to" text
// resolved and checked. The list ends with ";" and holds only "0"-"9", "+" and ";";
// nullopt after an input problem (the status line says which, the focus is on
// "Send to").
std::optional<std::u16string> ComposerRecipientSteps(const ComposerContext& context);

// After a send that reached the service or failed to: Send enabled again; the composer
// closes unless the service refused and Toolbar.messageCloseOnFail is not "true".
void ComposerClosingRule(platform::ui::ComposerView& composer, bool refused);
