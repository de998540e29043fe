/*
 * Runs the toolbar's log-in by posting a ListContactsPhones request and treating an adopted
 * address-book answer as proof of the credentials. EnsureLogin loops: it decides from the log-in
 * option whether to show the dialog, stores what the user typed, posts the request and classifies
 * the answer, until a list is adopted or a failure ends it. EnsureLoginAsync runs the same loop on
 * a worker. LoginDialogPrefill supplies the dialog's user name.
 */
#include "service/login_step.h"

#include "config/text_table.h"
#include "config/user_settings.h"
#include "platform/trace/trace.h"
#include "service/credential_hand_off.h"
#include "service/login_session.h"
#include "service/protocol.h"
#include "service/service_exchange.h"

namespace {

using platform::ui::Icon;
using platform::ui::MessageBox;

MessageBox ConnectionErrorBox(TextTable& table) {
    return MessageBox{table.Get(u"CorvaneToolbar.sendSMS.connectionError.caption"), table.Get(u"application.name"),
                      Icon::Error};
}

}  // namespace

std::u16string LoginDialogPrefill(AccountContext account) {
    std::u16string userName = account.session.UserName();
    std::u16string domainOnly(u"@");
    domainOnly += account.session.DefaultDomain();
    // A stored name equal to "@" plus the domain, such as "@d.org", is treated as no name.
    if (userName.empty() || userName == domainOnly || account.settings.LoginOption() == 1) {
        return {};
    }
    return userName;
}

LoginStepOutcome EnsureLogin(platform::ui::StripView& strip, platform::ui::MessageBoxes& boxes, platform::ui::Prompts& prompts,
                AddressBookCheck& addressBook, bool reportSendFailure, AccountContext account) {
    // Attached each time so that the SetLoggedIn(true) that ends a successful step publishes the
    // credentials.
    AttachCredentialHandOff(account.session, account.texts);
    LoginSession& session = account.session;
    strip.SetBusy(true);
    bool errorShown = false;
    // Every exit goes through finish, so the strip never stays busy.
    auto finish = [&strip, &errorShown](int result) {
        strip.SetBusy(false);
        return LoginStepOutcome{result, errorShown};
    };
    auto reportError = [&] {
        boxes.Show(ConnectionErrorBox(account.texts));
        errorShown = true;
    };

    bool tried = false;
    bool haveList = false;
    int silentAttempts = 0;
    while (true) {
        if (haveList) {
            // The publisher's result is not used; the step counts as logged in either way.
            session.SetLoggedIn(true);
            return finish(1);
        }
        int option = account.settings.LoginOption();
        bool showDialog = false;
        // Option 0 asks only when not logged in, 1 logs out and always asks, and -1 never asks and
        // allows kSilentLoginAttempts requests. Any other value asks after a failed try or when no
        // password is stored. For example, with -1 a first refusal loops back with silentAttempts
        // at 1, and the step returns -1.
        switch (option) {
            case 0:
                showDialog = !session.IsLoggedIn();
                break;
            case 1:
                session.SetLoggedIn(false);
                showDialog = true;
                break;
            case -1:
                if (silentAttempts >= kSilentLoginAttempts) {
                    platform::trace::Line("log-in step: saved credentials refused and no dialog may ask; giving up");
                    return finish(-1);
                }
                ++silentAttempts;
                break;
            default:
                showDialog = tried || session.Password().empty();
                break;
        }
        if (showDialog) {
            platform::ui::LoginAnswer answer =
                prompts.AskLogin(platform::ui::LoginRequest{tried, LoginDialogPrefill(account)});
            if (!answer.confirmed) {
                errorShown = true;  // the user said no: nothing more to tell
                return finish(-1);
            }
            // Only the password's TooLong result is acted on; the user name is stored whatever its
            // write returns.
            session.SetUserName(answer.userName);
            if (session.SetPassword(answer.password) == WriteResult::TooLong) {
                boxes.Show(MessageBox{account.texts.Get(u"loginform.error.passwordTooLong"),
                                      account.texts.Get(u"application.name"), platform::ui::Icon::Warning});
                continue;  // ask again; nothing was sent
            }
        }

        tried = true;
        // Logged out before each request, so a failure anywhere below leaves the session logged
        // out.
        session.SetLoggedIn(false);
        std::string document =
            BuildListContactsPhones(addressBook.RequestLogin(session.LoginIdentity(), account.texts), session.Password());
        ServiceAnswer answer = PostServiceDocument(session.Server(), document, account.texts);
        switch (answer.stage) {
            case ServiceStage::ConnectFailed:
                reportError();
                return finish(-1);
            case ServiceStage::SendFailed:
                if (reportSendFailure) {
                    reportError();
                }
                // Result 0 because the request could not be sent; whether a box appears is up to
                // the caller's flag.
                return finish(0);
            case ServiceStage::Answered:
                break;
        }
        if (answer.statusClass != 2) {
            reportError();
            return finish(0);
        }
        const AnswerKind read = addressBook.AdoptAnswer(answer.body);
        if (read == AnswerKind::Unreadable) {
            // Neither a list nor a refusal: asking for the password again would blame
            // the user for the service's fault.
            platform::trace::Line("log-in step: the address-book answer could not be read");
            reportError();
            return finish(0);
        }
        // A refusal loops back with tried set and the session logged out, so every option but -1
        // shows the dialog again. Accepted and Empty both count as a list.
        haveList = read != AnswerKind::Refused;
    }
}

bool EnsureLoginAsync(std::shared_ptr<platform::ui::StripView> strip, std::shared_ptr<platform::ui::MessageBoxes> boxes,
                      std::shared_ptr<platform::ui::Prompts> prompts, AddressBookCheck& addressBook,
                      bool reportSendFailure, AccountContext account, std::function<void(LoginStepOutcome outcome)> done,
                      platform::tasks::TaskRunner& runner) {
    // The proxies are moved into the task by shared pointer, so they live as long as the worker.
    // The address book is captured by reference and the account by value, although its members are
    // references. The stop token is not consulted.
    return runner.Start("log-in step", [strip = std::move(strip), boxes = std::move(boxes), prompts = std::move(prompts),
                                        &addressBook, reportSendFailure, account, done = std::move(done)](std::stop_token) {
        const LoginStepOutcome outcome = EnsureLogin(*strip, *boxes, *prompts, addressBook, reportSendFailure, account);
        // done is called on the worker thread; wrapping it with OnUiThread moves it to the UI
        // thread.
        if (done) {
            done(outcome);
        }
    });
}
