// relaystrip-cli login, send-sms, history.
#include <istream>
#include <ostream>
#include <memory>

#include "cli/command.h"
#include "cli/console_ui.h"
#include "config/registry_key.h"
#include "config/settings_key.h"
#include "config/text_table.h"
#include "contacts/address_book.h"
#include "contacts/contact_list.h"
#include "contacts/contacts_answer_reader.h"
#include "history/sent_log.h"
#include "messaging/sms_dispatch.h"
#include "platform/codepage/codepage.h"
#include "platform/tasks/task_runner.h"
#include "service/protocol.h"
#include "service/service_exchange.h"

namespace relaystrip::cli {
namespace {

using platform::codepage::AnsiToUtf16;
using platform::codepage::Utf16ToUtf8;
using platform::codepage::Utf8ToUtf16;

// What the service made of the credentials the command was given.
enum class CredentialCheck { Accepted, Refused, NotChecked };

// Asks the service for the address book with exactly these credentials, without
// storing them anywhere first: a refusal must leave the saved account as it was.
CredentialCheck CheckGivenCredentials(ConsoleUi& console, LoginSession& session, std::u16string_view userName,
                                      std::u16string_view password, std::unique_ptr<ContactList>& list) {
    // The identity is built from the given name and the session's default domain, e.g. "ann"
    // becomes "ann@" plus that domain, never from the saved identity.
    const std::u16string identity = std::u16string(userName) + u"@" + session.DefaultDomain();
    TextTable& table = TextTable::Instance();
    const std::string document = BuildListContactsPhones(SharedAddressBook().RequestLogin(identity, table), password);
    ServiceAnswer answer = PostServiceDocument(session.Server(), document, table);
    // One error box serves both a failed exchange and an unreadable answer; both end the login
    // with NotChecked.
    const platform::ui::MessageBox connectionError{table.Get(u"CorvaneToolbar.sendSMS.connectionError.caption"),
                                                   table.Get(u"application.name"), platform::ui::Icon::Error};
    if (answer.stage != ServiceStage::Answered || answer.statusClass != 2) {
        console.Show(connectionError);
        return CredentialCheck::NotChecked;
    }
    AnswerKind kind = AnswerKind::Empty;
    list = ContactsAnswerReader(answer.body, &kind);
    // Empty and Accepted both count as accepted; RunLogin treats a null list as zero contacts.
    switch (kind) {
        case AnswerKind::Unreadable:
            console.Show(connectionError);
            return CredentialCheck::NotChecked;
        case AnswerKind::Refused:
            return CredentialCheck::Refused;
        case AnswerKind::Empty:
        case AnswerKind::Accepted:
            break;
    }
    return CredentialCheck::Accepted;
}

// A user name or password the settings could not keep is refused before anything is sent.
bool FitsTheSettings(Context& context, std::u16string_view userName, std::u16string_view password) {
    // The length is counted in UTF-16 code units against the registry's value limit.
    if (userName.size() > RegistryKey::kMaxValueCharacters) {
        context.err << "relaystrip-cli: the user name is too long to be stored\n";
        return false;
    }
    if (!RegistryKey::PasswordFits(password)) {
        context.err << "relaystrip-cli: " << Utf16ToUtf8(TextTable::Instance().Get(u"loginform.error.passwordTooLong"))
                    << '\n';
        return false;
    }
    return true;
}

// The given account is checked against the service as it stands and saved only once the
// service has accepted it; the account saved before is not used, whatever the log-in
// option, and a refusal changes no setting.
int RunLogin(Context& context) {
    Options options;
    if (!ParseOptions(context.args, {"user"}, {"password-stdin"}, options, context.err) ||
        !options.positional.empty()) {
        context.err << "usage: relaystrip-cli login [--user NAME] [--password-stdin]\n";
        return 2;
    }
    PrepareTextTable();
    CommandAccount account;
    LoginSession& session = account.Session();
    // The key is opened only to warn when it is missing; the credentials are still checked either
    // way.
    RegistryKey key;
    if (!OpenSettingsKey(key)) {
        context.err << "relaystrip-cli: the settings key does not exist, so the credentials are checked but not "
                       "saved\n";
    }

    // The saved user name is the default: the prompt shows it in brackets and an empty answer
    // keeps it.
    std::string userName = Utf16ToUtf8(session.UserName());
    if (const std::string* given = options.Value("user")) {
        userName = *given;
    } else if (context.interactive && !options.Flag("password-stdin")) {
        context.err << Utf16ToUtf8(TextTable::Instance().Get(u"loginform.username.label"));
        if (!userName.empty()) {
            context.err << " [" << userName << "]";
        }
        context.err << ' ' << std::flush;
        std::string typed;
        if (std::getline(context.in, typed) && !typed.empty()) {
            userName = typed;
        }
    }
    if (userName.empty()) {
        context.err << "relaystrip-cli: no user name: give --user NAME\n";
        return 2;
    }

    std::string password;
    // Exactly one line is read; a trailing carriage return from CRLF input is dropped, so "pw\r"
    // becomes "pw".
    if (options.Flag("password-stdin")) {
        if (!std::getline(context.in, password)) {
            context.err << "relaystrip-cli: --password-stdin: nothing to read\n";
            return 2;
        }
        if (!password.empty() && password.back() == '\r') {
            password.pop_back();
        }
    } else if (context.interactive) {
        context.err << Utf16ToUtf8(TextTable::Instance().Get(u"loginform.password.label")) << ' ' << std::flush;
        // The password is read without echo; end of input ends the command with status 1.
        if (!ReadSecretLine(context, password)) {
            return 1;
        }
    } else {
        context.err << "relaystrip-cli: no terminal to ask for the password: use --password-stdin\n";
        return 2;
    }

    ConsoleUi console(context);
    // Asking again needs a terminal whose input is not already used for the password.
    const bool mayAskAgain = context.interactive && !options.Flag("password-stdin");
    std::u16string user16 = Utf8ToUtf16(userName);
    std::u16string password16 = Utf8ToUtf16(password);
    while (true) {
        // Checked on every pass, since retried values come from the login dialog rather than the
        // command line.
        if (!FitsTheSettings(context, user16, password16)) {
            return 1;
        }
        std::unique_ptr<ContactList> list;
        switch (CheckGivenCredentials(console, session, user16, password16, list)) {
            case CredentialCheck::NotChecked:
                return 1;
            case CredentialCheck::Accepted: {
                // The credentials are stored only here, after the service accepted them, and the
                // fetched address book replaces the shared list.
                session.SetUserName(user16);
                session.SetPassword(password16);
                const std::size_t contacts = list ? list->Size() : 0;
                ReplaceSharedContactList(std::move(list));
                session.SetLoggedIn(true);  // and the credentials hand-off, as after the log-in step
                context.out << "Logged in as " << Utf16ToUtf8(session.LoginIdentity()) << "; " << contacts
                            << " contacts in the address book\n";
                return 0;
            }
            case CredentialCheck::Refused:
                break;
        }
        platform::ui::LoginAnswer again;
        // Without permission to ask, the default-constructed answer is used as it stands.
        if (mayAskAgain) {
            again = console.AskLogin(platform::ui::LoginRequest{true, user16});
        }
        if (!again.confirmed) {
            context.err << "relaystrip-cli: the service refused the user name or password; nothing was saved\n";
            return 1;
        }
        user16 = again.userName;
        password16 = again.password;
    }
}

int RunSendSms(Context& context) {
    Options options;
    // Both --to and --text are required and no positional word is allowed.
    if (!ParseOptions(context.args, {"to", "text"}, {}, options, context.err) || !options.positional.empty() ||
        options.Value("to") == nullptr || options.Value("text") == nullptr) {
        context.err << "usage: relaystrip-cli send-sms --to RECIPIENTS --text TEXT\n";
        return 2;
    }
    PrepareTextTable();
    CommandAccount account;
    auto console = std::make_shared<ConsoleUi>(context);
    auto strip = std::make_shared<ConsoleStripView>(context, Utf8ToUtf16(*options.Value("to")),
                                                    Utf8ToUtf16(*options.Value("text")));
    // A terminal has no UI thread: the whole command, send included, runs here.
    SendReport outcome{SendOutcome::Cancelled, {}};
    // The same console serves as message boxes and prompts; the callback copies the send report
    // into outcome, which stays Cancelled if it is never called, and the last member snapshots the
    // strip's two boxes.
    QuickSendContext quickSend{strip,
                               console,
                               console,
                               SharedAddressBook(),
                               account.Context(),
                               platform::tasks::ModuleTaskRunner(),
                               [&outcome](SendReport report) { outcome = std::move(report); },
                               {strip->MessageText(), strip->RecipientText()}};
    SendButtonCommand(quickSend, SendCommandVariant::SendButton);
    // Only a Sent outcome gives exit status 0.
    return outcome.outcome == SendOutcome::Sent ? 0 : 1;
}

void JsonString(std::ostream& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    out << '"';
    for (unsigned char c : text) {
        switch (c) {
            case '"':
                out << "\\\"";
                break;
            case '\\':
                out << "\\\\";
                break;
            case '\n':
                out << "\\n";
                break;
            case '\r':
                out << "\\r";
                break;
            case '\t':
                out << "\\t";
                break;
            default:
                if (c < 0x20) {
                    out << "\\u00" << kHex[c >> 4] << kHex[c & 0xF];
                } else {
                    out << c;
                }
        }
    }
    out << '"';
}

int RunHistory(Context& context) {
    Options options;
    if (!ParseOptions(context.args, {}, {"json"}, options, context.err) || !options.positional.empty()) {
        context.err << "usage: relaystrip-cli history [--json]\n";
        return 2;
    }
    PrepareTextTable();
    // The log lines are in the ANSI code page and are converted to UTF-8 before output.
    std::vector<std::string> lines = SentLogReadAll(TextTable::Instance());
    if (!options.Flag("json")) {
        for (const std::string& line : lines) {
            context.out << Utf16ToUtf8(AnsiToUtf16(line)) << '\n';
        }
        return 0;
    }
    static constexpr std::string_view kFields[] = {"time",    "type",    "status", "recipients",
                                                   "message", "subject", "image"};
    context.out << "[";
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // The first record opens on a new line, later ones after a comma, so the array stays valid
        // JSON.
        context.out << (i == 0 ? "\n  {" : ",\n  {");
        std::vector<std::string> pieces = SentLogSplit(lines[i]);
        for (std::size_t p = 0; p < pieces.size(); ++p) {
            if (p > 0) {
                context.out << ", ";
            }
            // Fields come back by position; a line with more pieces than fields keeps the rest numbered.
            std::string name = p < std::size(kFields) ? std::string(kFields[p]) : "field" + std::to_string(p + 1);
            JsonString(context.out, name);
            context.out << ": ";
            JsonString(context.out, Utf16ToUtf8(AnsiToUtf16(pieces[p])));
        }
        context.out << "}";
    }
    // An empty log prints "[]" on one line; otherwise the closing bracket gets its own line.
    context.out << (lines.empty() ? "]\n" : "\n]\n");
    return 0;
}

CommandRegistration loginCommand({"login", "login [--user NAME] [--password-stdin] - check and save the account",
                                  RunLogin});
CommandRegistration sendSmsCommand({"send-sms", "send-sms --to RECIPIENTS --text TEXT - send an SMS as the strip does",
                                    RunSendSms});
CommandRegistration historyCommand({"history", "history [--json] - the sent-message log, one record a line",
                                    RunHistory});

}  // namespace
}  // namespace relaystrip::cli
