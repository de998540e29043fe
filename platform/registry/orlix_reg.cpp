/*
 * A command-line registry tool in the manner of reg. Run takes the command word, the key and the
 * switches, rewrites the key into the case stored in the hive, and dispatches to Query, Add,
 * Delete or Export. Each of these calls the registry API, writes results to out and messages to
 * err, and returns 0 or 1. Add, and Delete with /va, group several calls in one RunTransaction.
 * Query and Export build their text in a string stream and print it only after the whole walk has
 * succeeded.
 */
#include "platform/registry/orlix_reg.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "platform/codepage/codepage.h"
#include "platform/registry/registry.h"
#include "platform/text/ascii_case.h"

namespace platform::orlixreg {

namespace {

using platform::text::EqualsIgnoringAsciiCase;

namespace reg = platform::registry;

// Printed when the command word is /?, -h or --help. The switches and data forms it lists are the
// ones ParseOptions and MakeValue accept.
constexpr const char* kUsage =
    "Usage:\n"
    "  orlix-reg query  KEY [/v NAME | /ve] [/s]\n"
    "  orlix-reg add    KEY [/v NAME | /ve] [/t TYPE] [/d DATA] [/f]\n"
    "  orlix-reg delete KEY [/v NAME | /ve | /va] [/f]\n"
    "  orlix-reg export KEY [FILE] [/y]\n"
    "\n"
    "KEY     ROOT\\SubKey, ROOT one of HKCR, HKCU, HKLM, HKU (or HKEY_CLASSES_ROOT ...)\n"
    "/v      the value NAME; /ve the default value; /va every value of the key\n"
    "/s      query the whole subtree\n"
    "/t      REG_SZ (default), REG_EXPAND_SZ, REG_MULTI_SZ, REG_DWORD, REG_BINARY, REG_NONE\n"
    "/d      the data: text; a number (decimal or 0x hex) for REG_DWORD; hex digits for\n"
    "        REG_BINARY; texts separated by \\0 for REG_MULTI_SZ\n"
    "/f      add: overwrite an existing value\n"
    "/y      export: overwrite an existing FILE (FILE omitted or - writes to standard output)\n"
    "\n"
    "HKCU is kept in $ORLIX_USER_HIVE, the other roots in $ORLIX_MACHINE_HIVE. When the machine\n"
    "hive may not be written, HKLM changes go to this user's copy under\n"
    "HKCU\\Software\\Classes\\VirtualStore\\MACHINE, which HKLM queries read first.\n";

// Used by Failure for kFileNotFound, which covers both a missing key and a missing value.
constexpr const char* kNotFound = "ERROR: The system was unable to find the specified registry key or value.\n";
constexpr const char* kSyntax = "ERROR: Invalid syntax.\nType \"orlix-reg /?\" for usage.\n";
constexpr const char* kDone = "The operation completed successfully.\n";

// path is backslash-separated UTF-16 and may be empty, which means the root itself. Empty segments
// may occur; FullName and the store both drop them.
struct KeyName {
    reg::Root root;
    std::u16string path;
};

// With no backslash, substr(0, npos) passes the whole text as the root and path stays empty. For
// "HKCU\\Software\\X", the root comes from "HKCU" and path is u"Software\\X", converted from
// UTF-8.
std::optional<KeyName> ParseKey(const std::string& text) {
    std::size_t slash = text.find('\\');
    std::optional<reg::Root> root = reg::ParseRoot(std::string_view(text).substr(0, slash));
    if (!root) {
        return std::nullopt;
    }
    KeyName key{*root, {}};
    if (slash != std::string::npos) {
        key.path = codepage::Utf8ToUtf16(std::string_view(text).substr(slash + 1));
    }
    return key;
}

std::string Utf8(std::u16string_view text) { return codepage::Utf16ToUtf8(text); }

// Splits the path like SplitPath and drops empty segments, so "Software\\\\X\\" prints as
// ...\Software\X after the root's long name.
std::string FullName(const KeyName& key) {
    std::string name(reg::RootLongName(key.root));
    std::vector<std::u16string_view> segments;
    std::size_t start = 0;
    while (start <= key.path.size()) {
        std::size_t end = key.path.find(u'\\', start);
        if (end == std::u16string::npos) {
            end = key.path.size();
        }
        if (end > start) {
            name += "\\" + Utf8(std::u16string_view(key.path).substr(start, end - start));
        }
        start = end + 1;
    }
    return name;
}

// An empty path yields just the name, which avoids a leading backslash.
KeyName Child(const KeyName& key, const std::u16string& name) {
    return {key.root, key.path.empty() ? name : key.path + u"\\" + name};
}

// Compares after converting to UTF-8, ignoring ASCII case only. This matches the folding the store
// uses.
bool SameName(std::u16string_view a, std::u16string_view b) {
    return EqualsIgnoringAsciiCase(codepage::Utf16ToUtf8(a), codepage::Utf16ToUtf8(b));
}

// The key as it is stored, in the case its names were first written with (the path as
// given when some part of it is missing).
KeyName StoredCase(const KeyName& key) {
    // Resolves one segment at a time and lists the subkeys of the part resolved so far. A segment
    // with no match keeps its given case. Example: with "Software\\Acme" stored,
    // "software\\ACME\\new" becomes "Software\\Acme\\new", because listing Acme succeeds but finds
    // no "new".
    KeyName stored{key.root, {}};
    std::size_t start = 0;
    while (start <= key.path.size()) {
        std::size_t end = key.path.find(u'\\', start);
        if (end == std::u16string::npos) {
            end = key.path.size();
        }
        std::u16string segment = key.path.substr(start, end - start);
        if (!segment.empty()) {
            std::vector<std::u16string> names;
            // A listing failure means this part of the path is missing, so the key comes back
            // exactly as given.
            if (reg::EnumSubKeys(stored.root, stored.path, names) != reg::kSuccess) {
                return key;
            }
            for (const auto& name : names) {
                if (SameName(name, segment)) {
                    segment = name;
                    break;
                }
            }
            stored = Child(stored, segment);
        }
        start = end + 1;
    }
    return stored;
}

struct TypeName {
    reg::ValueType type;
    const char* name;
};

// One table serves both TypeText and ParseType, so an entry here becomes printable and accepted by
// /t.
constexpr TypeName kTypes[] = {
    {reg::kRegNone, "REG_NONE"},     {reg::kRegSz, "REG_SZ"},       {reg::kRegExpandSz, "REG_EXPAND_SZ"},
    {reg::kRegBinary, "REG_BINARY"}, {reg::kRegDword, "REG_DWORD"}, {reg::kRegMultiSz, "REG_MULTI_SZ"},
};

std::string TypeText(reg::ValueType type) {
    for (const auto& t : kTypes) {
        if (t.type == type) {
            return t.name;
        }
    }
    // A type not in the table prints its number, such as 7 giving "REG_UNKNOWN(7)".
    return "REG_UNKNOWN(" + std::to_string(type) + ")";
}

// Matches names ignoring ASCII case, so "reg_dword" is accepted. Numeric types cannot be given.
std::optional<reg::ValueType> ParseType(const std::string& text) {
    for (const auto& t : kTypes) {
        if (EqualsIgnoringAsciiCase(text, t.name)) {
            return t.type;
        }
    }
    return std::nullopt;
}

std::string HexBytes(const std::vector<std::uint8_t>& data, const char* separator, bool upper) {
    std::string text;
    // Four bytes hold two hex digits and the terminating NUL. For example, {0x0a, 0xff} with ","
    // and lower case gives "0a,ff".
    char buffer[4];
    for (std::size_t i = 0; i < data.size(); ++i) {
        if (i > 0) {
            text += separator;
        }
        std::snprintf(buffer, sizeof buffer, upper ? "%02X" : "%02x", data[i]);
        text += buffer;
    }
    return text;
}

// The first of AsString, AsDword and AsMultiString that yields a result decides the form. A DWORD
// of 255 prints as "0xff". Anything else prints as upper-case hex with no separator, such as
// "01AB".
std::string DataText(const reg::Value& value) {
    if (auto text = value.AsString()) {
        return Utf8(*text);
    }
    if (auto number = value.AsDword()) {
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, "0x%x", static_cast<unsigned>(*number));
        return buffer;
    }
    if (auto texts = value.AsMultiString()) {
        std::string joined;
        for (std::size_t i = 0; i < texts->size(); ++i) {
            // Texts are joined with a literal backslash and zero, the same form MakeValue splits
            // /d on.
            joined += (i > 0 ? "\\0" : "") + Utf8((*texts)[i]);
        }
        return joined;
    }
    return HexBytes(value.data, "", true);
}

std::string ValueLine(const reg::NamedValue& value) {
    std::string name = value.name.empty() ? "(Default)" : Utf8(value.name);
    return "    " + name + "    " + TypeText(value.value.type) + "    " + DataText(value.value) + "\n";
}

// A recorded hive-file message takes precedence over the generic texts. The function always
// returns 1 so callers can return its result directly.
int Failure(reg::Status status, std::ostream& err) {
    if (std::u16string hive = reg::HiveFailureText(status); !hive.empty()) {
        err << "ERROR: " << Utf8(hive) << "\n";
    } else if (status == reg::kFileNotFound) {
        err << kNotFound;
    } else if (status == reg::kAccessDenied) {
        err << "ERROR: Access is denied.\n";
    } else {
        err << "ERROR: The registry answered error " << status << ".\n";
    }
    return 1;
}

// The options after KEY: /v NAME, /ve, /va, /s, /t TYPE, /d DATA, /f, /y and free words.
struct Options {
    // An empty string means the default value (/ve); nullopt means no value was named.
    std::optional<std::u16string> valueName;
    bool allValues = false;
    bool recursive = false;
    std::optional<std::string> type;
    std::optional<std::string> data;
    bool force = false;
    bool overwrite = false;
    std::vector<std::string> words;
};

// Parsing starts at from, which Run sets past the command and the key. Switches match ignoring
// ASCII case. /va, /s, /f and /y may repeat harmlessly.
bool ParseOptions(const std::vector<std::string>& arguments, std::size_t from, Options& options) {
    for (std::size_t i = from; i < arguments.size(); ++i) {
        const std::string& a = arguments[i];
        // Fails when no argument follows or the option is already set, so "/t A /t B" is a syntax
        // error. Capturing i by reference makes ++i consume the operand, so the loop skips it.
        auto takeNext = [&](std::optional<std::string>& into) {
            if (i + 1 >= arguments.size() || into) {
                return false;
            }
            into = arguments[++i];
            return true;
        };
        if (EqualsIgnoringAsciiCase(a, "/v")) {
            std::optional<std::string> name;
            if (options.valueName || !takeNext(name)) {
                return false;
            }
            options.valueName = codepage::Utf8ToUtf16(*name);
        } else if (EqualsIgnoringAsciiCase(a, "/ve")) {
            if (options.valueName) {
                return false;
            }
            options.valueName = u"";
        } else if (EqualsIgnoringAsciiCase(a, "/va")) {
            options.allValues = true;
        } else if (EqualsIgnoringAsciiCase(a, "/s")) {
            options.recursive = true;
        } else if (EqualsIgnoringAsciiCase(a, "/t")) {
            if (!takeNext(options.type)) {
                return false;
            }
        } else if (EqualsIgnoringAsciiCase(a, "/d")) {
            if (!takeNext(options.data)) {
                return false;
            }
        } else if (EqualsIgnoringAsciiCase(a, "/f")) {
            options.force = true;
        } else if (EqualsIgnoringAsciiCase(a, "/y")) {
            options.overwrite = true;
        } else {
            // Unknown switches land here too: only export takes a word (a file, which
            // may well begin with "/"), every other command refuses them.
            options.words.push_back(a);
        }
    }
    return true;
}

// Returns -1 for any character that is not a hex digit, and MakeValue treats that as bad data.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

std::optional<reg::Value> MakeValue(reg::ValueType type, const std::string& data) {
    switch (type) {
        case reg::kRegSz:
        case reg::kRegExpandSz:
            return reg::Value::String(codepage::Utf8ToUtf16(data), type);
        // Empty data gives 0, and "0x1F" is read as hex 31. A bare "0x" is too short to count as
        // hex and then fails on 'x'. Decimal input rejects a to f through the digit > 9 test. A
        // sign is rejected.
        case reg::kRegDword: {
            if (data.empty()) {
                return reg::Value::Dword(0);
            }
            bool hex = data.size() > 2 && data[0] == '0' && (data[1] == 'x' || data[1] == 'X');
            std::string digits = hex ? data.substr(2) : data;
            unsigned long long number = 0;
            for (char c : digits) {
                int digit = HexDigit(c);
                if (digit < 0 || (!hex && digit > 9)) {
                    return std::nullopt;
                }
                number = number * (hex ? 16 : 10) + static_cast<unsigned>(digit);
                // The check runs after every digit, so "4294967296" fails with nullopt. number
                // stays at most 0xFFFFFFFF * 16 + 15, so it cannot wrap.
                if (number > 0xFFFFFFFFull) {
                    return std::nullopt;
                }
            }
            return reg::Value::Dword(static_cast<std::uint32_t>(number));
        }
        case reg::kRegMultiSz: {
            std::vector<std::u16string> texts;
            std::size_t start = 0;
            // Splits on the two characters \0: "a\\0b" gives {"a", "b"}. Empty data gives one
            // empty text, and a trailing \0 adds a final empty text. After the last piece, start
            // becomes size + 2 and the loop ends.
            while (start <= data.size()) {
                std::size_t end = data.find("\\0", start);
                if (end == std::string::npos) {
                    end = data.size();
                }
                texts.push_back(codepage::Utf8ToUtf16(data.substr(start, end - start)));
                start = end + 2;
            }
            return reg::Value::MultiString(texts);
        }
        default: {
            // REG_BINARY, REG_NONE and any other type take pairs of hex digits: "0aFF" gives
            // {0x0a, 0xff}, while odd-length data or a non-hex character fails. Empty data gives
            // no bytes.
            if (data.size() % 2 != 0) {
                return std::nullopt;
            }
            std::vector<std::uint8_t> bytes;
            for (std::size_t i = 0; i < data.size(); i += 2) {
                int high = HexDigit(data[i]);
                int low = HexDigit(data[i + 1]);
                if (high < 0 || low < 0) {
                    return std::nullopt;
                }
                bytes.push_back(static_cast<std::uint8_t>(high * 16 + low));
            }
            reg::Value value = reg::Value::Binary(std::move(bytes));
            // Binary sets its own type, so this restores the requested one, for example REG_NONE.
            value.type = type;
            return value;
        }
    }
}

// Values and subkeys are both listed before anything is written, so a failing key prints nothing
// of its own. With recursive, each subkey prints a full block of its own. Without it, only the
// subkey names are listed, followed by one closing newline.
reg::Status QueryKey(const KeyName& key, bool recursive, std::ostream& out) {
    std::vector<reg::NamedValue> values;
    std::vector<std::u16string> subKeys;
    if (reg::Status s = reg::EnumValues(key.root, key.path, values); s != reg::kSuccess) {
        return s;
    }
    if (reg::Status s = reg::EnumSubKeys(key.root, key.path, subKeys); s != reg::kSuccess) {
        return s;
    }
    out << "\n" << FullName(key) << "\n";
    for (const auto& value : values) {
        out << ValueLine(value);
    }
    for (const auto& name : subKeys) {
        if (recursive) {
            if (reg::Status s = QueryKey(Child(key, name), true, out); s != reg::kSuccess) {
                return s;
            }
        } else {
            out << "\n" << FullName(Child(key, name));
        }
    }
    if (!recursive && !subKeys.empty()) {
        out << "\n";
    }
    return reg::kSuccess;
}

int Query(const KeyName& key, const Options& options, std::ostream& out, std::ostream& err) {
    if (options.valueName) {
        reg::Value value;
        // GetValue decides whether the value exists. The enumeration that follows only recovers
        // the name's stored case; if it fails, the name is printed as typed.
        if (reg::Status s = reg::GetValue(key.root, key.path, *options.valueName, value); s != reg::kSuccess) {
            return Failure(s, err);
        }
        std::u16string name = *options.valueName;
        std::vector<reg::NamedValue> values;
        if (reg::EnumValues(key.root, key.path, values) == reg::kSuccess) {
            for (const auto& v : values) {
                if (SameName(v.name, name)) {
                    name = v.name;
                }
            }
        }
        out << "\n" << FullName(key) << "\n" << ValueLine({name, value}) << "\n";
        return 0;
    }
    // Buffered so that a failure deep in a /s walk leaves out untouched.
    std::ostringstream text;
    if (reg::Status s = QueryKey(key, options.recursive, text); s != reg::kSuccess) {
        return Failure(s, err);
    }
    out << text.str();
    return 0;
}

int Add(const KeyName& key, const Options& options, std::ostream& out, std::ostream& err) {
    // The type and data are checked before the registry is touched. Without /d, data is "":
    // REG_DWORD becomes 0, binary becomes no bytes, and REG_MULTI_SZ becomes one empty text.
    reg::ValueType type = reg::kRegSz;
    if (options.type) {
        std::optional<reg::ValueType> parsed = ParseType(*options.type);
        if (!parsed) {
            err << "ERROR: Invalid type \"" << *options.type << "\".\n";
            return 1;
        }
        type = *parsed;
    }
    std::optional<reg::Value> value = MakeValue(type, options.data.value_or(""));
    if (!value) {
        err << "ERROR: The data does not fit the type " << TypeText(type) << ".\n";
        return 1;
    }
    // As with reg, /t or /d without a name sets the default value.
    const bool setsValue = options.valueName || options.type || options.data;
    const std::u16string name = options.valueName.value_or(u"");
    // Creating the key and setting the value run in the same RunTransaction body. Its kMoreData
    // result is turned back into the exists message below.
    reg::Status status = reg::RunTransaction([&](reg::Transaction& tx) {
        if (reg::Status s = tx.CreateKey(key.root, key.path); s != reg::kSuccess) {
            return s;
        }
        if (!setsValue) {
            return reg::kSuccess;
        }
        reg::Value existing;
        // Any GetValue failure counts as the value being absent. With /f the check is skipped
        // entirely.
        if (!options.force && tx.GetValue(key.root, key.path, name, existing) == reg::kSuccess) {
            return reg::kMoreData;  // stands for "exists": refused without /f
        }
        return tx.SetValue(key.root, key.path, name, *value);
    });
    if (status == reg::kMoreData) {
        err << "ERROR: The value exists already; add /f to overwrite it.\n";
        return 1;
    }
    if (status != reg::kSuccess) {
        return Failure(status, err);
    }
    out << kDone;
    return 0;
}

int Delete(const KeyName& key, const Options& options, std::ostream& out, std::ostream& err) {
    reg::Status status;
    // /v or /ve takes precedence over /va, and /va over deleting the key.
    if (options.valueName) {
        status = reg::DeleteValue(key.root, key.path, *options.valueName);
    } else if (options.allValues) {
        // Each value is deleted by the name enumeration returned, in its stored case, within one
        // transaction body. A key with no values succeeds with nothing deleted.
        status = reg::RunTransaction([&](reg::Transaction& tx) {
            std::vector<reg::NamedValue> values;
            if (reg::Status s = tx.EnumValues(key.root, key.path, values); s != reg::kSuccess) {
                return s;
            }
            for (const auto& v : values) {
                if (reg::Status s = tx.DeleteValue(key.root, key.path, v.name); s != reg::kSuccess) {
                    return s;
                }
            }
            return reg::kSuccess;
        });
    } else {
        status = reg::DeleteKey(key.root, key.path);
    }
    if (status != reg::kSuccess) {
        return Failure(status, err);
    }
    out << kDone;
    return 0;
}

// Backslash and double quote are escaped byte by byte on the UTF-8 form; multibyte UTF-8 bytes
// never equal either character. For example, a"b\c becomes "a\"b\\c".
std::string Quoted(std::u16string_view text) {
    std::string quoted = "\"";
    for (char c : Utf8(text)) {
        if (c == '\\' || c == '"') {
            quoted += '\\';
        }
        quoted += c;
    }
    return quoted + "\"";
}

std::string ExportData(const reg::Value& value) {
    if (value.type == reg::kRegSz) {
        // Only a well-formed text is written as one; anything else keeps its bytes.
        if (auto text = value.AsString(); text && reg::Value::String(*text).data == value.data) {
            return Quoted(*text);
        }
    }
    // "dword:" is used only for exactly four bytes, for example 255 giving "dword:000000ff".
    if (value.type == reg::kRegDword && value.data.size() == 4) {
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, "dword:%08x", static_cast<unsigned>(*value.AsDword()));
        return buffer;
    }
    // Type N other than REG_BINARY gives "hex(N):" followed by comma-separated lower-case bytes.
    std::string prefix = value.type == reg::kRegBinary ? "hex:" : "hex(" + std::to_string(value.type) + "):";
    return prefix + HexBytes(value.data, ",", false);
}

