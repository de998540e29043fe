#include "cli/console_ui.h"
#include "service/credential_hand_off.h"

#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <iostream>

#include "config/language.h"
#include "config/text_table.h"
#include "platform/codepage/codepage.h"

namespace relaystrip::cli {

namespace {

using platform::codepage::Utf16ToUtf8;
using platform::codepage::Utf8ToUtf16;

std::string_view IconWord(platform::ui::Icon icon) {
    switch (icon) {
        case platform::ui::Icon::Error:
            return "error";
        case platform::ui::Icon::Warning:
            return "warning";
        case platform::ui::Icon::Information:
            return "information";
        case platform::ui::Icon::Exclamation:
            return "exclamation";
        case platform::ui::Icon::Question:
            return "question";
        case platform::ui::Icon::None:
            break;
    }
    return "message";
}

std::string Text(std::u16string_view key) { return Utf16ToUtf8(TextTable::Instance().Get(key)); }

bool ReadLine(Context& context, std::string& line) {
    if (!std::getline(context.in, line)) {
        return false;
    }
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    return true;
}

// Echo stays off while the password is typed, and comes back whatever happens.
class EchoOff {
public:
    EchoOff() {
        if (tcgetattr(STDIN_FILENO, &m_saved) == 0) {
            termios quiet = m_saved;
            quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
            m_active = tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
        }
    }
    ~EchoOff() {
        if (m_active) {
            tcsetattr(STDIN_FILENO, TCSAFLUSH, &m_saved);
        }
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;

private:
    termios m_saved{};
    bool m_active = false;
};

}  // namespace

bool ReadSecretLine(Context& context, std::string& line) {
    if (&context.in == &std::cin && isatty(STDIN_FILENO) == 1) {
        bool read;
        {
            EchoOff echoOff;
            read = ReadLine(context, line);
        }
        context.err << '\n';  // the Enter the user typed was not echoed either
        return read;
    }
    return ReadLine(context, line);
}

bool ParseOptions(const std::vector<std::string>& args, const std::vector<std::string_view>& valueNames,
                  const std::vector<std::string_view>& flagNames, Options& options, std::ostream& err) {
    options = platform::cmdline::ParseOptions(args, {valueNames, flagNames});
    switch (options.error) {
        case platform::cmdline::OptionError::None:
            return true;
        case platform::cmdline::OptionError::MissingValue:
            err << "relaystrip-cli: " << options.errorWord << " needs a value\n";
            return false;
        case platform::cmdline::OptionError::UnknownOption:
        case platform::cmdline::OptionError::UnexpectedWord:
            break;
    }
    err << "relaystrip-cli: unknown option " << options.errorWord << '\n';
    return false;
}

CommandAccount::CommandAccount() : m_settings(TextTable::Instance()), m_session(TextTable::Instance()) {
    m_settings.AttachLoginSession(&m_session);
    AttachCredentialHandOff(m_session, TextTable::Instance());
}

void PrepareTextTable() { ChooseLanguage(TextTable::Instance()); }

ConsoleUi::ConsoleUi(Context& context) : m_context(context) {}

platform::ui::Answer ConsoleUi::Show(const platform::ui::MessageBox& box) {
    m_boxes.push_back(box);
    bool problem = box.icon == platform::ui::Icon::Error || box.icon == platform::ui::Icon::Warning;
    std::ostream& stream = problem ? m_context.err : m_context.out;
    stream << IconWord(box.icon) << ": " << Utf16ToUtf8(box.caption) << ": " << Utf16ToUtf8(box.text) << '\n';
    switch (box.buttons) {
        case platform::ui::Buttons::YesNo:
        case platform::ui::Buttons::YesNoCancel:
            return platform::ui::Answer::Yes;
        case platform::ui::Buttons::RetryCancel:
            return platform::ui::Answer::Cancel;  // nobody is there to retry
        default:
            return platform::ui::Answer::Ok;
    }
}

platform::ui::LoginAnswer ConsoleUi::AskLogin(const platform::ui::LoginRequest& request) {
    if (!m_context.interactive) {
        m_promptRefused = true;
        m_context.err << "relaystrip-cli: the log-in dialog would be needed"
                      << (request.showError ? " (" + Text(u"loginform.error.label") + ")" : std::string())
                      << "; run 'relaystrip-cli login' first\n";
        return {};
    }
    if (request.showError) {
        m_context.err << Text(u"loginform.error.label") << '\n';
    }
    platform::ui::LoginAnswer answer;
    std::string userName = Utf16ToUtf8(request.userName);
    m_context.err << Text(u"loginform.username.label");
    if (!userName.empty()) {
        m_context.err << " [" << userName << "]";
    }
    m_context.err << ' ' << std::flush;
    std::string typed;
    if (!ReadLine(m_context, typed)) {
        return answer;
    }
    if (!typed.empty()) {
        userName = typed;
    }
    m_context.err << Text(u"loginform.password.label") << ' ' << std::flush;
    std::string password;
    if (!ReadSecretLine(m_context, password)) {
        return answer;
    }
    answer.confirmed = true;
    answer.userName = Utf8ToUtf16(userName);
    answer.password = Utf8ToUtf16(password);
    return answer;
}

bool ConsoleUi::Confirm(platform::ui::Confirmation question) {
    std::string text =
        Text(question == platform::ui::Confirmation::SendEmptyMessage ? u"sendMessageForm.confirmation.window.text"
                                                                      : u"sendMessageForm.confirmation.exit.text");
    if (!m_context.interactive) {
        m_promptRefused = true;
        m_context.err << "relaystrip-cli: not confirmed (no terminal): " << text << '\n';
        return false;
    }
    m_context.err << text << " [y/N] " << std::flush;
    std::string answer;
    return ReadLine(m_context, answer) && (answer == "y" || answer == "Y" || answer == "yes");
}

ConsoleStripView::ConsoleStripView(Context& context, std::u16string recipients, std::u16string message)
    : m_context(context), m_recipients(std::move(recipients)), m_message(std::move(message)) {}

void ConsoleStripView::OpenSmsComposer(const std::u16string&, const std::u16string&) {
    m_composerWanted = true;
    m_context.err << "relaystrip-cli: not sent: the recipients must be numbers or labels such as 'Ana (912345678)' "
                     "separated by ';', and the text must not be empty (the toolbar would open the composer)\n";
}

}  // namespace relaystrip::cli
