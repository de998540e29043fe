// relaystrip-cli send-mms: the composer's MMS send from the command line.
#include <memory>
#include <ostream>

#include "cli/command.h"
#include "cli/console_ui.h"
#include "service/login_step.h"
#include "config/text_table.h"
#include "contacts/address_book.h"
#include "messaging/mms_post_send.h"
#include "messaging/picture_attachment.h"
#include "platform/codepage/codepage.h"
#include "platform/ui/composer_view.h"

namespace relaystrip::cli {
namespace {

using platform::codepage::Utf16ToUtf8;
using platform::codepage::Utf8ToUtf16;

// A composer filled from the command line; its status line goes to the error stream.
class ConsoleComposerView : public platform::ui::ComposerView {
public:
    // Whether a picture is attached is fixed at construction from the attachment.
    ConsoleComposerView(Context& context, std::u16string recipients, std::u16string subject, std::u16string text,
                        bool hasPicture)
        : m_context(context),
          m_recipients(std::move(recipients)),
          m_subject(std::move(subject)),
          m_text(std::move(text)),
          m_hasPicture(hasPicture) {}

    bool IsVisible() override { return true; }
    std::u16string Text() override { return m_text; }
    std::u16string Recipients() override { return m_recipients; }
    std::u16string Subject() override { return m_subject; }
    bool HasPicture() override { return m_hasPicture; }
    void SetRecipients(const std::u16string& text) override { m_recipients = text; }
    // An empty status is ignored, so clearing it before the send prints nothing; any other status
    // becomes an error line.
    void SetStatusLine(const std::u16string& text) override {
        if (!text.empty()) m_context.err << "relaystrip-cli: not sent: " << Utf16ToUtf8(text) << "\n";
    }
    void SetSendEnabled(bool) override {}
    void FocusRecipients() override {}
    void Close() override {}

private:
    Context& m_context;
    std::u16string m_recipients;
    std::u16string m_subject;
    std::u16string m_text;
    bool m_hasPicture;
};

int RunSendMms(Context& context) {
    Options options;
    // Only --to is required; subject, text and picture are optional.
    if (!ParseOptions(context.args, {"to", "subject", "text", "picture"}, {}, options, context.err) ||
        !options.positional.empty() || options.Value("to") == nullptr) {
        context.err << "usage: relaystrip-cli send-mms --to RECIPIENTS [--subject S] [--text T] [--picture FILE]\n";
        return 2;
    }
    // An option left out reads as an empty string.
    auto value = [&options](std::string_view name) {
        const std::string* v = options.Value(name);
        return v ? Utf8ToUtf16(*v) : std::u16string();
    };
    PrepareTextTable();
    CommandAccount account;
    auto console = std::make_shared<ConsoleUi>(context);

    // The strip's command runs the log-in step before it opens the composer.
    if (!account.Session().IsLoggedIn()) {
        // An empty strip exists only to satisfy the login step.
        ConsoleStripView strip(context, {}, {});
        const LoginStepOutcome login = EnsureLogin(strip, *console, *console, SharedAddressBook(), false, account.Context());
        if (!account.Session().IsLoggedIn()) {
            if (!login.errorShown) context.err << "relaystrip-cli: not logged in\n";
            return 1;
        }
    }

    PictureAttachment picture(console, {}, TextTable::Instance());
    // A picture that cannot be added ends the command with status 1 before any send.
    if (const std::string* file = options.Value("picture"); file && !picture.AddFromFile(*file)) {
        return 1;  // the error box said why
    }
    auto composer = std::make_shared<ConsoleComposerView>(context, value("to"), value("subject"), value("text"),
                                                          picture.HasPicture());
    const ComposerContext composerContext{composer, console, console, account.Context()};

    // The composer's checks common to both modes.
    composer->SetStatusLine(u"");
    // With no text, subject or picture the user must confirm; in a run that is not interactive the
    // console counts the prompt as cancelled, so the command fails.
    if (composer->Text().empty() && composer->Subject().empty() && !composer->HasPicture() &&
        !console->Confirm(platform::ui::Confirmation::SendEmptyMessage)) {
        return 1;
    }
    SendReport report;
    // MmsPostSend fills the report; only a Sent outcome gives exit status 0.
    MmsPostSend(composerContext, picture, &report);
    return report.outcome == SendOutcome::Sent ? 0 : 1;
}

const CommandRegistration kSendMms{
    {"send-mms", "send-mms --to RECIPIENTS [--subject S] [--text T] [--picture FILE] - send an MMS", RunSendMms}};

}  // namespace
}  // namespace relaystrip::cli
