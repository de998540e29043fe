// relaystrip-cli login, send-sms, history.
#include <istream>
#include <ostream>
#include <thread>

#include "cli/command.h"
#include "cli/console_ui.h"
#include "config/settings_key.h"
#include "config/text_table.h"
#include "contacts/address_book.h"
#include "contacts/contact_list.h"
#include "history/sent_log.h"
#include "messaging/sms_dispatch.h"
#include "platform/codepage/codepage.h"

namespace relaystrip::cli {
namespace {

using platform::codepage::AnsiToUtf16;
using platform::codepage::Utf16ToUtf8;
using platform::codepage::Utf8ToUtf16;

// The login dialog answered once with the credentials the command was given; a second
// question means the service refused them.
class GivenCredentials : public platform::ui::Prompts {
public:
    GivenCredentials(ConsoleUi& console, Context& context, std::u16string userName, std::u16string password)
        : m_console(console), m_context(context), m_userName(std::move(userName)), m_password(std::move(password)) {}

    platform::ui::LoginAnswer AskLogin(const platform::ui::LoginRequest& request) override {
        if (!m_used) {
            m_used = true;
            return platform::ui::LoginAnswer{true, m_userName, m_password};
        }
        m_refused = request.showError;
        if (!m_context.interactive) {
            return {};
        }
        return m_console.AskLogin(request);
    }
    bool Confirm(platform::ui::Confirmation question) override { return m_console.Confirm(question); }
    bool Refused() const { return m_refused; }

private:
    ConsoleUi& m_console;
    Context& m_context;
    std::u16string m_userName;
    std::u16string m_password;
    bool m_used = false;
    bool m_refused = false;
};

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
    RegistryKey key;
    if (!OpenSettingsKey(key)) {
        context.err << "relaystrip-cli: the settings key does not exist, so the credentials are checked but not "
                       "saved\n";
    }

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
        if (!ReadSecretLine(context, password)) {
            return 1;
        }
    } else {
        context.err << "relaystrip-cli: no terminal to ask for the password: use --password-stdin\n";
        return 2;
    }

    ConsoleUi console(context);
    GivenCredentials prompts(console, context, Utf8ToUtf16(userName), Utf8ToUtf16(password));
    ConsoleStripView strip(context, {}, {});
    int result = EnsureLogin(strip, console, prompts, SharedAddressBook(), true, account.Context());
    if (result == 1) {
        std::shared_ptr<ContactList> list = SharedContactList();
        context.out << "Logged in as " << Utf16ToUtf8(session.LoginIdentity()) << "; " << (list ? list->Size() : 0)
                    << " contacts in the address book\n";
        return 0;
    }
    if (prompts.Refused()) {
        context.err << "relaystrip-cli: the service refused the user name or password\n";
    }
    return 1;
}

bool IsSentBox(const platform::ui::MessageBox& box) {
    return box.icon == platform::ui::Icon::Information &&
           box.text == TextTable::Instance().Get(u"CorvaneToolbar.smsSent.messageBox");
}

int RunSendSms(Context& context) {
    Options options;
    if (!ParseOptions(context.args, {"to", "text"}, {}, options, context.err) || !options.positional.empty() ||
        options.Value("to") == nullptr || options.Value("text") == nullptr) {
        context.err << "usage: relaystrip-cli send-sms --to RECIPIENTS --text TEXT\n";
        return 2;
    }
    PrepareTextTable();
    CommandAccount account;
    ConsoleUi console(context);
    ConsoleStripView strip(context, Utf8ToUtf16(*options.Value("to")), Utf8ToUtf16(*options.Value("text")));
    QuickSendContext quickSend{strip, console, console, SharedAddressBook(), account.Context()};

    std::vector<std::thread> workers;
    SendButtonCommand(quickSend, SendCommandVariant::SendButton,
                      [&workers](std::function<void()> work) { workers.emplace_back(std::move(work)); });
    for (std::thread& worker : workers) {
        worker.join();
    }
    for (const platform::ui::MessageBox& box : console.Boxes()) {
        if (IsSentBox(box)) {
            return 0;
        }
    }
    return 1;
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
    std::vector<std::string> lines = SentLogReadAll();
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
