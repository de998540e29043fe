/*
 * Builds the add, update and delete contact documents, posts them with the session's login and
 * password, and reads the answers into a ContactRequestResult. Each request first marks the
 * session logged out, and only a Done answer marks it logged in again, so a failed or unanswered
 * request leaves it logged out. The Async forms run the same request on a TaskRunner and hand the
 * result to done from that task. ContactSaveProblems and ContactFromFields work on the form fields
 * alone.
 */
#include "contacts/contact_requests.h"

#include "config/text_table.h"
#include "contacts/number_rules.h"
#include "platform/codepage/codepage.h"
#include "service/account_context.h"
#include "service/login_session.h"
#include "service/service_exchange.h"
#include "service/protocol.h"

namespace {

// Mobile "612" with domain "d" gives "612@d"; an empty mobile gives an empty address rather than a
// bare "@d".
std::u16string MessagingAddress(const ContactFields& fields, std::u16string_view defaultDomain) {
    return fields.mobile.empty() ? std::u16string() : fields.mobile + u"@" + std::u16string(defaultDomain);
}

ContactDocumentFields DocumentFields(long id, const ContactFields& fields, std::u16string_view defaultDomain) {
    ContactDocumentFields document;
    document.id = id;
    document.nick = fields.nick;
    document.im = MessagingAddress(fields, defaultDomain);
    document.family = fields.family;
    document.given = fields.given;
    document.homeNumber = fields.home;
    document.workNumber = fields.work;
    return document;
}

// These are the two types the form edits; a contact's phones of any other type are carried through
// an update unchanged.
bool IsFixedType(std::string_view type) { return type == "home:fixed" || type == "work:fixed"; }

// Only an answered request with a 2xx status class is read; otherwise the default result comes
// back.
ContactRequestResult Exchange(const AccountContext& account, const std::string& document, DocumentForm form,
                              bool wantId) {
    LoginSession& session = account.session;
    ContactRequestResult result;
    ServiceAnswer answer = PostServiceDocument(session.Server(), document, account.texts, form);
    if (answer.stage != ServiceStage::Answered || answer.statusClass != 2) {
        return result;  // NotSent; the session stays logged out
    }
    result.status = ContactRequestAnswer(answer.body, wantId, &result.id);
    if (result.status == ContactRequestStatus::Done) {
        session.SetLoggedIn(true);
    }
    return result;
}

std::u16string RequestLogin(const AccountContext& account) {
    account.session.SetLoggedIn(false);
    return InternationalLoginForm(account.session.LoginIdentity(), account.texts);
}

}  // namespace

// A nick that is empty or all spaces yields only its own message and skips the number checks. An
// invalid mobile replaces any message before it, while home and work messages are appended on new
// lines; e.g. a bad home and a bad work number give the two texts joined by a line break. An empty
// result means the fields can be saved.
std::u16string ContactSaveProblems(const ContactFields& fields, TextTable& texts) {
    if (fields.nick.find_first_not_of(u' ') == std::u16string::npos) {
        return texts.Get(u"contactsForm.informationLabel.nick.mandatory");
    }
    std::u16string line;
    auto add = [&line, &texts](std::u16string_view key) {
        if (!line.empty()) {
            line += u'\n';
        }
        line += texts.Get(key);
    };
    if (fields.mobile.empty() && fields.home.empty() && fields.work.empty()) {
        line = texts.Get(u"contactsForm.informationLabel.msidn.mandatory");
    }
    if (!ContactNumberCheck(fields.mobile, texts)) {
        line = texts.Get(u"contactsForm.informationLabel.invalidNumber.mobile");
    }
    if (!ContactNumberCheck(fields.home, texts)) {
        add(u"contactsForm.informationLabel.invalidNumber.home");
    }
    if (!ContactNumberCheck(fields.work, texts)) {
        add(u"contactsForm.informationLabel.invalidNumber.work");
    }
    return line;
}

ContactRequestStatus ContactRequestAnswer(std::string_view answer, bool wantId, std::int32_t* id) {
    const ServiceAnswerDocument read = ReadServiceAnswer(answer);
    switch (read.kind) {
        case AnswerKind::Unreadable:
            return ContactRequestStatus::Unreadable;
        case AnswerKind::Refused:
            return ContactRequestStatus::Failed;
        case AnswerKind::Empty:
        case AnswerKind::Accepted:
            break;
    }
    if (!wantId) {
        return ContactRequestStatus::Done;
    }
    // The id must be the leading decimal digits of contact/id: "42abc" gives 42, while "", "-5",
    // "0" and "2147483648" all fail.
    auto text = read.root.Child("contact").Child("id").TextView(0);
    if (!text) {
        return ContactRequestStatus::Failed;
    }
    std::int64_t value = 0;
    std::size_t i = 0;
    // Stopping once value passes INT32_MAX keeps the 64-bit arithmetic from overflowing, because
    // the largest value multiplied is 2147483647.
    for (; i < text->size() && (*text)[i] >= '0' && (*text)[i] <= '9' && value <= INT32_MAX; ++i) {
        value = value * 10 + ((*text)[i] - '0');
    }
    if (i == 0 || value <= 0 || value > INT32_MAX) {
        return ContactRequestStatus::Failed;
    }
    if (id != nullptr) {
        *id = static_cast<std::int32_t>(value);
    }
    return ContactRequestStatus::Done;
}