// Writes the key header, its values and a blank line, then each subkey depth-first, so every
// parent comes before its children.
reg::Status ExportKey(const KeyName& key, std::ostream& out) {
    std::vector<reg::NamedValue> values;
    std::vector<std::u16string> subKeys;
    if (reg::Status s = reg::EnumValues(key.root, key.path, values); s != reg::kSuccess) {
        return s;
    }
    if (reg::Status s = reg::EnumSubKeys(key.root, key.path, subKeys); s != reg::kSuccess) {
        return s;
    }
    out << "[" << FullName(key) << "]\n";
    for (const auto& v : values) {
        out << (v.name.empty() ? std::string("@") : Quoted(v.name)) << "=" << ExportData(v.value) << "\n";
    }
    out << "\n";
    for (const auto& name : subKeys) {
        if (reg::Status s = ExportKey(Child(key, name), out); s != reg::kSuccess) {
            return s;
        }
    }
    return reg::kSuccess;
}

int Export(const KeyName& key, const Options& options, std::ostream& out, std::ostream& err) {
    // At most one word, the file, is allowed; more is a syntax error.
    if (options.words.size() > 1) {
        err << kSyntax;
        return 1;
    }
    std::ostringstream text;
    text << "Windows Registry Editor Version 5.00\n\n";
    // The whole text is built first, so a failed walk writes neither the file nor standard output.
    if (reg::Status s = ExportKey(key, text); s != reg::kSuccess) {
        return Failure(s, err);
    }
    if (options.words.empty() || options.words[0] == "-") {
        out << text.str();
        return 0;
    }
    const std::filesystem::path file(options.words[0]);
    std::error_code ec;
    // The error_code overload does not throw. When existence cannot be determined it returns
    // false, and the write is simply attempted.
    if (std::filesystem::exists(file, ec) && !options.overwrite) {
        err << "ERROR: The file " << options.words[0] << " exists already; add /y to overwrite it.\n";
        return 1;
    }
    // Binary mode writes the \n line endings as they are.
    std::ofstream stream(file, std::ios::binary | std::ios::trunc);
    stream << text.str();
    stream.close();
    // The state is checked after close, so a failed final flush is also reported.
    if (!stream) {
        err << "ERROR: Cannot write " << options.words[0] << ".\n";
        return 1;
    }
    out << kDone;
    return 0;
}

}  // namespace

