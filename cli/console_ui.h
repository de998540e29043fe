#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/command.h"
#include "config/user_settings.h"
#include "platform/cmdline/option_parser.h"
#include "platform/ui/message_box.h"
#include "platform/ui/prompts.h"
#include "platform/ui/strip_view.h"
#include "service/login_session.h"
#include "service/account_context.h"

namespace relaystrip::cli {

// The platform/ui seam on a terminal. Boxes become one line each ("information:
// CAPTION: TEXT"; errors and warnings go to the error stream). The login dialog and
// the confirmations ask on the terminal when the run is interactive, reading the
// password without echo; a non-interactive run never waits for an answer: the prompt
// counts as cancelled and the run fails.
class ConsoleUi : public platform::ui::MessageBoxes, public platform::ui::Prompts {
public:
    explicit ConsoleUi(Context& context);

    platform::ui::Answer Show(const platform::ui::MessageBox& box) override;
    platform::ui::LoginAnswer AskLogin(const platform::ui::LoginRequest& request) override;
    bool Confirm(platform::ui::Confirmation question) override;

    const std::vector<platform::ui::MessageBox>& Boxes() const { return m_boxes; }
    bool PromptRefused() const { return m_promptRefused; }

private:
    Context& m_context;
    std::vector<platform::ui::MessageBox> m_boxes;
    bool m_promptRefused = false;
};

// The account as a new toolbar process sees it: the settings and the login session
// loaded from the registry for this one run (never logged in at the start), with the
// credentials hand-off attached.
class CommandAccount {
public:
    CommandAccount();
    AccountContext Context() { return AccountContext{m_session, m_settings}; }
    LoginSession& Session() { return m_session; }

private:
    UserSettings m_settings;
    LoginSession m_session;
};

// The text table as a toolbar strip prepares it: built-in texts, the language file of
// the settings, then the operator profile.
void PrepareTextTable();

// Options of the form "--name value" and bare flags; other words are positional.
using Options = platform::cmdline::Options;

// False (with a line on err) for an unknown option or a value option at the end.
bool ParseOptions(const std::vector<std::string>& args, const std::vector<std::string_view>& valueNames,
                  const std::vector<std::string_view>& flagNames, Options& options, std::ostream& err);

// Reads one line from the context's input; on an interactive terminal the typed
// characters are not echoed. False at end of input.
bool ReadSecretLine(Context& context, std::string& line);

// A strip whose two boxes hold the command line's recipients and text. What the strip
// would show (the composer it would open instead of sending) is reported as a line.
class ConsoleStripView : public platform::ui::StripView {
public:
    ConsoleStripView(Context& context, std::u16string recipients, std::u16string message);

    std::u16string MessageText() override { return m_message; }
    std::u16string RecipientText() override { return m_recipients; }
    void SetSendEnabled(bool) override {}
    void SetBusy(bool) override {}
    void EmptyMessageBox() override { m_message.clear(); }
    void EmptyRecipientBox() override { m_recipients.clear(); }
    void ResetMessageBox() override {}
    void RefreshRecipientEntries() override {}
    void FocusRecipientBox() override {}
    void IgnoreNextEnter() override {}
    void OpenSmsComposer(const std::u16string& escapedText, const std::u16string& recipients) override;

    bool ComposerWanted() const { return m_composerWanted; }

private:
    Context& m_context;
    std::u16string m_recipients;
    std::u16string m_message;
    bool m_composerWanted = false;
};

}  // namespace relaystrip::cli
