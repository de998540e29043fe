// relaystrip-cli mark, call.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <ostream>

#include "cli/command.h"
#include "cli/console_ui.h"
#include "clicktocall/call_commands.h"
#include "clicktocall/page_file.h"
#include "clicktocall/page_file_marker.h"
#include "clicktocall/softphone.h"
#include "config/text_table.h"
#include "contacts/address_book.h"
#include "platform/codepage/codepage.h"

namespace relaystrip::cli {
namespace {

using platform::codepage::Utf8ToUtf16;

// The page is written back as it came (UTF-8 with or without its byte-order mark, or
// UTF-16LE behind its mark), byte for byte, with only the call links put in.
int RunMark(Context& context) {
    Options options;
    if (!ParseOptions(context.args, {}, {"compatible"}, options, context.err) || options.positional.size() != 1) {
        context.err << "usage: relaystrip-cli mark FILE [--compatible]   (FILE - reads standard input)\n";
        return 2;
    }
    const std::string& file = options.positional[0];
    clicktocall::PageFile page;
    clicktocall::PageFile::ReadResult read;
    if (file == "-") {
        read = page.Read(context.in);
    } else if (std::filesystem::is_directory(file)) {
        context.err << "relaystrip-cli: cannot read " << file << ": it is a folder\n";
        return 1;
    } else {
        std::ifstream in(file, std::ios::binary);
        if (!in) {
            context.err << "relaystrip-cli: cannot read " << file << ": " << std::strerror(errno) << '\n';
            return 1;
        }
        std::error_code error;
        const std::uintmax_t size = std::filesystem::file_size(file, error);
        read = page.Read(in, error ? 0 : static_cast<std::size_t>(std::min<std::uintmax_t>(size, SIZE_MAX)));
    }
    switch (read) {
        case clicktocall::PageFile::ReadResult::Read: break;
        case clicktocall::PageFile::ReadResult::Unreadable:
            context.err << "relaystrip-cli: cannot read " << file << '\n';
            return 1;
        case clicktocall::PageFile::ReadResult::NoMemory:
            context.err << "relaystrip-cli: not enough memory to read " << file << '\n';
            return 1;
        case clicktocall::PageFile::ReadResult::TooLarge:
            context.err << "relaystrip-cli: " << file << " is larger than "
                        << clicktocall::PageFile::kMaxBytes / (1024 * 1024) << " MiB; pages that big are not marked\n";
            return 1;
    }
    PrepareTextTable();
    const clicktocall::PageFileMarking marking =
        clicktocall::MarkPageFile(page, options.Flag("compatible"), TextTable::Instance(), context.out);
    if (!marking.written) {
        context.err << "relaystrip-cli: the marked page could not be written out in full\n";
        return 1;
    }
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