// arguments[0] is the command, arguments[1] the key, and switches start at index 2. Help is
// recognised only as the command word.
int Run(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
    if (arguments.empty()) {
        err << kSyntax;
        return 1;
    }
    const std::string& command = arguments[0];
    if (command == "/?" || command == "-h" || command == "--help") {
        out << kUsage;
        return 0;
    }
    Options options;
    // Options are parsed before the key, so a syntax error is reported ahead of an invalid key
    // name.
    if (arguments.size() < 2 || !ParseOptions(arguments, 2, options)) {
        err << kSyntax;
        return 1;
    }
    std::optional<KeyName> key = ParseKey(arguments[1]);
    if (!key) {
        err << "ERROR: Invalid key name \"" << arguments[1] << "\" (begin with HKCR, HKCU, HKLM or HKU).\n";
        return 1;
    }
    // This queries the registry once per path segment, and it runs before the command word is
    // checked.
    key = StoredCase(*key);
    const bool isExport = EqualsIgnoringAsciiCase(command, "export");
    // Only export takes a free word; for the other commands any such word is a syntax error.
    if (!isExport && !options.words.empty()) {
        err << kSyntax;
        return 1;
    }
    if (EqualsIgnoringAsciiCase(command, "query")) {
        return Query(*key, options, out, err);
    }
    if (EqualsIgnoringAsciiCase(command, "add")) {
        return Add(*key, options, out, err);
    }
    if (EqualsIgnoringAsciiCase(command, "delete")) {
        return Delete(*key, options, out, err);
    }
    if (isExport) {
        return Export(*key, options, out, err);
    }
    err << kSyntax;
    return 1;
}

}  // namespace platform::orlixreg
