/*
 * Performs the address-book refresh exchange. It posts a ListContactsPhones document, built from
 * the login in international form and the password, to the session's server and reads the answer
 * with ContactsAnswerReader. Each outcome maps to a status, and the logged-in flag changes only
 * for a refused answer or a read list.
 */
#include "contacts/contacts_dialog_refresh.h"

#include "contacts/contacts_answer_reader.h"
#include "contacts/number_rules.h"
#include "service/login_session.h"
#include "service/protocol.h"
#include "service/service_exchange.h"

AddressBookRefreshResult FetchAddressBookForRefresh(const AccountContext& account) {
    LoginSession& session = account.session;
    const std::string document =
        BuildListContactsPhones(InternationalLoginForm(session.LoginIdentity(), account.texts), session.Password());
    const ServiceAnswer answer = PostServiceDocument(session.Server(), document, account.texts);
    AddressBookRefreshResult result;
    // Anything short of an answer returns the default NotSent status.
    if (answer.stage != ServiceStage::Answered) {
        return result;
    }
    if (answer.statusClass != 2) {
        result.status = AddressBookRefreshStatus::StatusFailed;
        return result;
    }
    AnswerKind kind = AnswerKind::Empty;
    std::unique_ptr<ContactList> list = ContactsAnswerReader(answer.body, &kind);
    // kind matters only for Refused; any other null list is Unreadable.
    if (kind == AnswerKind::Refused) {
        session.SetLoggedIn(false);
        result.status = AddressBookRefreshStatus::Refused;
        return result;
    }
    if (!list) {
        result.status = AddressBookRefreshStatus::Unreadable;
        return result;
    }
    // NotSent, StatusFailed and Unreadable leave the logged-in flag as it was.
    session.SetLoggedIn(true);
    result.status = AddressBookRefreshStatus::Read;
    result.list = std::move(list);
    return result;
}

bool FetchAddressBookForRefreshAsync(AccountContext account, std::function<void(AddressBookRefreshResult)> done,
                                     platform::tasks::TaskRunner& runner) {
    // account and done are copied into the task. The stop token is ignored, so a started refresh
    // runs to its end.
    return runner.Start("address-book refresh", [account, done = std::move(done)](std::stop_token) {
        AddressBookRefreshResult result = FetchAddressBookForRefresh(account);
        if (done) {
            done(std::move(result));
        }
    });
}
