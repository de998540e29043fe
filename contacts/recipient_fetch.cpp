/*
 * Fetches the address book for the recipient box on a worker thread and turns it into completion
 * entries. RecipientBoxContactsFetch loops: it uses the login option to decide whether to ask for
 * credentials, then posts a ListContactsPhones request. On a readable answer it replaces the
 * shared contact list, and a list present at the top of the next pass ends the loop with 1. The
 * worker reaches the view only through RecipientFetchViewProxy, which posts each call to the UI
 * dispatcher. RecipientBoxContactsFetchAsync runs the fetch through a task runner and, on success,
 * attaches SharedRecipientEntries, which caches the entries per shared list under a mutex.
 */
#include "contacts/recipient_fetch.h"

#include <mutex>
#include <utility>

#include "config/user_settings.h"
#include "contacts/contact_list.h"
#include "contacts/contacts_answer_reader.h"
#include "contacts/number_rules.h"
#include "platform/trace/trace.h"
#include "platform/ui/ui_call.h"
#include "service/credential_hand_off.h"
#include "service/login_session.h"
#include "service/login_step.h"
#include "service/protocol.h"
#include "service/service_exchange.h"

using platform::ui::Icon;
using platform::ui::MessageBox;

RecipientFetchViewProxy::RecipientFetchViewProxy(std::shared_ptr<platform::ui::UiDispatcher> ui,
                                                 platform::ui::ViewRef<RecipientFetchView> view)
    : m_ui(std::move(ui)), m_view(std::move(view)) {}

void RecipientFetchViewProxy::ShowFetchText(const std::u16string& text) {
    // The text is captured by value because the lambda runs later on the UI thread, after this
    // call has returned.
    platform::ui::PostToView(*m_ui, m_view, [text](RecipientFetchView& view) { view.ShowFetchText(text); });
}

void RecipientFetchViewProxy::IgnoreNextEnter() {
    platform::ui::PostToView(*m_ui, m_view, [](RecipientFetchView& view) { view.IgnoreNextEnter(); });
}

namespace {

enum class Ask { No, IfLoggedOut, Always };

}  // namespace

int RecipientBoxContactsFetch(RecipientFetchView& box, platform::ui::MessageBoxes& boxes,
                              platform::ui::Prompts& prompts, AccountContext account) {
    AttachCredentialHandOff(account.session, account.texts);
    LoginSession& session = account.session;
    TextTable& texts = account.texts;
    // Every path that gives up after trying to reach the service reports through this box. A
    // cancelled login and the silent-attempt limit do not.
    const auto connectionError = [&] {
        boxes.Show(MessageBox{texts.Get(u"CorvaneToolbar.sendSMS.connectionError.caption"),
                              texts.Get(u"application.name"), Icon::Error});
    };

    // Records whether a request has gone out. It lets a shared list end the loop, and it makes the
    // default login option ask on every later pass.
    bool tried = false;
    // Counts the passes with option -1, where no dialog may be shown. The count is capped by
    // kSilentLoginAttempts.
    int silentRequests = 0;
    while (true) {
        // A list ends the loop only once this call has sent at least one request, so an older
        // shared list never counts as a result before any attempt.
        if (tried && SharedContactList()) {
            session.SetLoggedIn(true);
            return 1;
        }
        const int option = account.settings.LoginOption();
        Ask ask = Ask::No;
        // Option -1 shows no wait text, so the silent path leaves the box's text as it is.
        if (option != -1) {
            box.ShowFetchText(texts.Get(u"contactsForm.search.wait"));
        }
        switch (option) {
            case -1:
                if (silentRequests >= kSilentLoginAttempts) {
                    // No dialog may change the saved credentials, so another request
                    // would be refused the same way.
                    platform::trace::Line("recipient box: saved credentials refused and no dialog may ask");
                    return -1;
                }
                ++silentRequests;
                break;
            case 0:
                ask = Ask::IfLoggedOut;
                break;
            case 1:
                // Option 1 clears any earlier login, so the IfLoggedOut test below always shows
                // the dialog on this pass.
                session.SetLoggedIn(false);
                ask = Ask::IfLoggedOut;
                break;
            default:
                // Example: option 2 with a saved password sends it silently on the first pass. If
                // that request is refused, the next pass has tried set and brings up the dialog.
                ask = tried || session.Password().empty() ? Ask::Always : Ask::No;
                break;
        }
        if (ask == Ask::Always || (ask == Ask::IfLoggedOut && !session.IsLoggedIn())) {
            // Set before the dialog opens, since the Enter that confirms the dialog would
            // otherwise reach the box.
            box.IgnoreNextEnter();
            const platform::ui::LoginAnswer answer =
                prompts.AskLogin(platform::ui::LoginRequest{tried, LoginDialogPrefill(account)});
            if (!answer.confirmed) {
                return -1;
            }
            session.SetUserName(answer.userName);
            if (session.SetPassword(answer.password) == WriteResult::TooLong) {
                boxes.Show(MessageBox{texts.Get(u"loginform.error.passwordTooLong"), texts.Get(u"application.name"),
                                      Icon::Warning});
                continue;  // nothing was sent: ask again
            }
        }

        tried = true;
        // Marked logged out until an answer arrives. A successful fetch sets it again at the top
        // of the next pass.
        session.SetLoggedIn(false);
        const std::string document = BuildListContactsPhones(InternationalLoginForm(session.LoginIdentity(), texts),
                                                             session.Password(), CredentialBytes::Ansi);
        const ServiceAnswer answer = PostServiceDocument(session.Server(), document, texts);
        if (answer.stage == ServiceStage::ConnectFailed) {
            if (SharedContactList()) {
                continue;  // a list from an earlier fetch ends the loop at its top
            }
            // Asking for the password again cannot help a service out of reach.
            connectionError();
            return 0;
        }
        if (answer.stage == ServiceStage::SendFailed) {
            connectionError();
            return 0;
        }
        // A status outside the 2xx class ends the fetch with -1 without asking for the password
        // again.
        if (answer.statusClass != 2) {
            connectionError();
            return -1;
        }
        AnswerKind kind = AnswerKind::Empty;
        // kind starts as Empty and the reader sets it. Only Unreadable stops the loop at this
        // point.
        std::shared_ptr<ContactList> list = ContactsAnswerReader(answer.body, &kind);
        if (kind == AnswerKind::Unreadable) {
            // Neither a list nor a refusal: asking for the password again would blame
            // the user for the service's fault.
            platform::trace::Line("recipient box: the address-book answer could not be read");
            connectionError();
            return 0;
        }
        ReplaceSharedContactList(std::move(list));  // none after a refusal: the loop asks again
    }
}

