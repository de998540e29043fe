// relaystrip-cli contacts [list] | add | update | delete: the address book on the service,
// with the saved credentials.
#include <ostream>
#include <string>

#include "cli/command.h"
#include "cli/console_ui.h"
#include "config/text_table.h"
#include "contacts/contact_list.h"
#include "contacts/contact_requests.h"
#include "contacts/contacts_answer_reader.h"
#include "contacts/number_rules.h"
#include "platform/codepage/codepage.h"
#include "service/protocol.h"
#include "service/service_exchange.h"

namespace relaystrip::cli {
namespace {

using platform::codepage::Utf16ToUtf8;
using platform::codepage::Utf8ToUtf16;

// Printed after any parse or shape error, always together with exit status 2, so a caller can tell
// bad usage from a failed request, which returns 1.
constexpr std::string_view kUsage =
    "usage: relaystrip-cli contacts [list]\n"
    "       relaystrip-cli contacts add --nick NICK [--given G] [--family F] [--mobile M] [--home H] [--work W]\n"
    "       relaystrip-cli contacts update ID [--nick NICK] [--given G] [--family F] [--mobile M] [--home H] "
    "[--work W]\n"
    "       relaystrip-cli contacts delete ID\n";

// The value options every action accepts at parse time; RunContacts then rejects them for list and
// delete, so only add and update may use them.
const std::vector<std::string_view> kFieldOptions = {"nick", "given", "family", "mobile", "home", "work"};

// Looks a key up in the shared text table and converts it to UTF-8; the table is only filled once
// RunContacts has called PrepareTextTable.
std::string Text(std::u16string_view key) { return Utf16ToUtf8(TextTable::Instance().Get(key)); }

// One contact per line: fields may hold anything the service sent, so line breaks and
// tabs inside them become blanks.
std::string Field(std::string_view utf8) {
    std::string out(utf8);
    for (char& c : out) {
        if (c == '\t' || c == '\n' || c == '\r') {
            c = ' ';
        }
    }
    return out;
}

// The first phone whose type matches exactly, or an empty string, so List prints an empty column
// and Update starts that field empty when the contact has no such phone.
std::string PhoneOfType(const Contact& contact, std::string_view type) {
    for (const ContactPhone& phone : contact.phones) {
        if (phone.type == type) {
            return phone.number;
        }
    }
    return {};
}

// The mobile field as the contacts dialog shows it: im up to its last "@" (all of it
// when "@" is missing or first).
std::string MobileOf(const Contact& contact) {
    // Worked cases: "123@x" gives "123", "a@b@c" gives "a@b", and "@x" or "123" are returned
    // whole.
    std::size_t at = contact.im.rfind('@');
    return (at == std::string::npos || at == 0) ? contact.im : contact.im.substr(0, at);
}

// Checked before any request is built, so a missing saved user name or password never reaches the
// service.
bool HaveSavedCredentials(Context& context, LoginSession& session) {
    if (session.UserName().empty() || session.Password().empty()) {
        context.err << "relaystrip-cli: no saved user name and password; run 'relaystrip-cli login' first\n";
        return false;
    }
    return true;
}

void ReportNotSent(Context& context, LoginSession& session, const ServiceAnswer& answer) {
    // Only called when the answer is not a 2xx answer; for Answered, statusClass is the leading
    // digit of the HTTP status, so a 404 prints "status 4xx".
    std::string base = ServiceBaseAddress(session.Server());
    switch (answer.stage) {
        case ServiceStage::ConnectFailed:
            context.err << "relaystrip-cli: the service address '" << Utf16ToUtf8(session.Server())
                        << "' cannot be used (Server setting)\n";
            return;
        case ServiceStage::SendFailed:
            context.err << "relaystrip-cli: cannot reach the service at " << base << "\n";
            return;
        case ServiceStage::Answered:
            context.err << "relaystrip-cli: the service at " << base << " answered with an HTTP error (status "
                        << answer.statusClass << "xx)\n";
            return;
    }
}

// The address book with the saved credentials; null after a message on err.
std::unique_ptr<ContactList> FetchAddressBook(Context& context, LoginSession& session) {
    if (!HaveSavedCredentials(context, session)) {
        return nullptr;
    }
    // Marked not logged in before the request, so every failure path below leaves the session
    // logged out; only a readable list sets it back at the end.
    session.SetLoggedIn(false);
    std::string document = BuildListContactsPhones(InternationalLoginForm(session.LoginIdentity(), TextTable::Instance()), session.Password());
    ServiceAnswer answer = PostServiceDocument(session.Server(), document, TextTable::Instance());
    // Any stage other than Answered, or any status class other than 2, counts as not sent.
    if (answer.stage != ServiceStage::Answered || answer.statusClass != 2) {
        ReportNotSent(context, session, answer);
        return nullptr;
    }
    AnswerKind kind = AnswerKind::Empty;
    // The reader reports its kind separately: Unreadable is tested first, and any other null list
    // is taken as a refusal of the credentials.
    std::unique_ptr<ContactList> list = ContactsAnswerReader(answer.body, &kind);
    if (kind == AnswerKind::Unreadable) {
        context.err << "relaystrip-cli: the answer of the service at " << ServiceBaseAddress(session.Server())
                    << " could not be read\n";
        return nullptr;
    }
    if (!list) {
        context.err << "relaystrip-cli: the service refused the saved user name or password; run "
                       "'relaystrip-cli login'\n";
        return nullptr;
    }
    session.SetLoggedIn(true);
    return list;
}

int List(Context& context, LoginSession& session) {
    std::unique_ptr<ContactList> list = FetchAddressBook(context, session);
    if (!list) {
        return 1;
    }
    // Seven tab-separated columns in the order the command's help line names; Field keeps tabs and
    // line breaks out of the values so each contact stays one line.
    for (const Contact* contact : list->SortedView()) {
        context.out << contact->id << '\t' << Field(contact->nick) << '\t' << Field(MobileOf(*contact)) << '\t'
                    << Field(contact->given) << '\t' << Field(contact->family) << '\t'
                    << Field(PhoneOfType(*contact, "home:fixed")) << '\t' << Field(PhoneOfType(*contact, "work:fixed"))
                    << '\n';
    }
    return 0;
}

void ApplyOptions(const Options& options, ContactFields& fields) {
    // Only options actually given overwrite a field, so Update keeps the current value of every
    // field whose option was left out.
    std::pair<std::string_view, std::u16string*> targets[] = {
        {"nick", &fields.nick},     {"given", &fields.given}, {"family", &fields.family},
        {"mobile", &fields.mobile}, {"home", &fields.home},   {"work", &fields.work},
    };
    for (auto& [name, field] : targets) {
        if (const std::string* value = options.Value(name)) {
            *field = Utf8ToUtf16(*value);
        }
    }
}

bool CheckFields(Context& context, const ContactFields& fields) {
    // An empty problems text means the fields may be saved; Add runs this before the credentials
    // check, so bad fields are reported even without a saved login.
    std::u16string problems = ContactSaveProblems(fields, TextTable::Instance());
    if (problems.empty()) {
        return true;
    }
    context.err << "relaystrip-cli: " << Utf16ToUtf8(problems) << '\n';
    return false;
}

int Report(Context& context, LoginSession& session, const ContactRequestResult& result, std::u16string_view doneKey,
           std::u16string_view errorKey) {
    // Only Done gives exit status 0; Unreadable warns that the change may have been made, since
    // the request was sent but its answer could not be read.
    switch (result.status) {
        case ContactRequestStatus::Done:
            context.out << Text(doneKey) << '\n';
            return 0;
        case ContactRequestStatus::Failed:
            context.err << "relaystrip-cli: " << Text(errorKey) << '\n';
            return 1;
        case ContactRequestStatus::NotSent:
            context.err << "relaystrip-cli: " << Text(errorKey) << " (no answer from the service at "
                        << ServiceBaseAddress(session.Server()) << ")\n";
            return 1;
        case ContactRequestStatus::Unreadable:
            context.err << "relaystrip-cli: " << Text(errorKey) << " (the answer of the service at "
                        << ServiceBaseAddress(session.Server())
                        << " could not be read; the change may or may not have been made: run "
                           "'relaystrip-cli contacts' to see)\n";
            return 1;
    }
    // Reached only for a status outside the four handled cases.
    return 1;
}

bool ParseId(const std::string& text, std::int32_t& id) {
    // At most ten digits and nothing else, so stoll cannot overflow; "2147483648" passes this test
    // but fails the INT32_MAX check below, while "0", "-5" and "+5" are all rejected.
    if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    long long value = std::stoll(text);
    if (value <= 0 || value > INT32_MAX) {
        return false;
    }
    id = static_cast<std::int32_t>(value);
    return true;
}

// Add does not fetch the address book; on success a second line "id N" carries the id the service
// gave the new contact.
int Add(Context& context, const AccountContext& account, const Options& options) {
    LoginSession& session = account.session;
    ContactFields fields;
    ApplyOptions(options, fields);
    if (!CheckFields(context, fields) || !HaveSavedCredentials(context, session)) {
        return 1;
    }
    ContactRequestResult result = AddContactRequest(account, fields);
    int code = Report(context, session, result, u"contactsForm.informationLabel.newAdded",
                      u"contactsForm.informationLabel.contactAddedError");
    if (code == 0) {
        context.out << "id " << result.id << '\n';
    }
    return code;
}

int Update(Context& context, const AccountContext& account, std::int32_t id, const Options& options) {
    LoginSession& session = account.session;
    // The address book is fetched first so the contact's current values, as List shows them,
    // become the base that the options change.
    std::unique_ptr<ContactList> list = FetchAddressBook(context, session);
    if (!list) {
        return 1;
    }
    const Contact* shown = list->Find(id);
    if (shown == nullptr) {
        context.err << "relaystrip-cli: there is no contact with id " << id << '\n';
        return 1;
    }
    // The mobile starts from the im field cut at its last "@", the same value List prints, so an
    // update without --mobile sends back what was shown.
    ContactFields fields{Utf8ToUtf16(shown->nick),
                         Utf8ToUtf16(shown->given),
                         Utf8ToUtf16(shown->family),
                         Utf8ToUtf16(MobileOf(*shown)),
                         Utf8ToUtf16(PhoneOfType(*shown, "home:fixed")),
                         Utf8ToUtf16(PhoneOfType(*shown, "work:fixed"))};
    ApplyOptions(options, fields);
    if (!CheckFields(context, fields)) {
        return 1;
    }
    return Report(context, session, UpdateContactRequest(account, *shown, fields),
                  u"contactsForm.informationLabel.contactUpdated", u"contactsForm.informationLabel.contactUpdateError");
}

// The id is not looked up in the address book first; whether it exists is left to the service's
// answer.
int Delete(Context& context, const AccountContext& account, std::int32_t id) {
    LoginSession& session = account.session;
    if (!HaveSavedCredentials(context, session)) {
        return 1;
    }
    return Report(context, session, DeleteContactRequest(account, id), u"contactsForm.informationLabel.contactDeleted",
                  u"contactsForm.informationLabel.contactDeleteError");
}

int RunContacts(Context& context) {
    Options options;
    // No bare flags are accepted here; a failed parse has already written its own line to err
    // before the usage follows.
    if (!ParseOptions(context.args, kFieldOptions, {}, options, context.err)) {
        context.err << kUsage;
        return 2;
    }
    const std::vector<std::string>& words = options.positional;
    // With no positional word the command is a list.
    std::string action = words.empty() ? "list" : words[0];
    std::int32_t id = 0;
    // list takes no options and no further word, add takes no id, update and delete need exactly
    // one valid id, and delete takes no options; e.g. "delete 7 --nick x" is refused here.
    bool usable = (action == "list" && words.size() <= 1 && options.values.empty()) ||
                  (action == "add" && words.size() == 1) ||
                  ((action == "update" || action == "delete") && words.size() == 2 && ParseId(words[1], id) &&
                   (action == "update" || options.values.empty()));
    if (!usable) {
        context.err << kUsage;
        return 2;
    }
    // The text table and the account are loaded only after the arguments are known to be usable,
    // so a usage error touches neither.
    PrepareTextTable();
    CommandAccount account;
    LoginSession& session = account.Session();
    if (action == "list") {
        return List(context, session);
    }
    if (action == "add") {
        return Add(context, account.Context(), options);
    }
    if (action == "update") {
        return Update(context, account.Context(), id, options);
    }
    return Delete(context, account.Context(), id);
}

// The help line lists the columns in the same order List writes them.
CommandRegistration contactsCommand(
    {"contacts",
     "contacts [list|add|update|delete] - the address book (list: id, nick, mobile, given, family, home, work)",
     RunContacts});

}  // namespace
}  // namespace relaystrip::cli