// Both fixed phones are always added, empty numbers included, with phone id -1; the mobile number
// is kept only in im.
Contact ContactFromFields(std::int32_t id, const ContactFields& fields, std::u16string_view defaultDomain) {
    using platform::codepage::Utf16ToUtf8;
    Contact contact;
    contact.id = id;
    contact.nick = Utf16ToUtf8(fields.nick);
    contact.given = Utf16ToUtf8(fields.given);
    contact.family = Utf16ToUtf8(fields.family);
    contact.im = Utf16ToUtf8(MessagingAddress(fields, defaultDomain));
    contact.phones.push_back(ContactPhone{-1, "home:fixed", Utf16ToUtf8(fields.home)});
    contact.phones.push_back(ContactPhone{-1, "work:fixed", Utf16ToUtf8(fields.work)});
    return contact;
}

// Asks for the new contact's id and sends the document as a raw XML body; the contact document
// carries id -1.
ContactRequestResult AddContactRequest(const AccountContext& account, const ContactFields& fields) {
    LoginSession& session = account.session;
    std::u16string login = RequestLogin(account);
    std::string document =
        BuildAddContact(login, session.Password(), DocumentFields(-1, fields, session.DefaultDomain()));
    return Exchange(account, document, DocumentForm::RawXmlBody, true);
}

ContactRequestResult UpdateContactRequest(const AccountContext& account, const Contact& shown,
                                          const ContactFields& fields) {
    LoginSession& session = account.session;
    std::u16string login = RequestLogin(account);
    ContactDocumentFields document = DocumentFields(shown.id, fields, session.DefaultDomain());
    // Non-fixed phones of the shown contact are sent back as they were, so the update keeps
    // entries such as "work:fax" that the form's fields do not cover.
    for (const ContactPhone& phone : shown.phones) {
        if (!IsFixedType(phone.type)) {
            document.otherPhones.emplace_back(phone.type, platform::codepage::Utf8ToUtf16(phone.number));
        }
    }
    ContactRequestResult result =
        Exchange(account, BuildUpdateContact(login, session.Password(), document), DocumentForm::FormArgument, false);
    // The shown id is returned whatever the status, because the update answer is not read for an
    // id.
    result.id = shown.id;
    return result;
}

ContactRequestResult DeleteContactRequest(const AccountContext& account, std::int32_t id) {
    LoginSession& session = account.session;
    std::u16string login = RequestLogin(account);
    ContactRequestResult result =
        Exchange(account, BuildDeleteContact(login, session.Password(), id), DocumentForm::FormArgument, false);
    result.id = id;
    return result;
}

namespace {

// Returns what runner.Start returns; the task ignores its stop token, runs the request, then calls
// done with the result on the task's thread when done is set.
bool StartRequest(platform::tasks::TaskRunner& runner, std::string_view name,
                  std::function<ContactRequestResult()> request, ContactRequestDone done) {
    return runner.Start(name, [request = std::move(request), done = std::move(done)](std::stop_token) {
        ContactRequestResult result = request();
        if (done) {
            done(result);
        }
    });
}

}  // namespace

// The task holds the fields and the AccountContext by value, and the request runs on those copies.
bool AddContactRequestAsync(AccountContext account, ContactFields fields, ContactRequestDone done,
                            platform::tasks::TaskRunner& runner) {
    return StartRequest(
        runner, "add contact", [account, fields = std::move(fields)] { return AddContactRequest(account, fields); },
        std::move(done));
}

bool UpdateContactRequestAsync(AccountContext account, Contact shown, ContactFields fields, ContactRequestDone done,
                               platform::tasks::TaskRunner& runner) {
    return StartRequest(
        runner, "update contact",
        [account, shown = std::move(shown), fields = std::move(fields)] {
            return UpdateContactRequest(account, shown, fields);
        },
        std::move(done));
}

bool DeleteContactRequestAsync(AccountContext account, std::int32_t id, ContactRequestDone done,
                               platform::tasks::TaskRunner& runner) {
    return StartRequest(
        runner, "delete contact", [account, id] { return DeleteContactRequest(account, id); }, std::move(done));
}