bool RecipientBoxContactsFetchAsync(std::shared_ptr<RecipientFetchView> box,
                                    std::shared_ptr<platform::ui::MessageBoxes> boxes,
                                    std::shared_ptr<platform::ui::Prompts> prompts, AccountContext account,
                                    std::function<void(RecipientFetchResult)> done,
                                    platform::tasks::TaskRunner& runner) {
    // The lambda owns the shared pointers, so the box, boxes and prompts stay alive while the task
    // runs. The stop token is not consulted, so a started fetch runs to its end.
    return runner.Start("recipient box contacts",
                        [box = std::move(box), boxes = std::move(boxes), prompts = std::move(prompts), account,
                         done = std::move(done)](std::stop_token) {
                            RecipientFetchResult outcome;
                            outcome.result = RecipientBoxContactsFetch(*box, *boxes, *prompts, account);
                            // Only a result of 1 guarantees a shared list, so other results leave
                            // entries null.
                            if (outcome.result == 1) {
                                outcome.entries = SharedRecipientEntries();
                            }
                            // done may be empty. The fetch still runs and still updates the shared
                            // list.
                            if (done) {
                                done(std::move(outcome));
                            }
                        });
}

std::shared_ptr<const RecipientEntries> SharedRecipientEntries() {
    // The entries of the last list asked for: every strip and every drop-down shares
    // them until the shared list is replaced.
    static std::mutex mutex;
    // A weak pointer, so the cache does not keep a replaced list alive. Comparing its lock with
    // the current list detects a replacement.
    static std::weak_ptr<const ContactList> builtFrom;
    static std::shared_ptr<const RecipientEntries> built;

    std::shared_ptr<const ContactList> list = SharedContactList();
    // Without a list, an empty set of entries is returned rather than null, so callers need no
    // null check.
    if (!list) {
        return std::make_shared<const RecipientEntries>();
    }
    {
        std::lock_guard lock(mutex);
        if (built && builtFrom.lock() == list) {
            return built;
        }
    }
    // Built outside the lock so that a slow build does not block other callers. Two callers may
    // then both build, and the later assignment wins.
    auto entries = std::make_shared<const RecipientEntries>(RecipientEntries::FromContacts(*list));
    std::lock_guard lock(mutex);
    builtFrom = list;
    built = entries;
    return entries;
}
