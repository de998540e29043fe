/*
 * Parses HiveLoad's command line into switches, one script file name and %NAME% replacement
 * values, then registers or unregisters the script through a registrar. The result is reported
 * through the message sink as a text and an exit code. The /c switch only affects messages shown
 * after it has been read. Usage errors return 1, registrar failures return 2 with the hex code and
 * an explanation, and success returns 0. With /s, the success message is not shown.
 */
#include "regtool/hiveload.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string_view>

#include "platform/codepage/codepage.h"
#include "platform/com/hresult.h"
#include "platform/registrar/registrar.h"
#include "platform/registrar/registrar_script.h"
#include "platform/text/ascii_case.h"

namespace regtool {

const char16_t* const kUsageText =
    u"Usage is: HIVELOAD [/?] [/s] [/u] [/c] FILENAME.RGS [Replaceable Parameter=\"Value\"]\n\n"
    u"Arguments in square brackets [ ] are optional.\n"
    u"/? - Displays this help dialog\n"
    u"/s - Silent mode.\n"
    u"/u - Performs unregistration.\n"
    u"/c - Send output to console.\n"
    u"Replaceable Parameter - Anything in the RGS file surrounded by % is a replaceable parameter. For example, "
    u"%MODULE%.\n"
    u"Value - You must provide a value for replaceable parameters. For example, to register an RGS file that "
    u"contains %MODULE%:\n\n"
    u"\tHIVELOAD.EXE MYOBJECT.RGS MODULE=\"c:\\Program Files\\MyProgram\\myobject.dll\"";

const char16_t* const kExceptionExplanation =
    u"Exception occurred. Anything in the RGS file that is surrounded by % is a replaceable parameter and you must "
    u"provide a value for it when running HIVELOAD.  For example: MODULE=\"c:\\Program "
    u"Files\\MyProgram\\myobject.dll\"";

namespace {

using platform::text::EqualsIgnoringAsciiCase;

// The tool's fixed buffers held 255 characters; longer names and values are refused.
constexpr std::size_t kMaxReplacementLength = 255;

// The tool's registrar object. The registrar's replacement map is ready as soon as it is
// constructed, so the tool's object adds nothing of its own.
class BugFixedCRegObject final : public platform::registrar::Registrar {};

// Command lines here arrive in the locale's encoding, which is UTF-8; bytes that are not
// UTF-8 are read in the system's 8-bit code page.
std::u16string ArgumentText(std::string_view bytes) {
    // The whole argument is checked as UTF-8 first, so a single invalid byte makes the entire
    // argument read in the 8-bit code page.
    return platform::registrar::IsWellFormedUtf8(bytes) ? platform::codepage::Utf8ToUtf16(bytes)
                                                        : platform::codepage::AnsiToUtf16(bytes);
}

// The code is printed as its 32-bit pattern in lowercase hex, without padding. For example, a code
// of 0x8007000E becomes "8007000e".
std::u16string Hex(platform::com::HRESULT code) {
    char buffer[16];
    // The double cast makes a negative HRESULT print as its unsigned bit pattern instead of as a
    // sign-extended value.
    std::snprintf(buffer, sizeof buffer, "%x", static_cast<unsigned>(static_cast<std::uint32_t>(code)));
    return platform::codepage::AnsiToUtf16(buffer);
}

}  // namespace

int RunHiveLoad(const std::vector<std::string>& arguments, const ToolMessageSink& show) {
    bool console = false;
    // At this point console is still false, so the usage text goes to a message box.
    if (arguments.empty()) {
        show(kUsageText, console);
        return 1;
    }
    bool unregister = false;
    bool silent = false;
    std::string scriptFile;
    BugFixedCRegObject registrar;
    for (const std::string& argument : arguments) {
        // This check is case-sensitive, unlike the other switches. Only switches before it have
        // been read: "/c /?" shows usage on the console, while "/? /c" shows it in a box.
        if (argument == "/?") {
            show(kUsageText, console);
            return 1;
        }
        if (EqualsIgnoringAsciiCase(argument, "/u")) {
            unregister = true;
        } else if (EqualsIgnoringAsciiCase(argument, "/s")) {
            silent = true;
        } else if (EqualsIgnoringAsciiCase(argument, "/c")) {
            console = true;
        } else if (argument.find(".RGS") != std::string::npos || argument.find(".rgs") != std::string::npos) {
            scriptFile = argument;
        } else if (std::size_t equals = argument.find('='); equals != std::string::npos) {
            // For an argument such as MODULE="c:\x", the name is "MODULE". The value loses its
            // leading quote and is cut at the next quote, which leaves c:\x. An unquoted value is
            // likewise cut at its first embedded quote.
            std::string_view name(argument.data(), equals);
            std::string_view value(argument);
            value.remove_prefix(equals + 1);
            if (!value.empty() && value.front() == '"') {
                value.remove_prefix(1);
            }
            value = value.substr(0, value.find('"'));
            // The lengths are counted in bytes before conversion. A name or value that is empty or
            // longer than 255 bytes ends the run with usage code 1.
            if (name.empty() || value.empty() || name.size() > kMaxReplacementLength ||
                value.size() > kMaxReplacementLength) {
                show(kUsageText, console);
                return 1;
            }
            registrar.AddReplacement(ArgumentText(name), ArgumentText(value));
        }
    }
    if (scriptFile.empty()) {
        show(kUsageText, console);
        return 1;
    }

    // The file name is handed on as the bytes it was given in: that is what names it here.
    const std::filesystem::path path(scriptFile);
    // The registrar already holds every replacement read above, so the script is applied with
    // those values filled in.
    platform::com::HRESULT result = unregister ? registrar.FileUnregister(path) : registrar.FileRegister(path);
    if (platform::com::Failed(result)) {
        // The DISP_E_EXCEPTION case gets a fixed explanation about replaceable parameters; every
        // other failure uses the registrar's message text for the code.
        std::u16string explanation = result == platform::com::DISP_E_EXCEPTION
                                         ? std::u16string(kExceptionExplanation)
                                         : platform::registrar::MessageText(result);
        std::u16string text = unregister ? u"Unregistration failed.\nError #0x" : u"Registration failed.\n\nError #0x";
        text += Hex(result) + u" - " + explanation;
        show(text, console);
        return 2;
    }
    // /s only silences success, so failures and usage are always shown.
    if (!silent) {
        show(unregister ? u"Unregistration succeeded!" : u"Registration succeeded!", console);
    }
    return 0;
}

}  // namespace regtool
