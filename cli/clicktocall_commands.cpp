// relaystrip-cli mark, call.
#include <fstream>
#include <iterator>
#include <ostream>
#include <sstream>

#include "cli/command.h"
#include "cli/console_ui.h"
#include "clicktocall/call_commands.h"
#include "clicktocall/page_marker.h"
#include "clicktocall/softphone.h"
#include "clicktocall/text_page_document.h"
#include "config/text_table.h"
#include "contacts/address_book.h"
#include "platform/codepage/codepage.h"

namespace relaystrip::cli {
namespace {

using platform::codepage::Utf16ToUtf8;
using platform::codepage::Utf8ToUtf16;

// UTF-8 (with or without its byte-order mark), or UTF-16LE behind its mark.
std::u16string PageText(const std::string& bytes) {
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xFE) {
        std::u16string text;
        for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
            text.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                                 (static_cast<unsigned char>(bytes[i + 1]) << 8)));
        }
        return text;
    }
    std::string_view utf8 = bytes;
    if (utf8.starts_with("\xEF\xBB\xBF")) {
        utf8.remove_prefix(3);
    }
    return Utf8ToUtf16(utf8);
}

int RunMark(Context& context) {
    Options options;
    if (!ParseOptions(context.args, {}, {"compatible"}, options, context.err) || options.positional.size() != 1) {
        context.err << "usage: relaystrip-cli mark FILE [--compatible]   (FILE - reads standard input)\n";
        return 2;
    }
    const std::string& file = options.positional[0];
    std::string bytes;
    if (file == "-") {
        bytes.assign(std::istreambuf_iterator<char>(context.in), std::istreambuf_iterator<char>());
    } else {
        std::ifstream in(file, std::ios::binary);
        if (!in) {
            context.err << "relaystrip-cli: cannot read " << file << '\n';
            return 1;
        }
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    PrepareTextTable();
    // The marker reads pages as the browser serialises them, tag names in upper case.
    clicktocall::TextPageDocument document(clicktocall::UpperCaseTagNames(PageText(bytes)),
                                           u"file://" + Utf8ToUtf16(file));
    document.AssumeCompatibilityDeclaration(options.Flag("compatible"));
    clicktocall::MarkDocument(document);
    context.out << Utf16ToUtf8(document.Text());
    return 0;
}

int RunCall(Context& context) {
    Options options;
    const bool parsed = ParseOptions(context.args, {}, {"video", "open"}, options, context.err);
    const bool open = options.Flag("open");
    if (!parsed || (open && (options.Flag("video") || !options.positional.empty())) ||
        (!open && options.positional.size() != 1)) {
        context.err << "usage: relaystrip-cli call [--video] NUMBER | call --open\n";
        return 2;
    }
    PrepareTextTable();
    CommandAccount account;
    ConsoleUi console(context);
    ConsoleStripView strip(context, open ? std::u16string() : Utf8ToUtf16(options.positional[0]), {});
    const clicktocall::CallContext call{strip, console, console, SharedAddressBook(), account.Context()};
    clicktocall::CallOutcome outcome;
    if (open) {
        outcome = clicktocall::OpenSoftphoneCommand(call, clicktocall::SoftphoneInstalledCheck());
        if (outcome == clicktocall::CallOutcome::NotInstalled) {
            context.err << "relaystrip-cli: the softphone is not installed\n";
        }
    } else {
        outcome = options.Flag("video") ? clicktocall::VideoCallCommand(call) : clicktocall::CallCommand(call);
    }
    if (outcome == clicktocall::CallOutcome::NotLoggedIn && !console.PromptRefused()) {
        context.err << "relaystrip-cli: not logged in, so the softphone was not started\n";
    }
    return outcome == clicktocall::CallOutcome::Started ? 0 : 1;
}

CommandRegistration markCommand(
    {"mark", "mark FILE [--compatible] - the page with its telephone numbers marked as call links", RunMark});
CommandRegistration callCommand(
    {"call", "call [--video] NUMBER | call --open - start the softphone as the Call button does", RunCall});

}  // namespace
}  // namespace relaystrip::cli
