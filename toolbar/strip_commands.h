#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/message_box.h"
#include "platform/ui/prompts.h"
#include "platform/ui/view_ref.h"
#include "contacts/recipient_fetch.h"
#include "service/login_step.h"

class CKBToolBarCtrl;
class ModuleContext;
// The commands that run the log-in step before they may go on. Each says whether the step
// reports a request that could not be sent, and which box follows when the user is still
// logged out and the step itself showed none.
enum class LoginCaller {
    Contacts,     // the step reports every failure; a silent refusal says the credentials were refused
    History,      // the log shows who was written to: nothing of it without a log-in
    PageMessage,  // a page's text for the composer: the box says it could not be delivered
};

struct LoginFailureBox {
    std::u16string_view textKey;
    std::u16string_view captionKey;
    platform::ui::Icon icon = platform::ui::Icon::Error;
};

struct LoginStepPlan {
    bool reportSendFailure = false;
    std::optional<LoginFailureBox> failureBox;
};

LoginStepPlan LoginStepPlanFor(LoginCaller caller);

// The one place where the strip's commands meet the core's flows. Each flow that may
// touch the network runs on the module's task runner and reaches the strip, its boxes
// and its prompts only through view proxies; what it leads to on the strip (a dialog, a
// completion) is queued back to the UI thread and dropped when the strip is gone.
// Made and called on the UI thread.
class StripCommands {
public:
    StripCommands(CKBToolBarCtrl& strip, ModuleContext& module, std::shared_ptr<platform::ui::MessageBoxes> boxes,
                  std::shared_ptr<platform::ui::Prompts> prompts);

    // Quick send (32770) or its logo-menu twin (32798).
    void SendSms(bool fromLogoMenu);
    // Send MMS (211, 32789) and send the page address (212).
    void SendMms();
    void SendPageAddress();
    void Call();
    void VideoCall();
    void OpenSoftphone();
    // The log-in step with its failure report on, then the contacts dialog.
    void Contacts();
    // The history dialog, once the log-in step has let the user in.
    void History();
    // The log-in step alone, as caller runs it; done(loggedIn) on the UI thread.
    void LoginStep(LoginCaller caller, std::function<void(bool loggedIn)> done);
    // The first-run settings task: when LoginOption is -1, the settings command on the UI thread.
    void FirstRunSettings();
    // The credentials hand-off with the softphone at start (it writes the registry).
    void ExchangeCredentials();
    // The recipient box's address-book fetch on a worker; done gets its result on the
    // UI thread, and only while the strip lives. False when no worker could be started.
    bool FetchRecipientContacts(std::function<void(RecipientFetchResult result)> done);

private:
    // After the log-in step: opens the composer with the texts, or shows the box with
    // this text key when not logged in and the step showed none.
    void ComposerAfterLogin(bool mms, std::u16string text, std::u16string recipients);
    bool Start(const char* name, std::function<void()> work);

    ModuleContext& m_module;  // outlives the strip and every worker the commands start
    platform::ui::ViewRef<CKBToolBarCtrl> m_strip;
    std::shared_ptr<platform::ui::MessageBoxes> m_boxes;
    std::shared_ptr<platform::ui::Prompts> m_prompts;
};
