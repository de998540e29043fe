#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The registry, kept in SQLite hives. HKCU lives in the user hive (ORLIX_USER_HIVE,
// default $XDG_CONFIG_HOME/orlix-software/user-registry.db); HKLM, HKCR and HKU live in
// the machine hive (ORLIX_MACHINE_HIVE, default /var/lib/orlix-software/machine-registry.db).
// The variables are read at every call, so a test or a tool may point them elsewhere.
//
// Keys are addressed by root and a backslash-separated path
// ("SOFTWARE\Orlix-Software\Relaystrip"); leading/trailing and doubled backslashes are
// ignored. Key and value names compare ignoring ASCII case and keep the case they were
// first written with. The empty value name is the key's default value. Every call is one
// transaction; several processes may use one hive at once.
//
// Files: the user hive holds protected passwords, so it (with its -wal and -shm) is made
// 0600 and an existing one loses group and other access when opened; its default folder is
// made 0700. The machine hive is system-wide: made 0644, normally owned by root, readable by
// every user. Only the default locations' folders are made on first use; a variable naming
// a file in a folder that does not exist gets kPathNotFound. A file that is not a hive
// (another format, truncated, overwritten) gets kNotRegistryFile and is never written to.
//
// Per-user virtual store: when this user may not write the machine hive, HKLM behaves as it
// does for a program without the right on the platform. Writes go to the user hive under
// HKCU "Software\Classes\VirtualStore\MACHINE\<path>"; reads see that copy first (its
// values shadow the machine's, subkey lists are merged); deletes act on the copy, and what
// exists only in the machine hive cannot be deleted (kAccessDenied). HKCR and HKU are not
// virtualized. A user who may write the machine hive never sees the virtual store.
//
// Results are the platform's error codes (kSuccess and the rest below).
namespace platform::registry {

enum class Root { ClassesRoot, CurrentUser, LocalMachine, Users };

// Long names ("HKEY_CURRENT_USER") and short ones ("HKCU"), ignoring case.
std::optional<Root> ParseRoot(std::string_view name);
std::string_view RootLongName(Root root);   // "HKEY_CURRENT_USER"
std::string_view RootShortName(Root root);  // "HKCU"

// The hive file that holds the root's keys, from the environment at the time of the call.
std::filesystem::path HivePath(Root root);

using ValueType = std::uint32_t;
inline constexpr ValueType kRegNone = 0;
inline constexpr ValueType kRegSz = 1;
inline constexpr ValueType kRegExpandSz = 2;
inline constexpr ValueType kRegBinary = 3;
inline constexpr ValueType kRegDword = 4;
inline constexpr ValueType kRegMultiSz = 7;

using Status = long;
inline constexpr Status kSuccess = 0;
inline constexpr Status kFileNotFound = 2;  // no such key or value
inline constexpr Status kPathNotFound = 3;  // the hive's folder does not exist
inline constexpr Status kAccessDenied = 5;  // hive cannot be opened, read or written
inline constexpr Status kInvalidParameter = 87;
inline constexpr Status kMoreData = 234;
inline constexpr Status kNoMoreItems = 259;
inline constexpr Status kNotRegistryFile = 1017;  // the hive file is not a valid hive

// For kNotRegistryFile and kPathNotFound from this thread's last registry call (or
// transaction): a sentence naming the hive file at fault ("The file \"/x/user.db\" is not
// a valid registry hive; ..."). Empty for any other status, or when that call did not fail so.
std::u16string HiveFailureText(Status status);

// A value as the platform stores it: its type and its raw bytes. String types hold
// UTF-16LE with the terminating zero; REG_MULTI_SZ each string with its zero and a final
// zero; REG_DWORD four bytes little-endian.
struct Value {
    ValueType type = kRegNone;
    std::vector<std::uint8_t> data;

    static Value String(std::u16string_view text, ValueType type = kRegSz);
    static Value Dword(std::uint32_t number);
    static Value MultiString(const std::vector<std::u16string>& texts);
    static Value Binary(std::vector<std::uint8_t> bytes);

    // The text of a string value without its terminating zero; nullopt for other types.
    std::optional<std::u16string> AsString() const;
    std::optional<std::uint32_t> AsDword() const;
    std::optional<std::vector<std::u16string>> AsMultiString() const;
};

struct NamedValue {
    std::u16string name;
    Value value;
};

// Single operations, each one transaction.
Status CreateKey(Root root, std::u16string_view path);  // and its missing parents
Status KeyExists(Root root, std::u16string_view path);  // kSuccess or kFileNotFound
Status DeleteKey(Root root, std::u16string_view path);  // with its whole subtree
Status EnumSubKeys(Root root, std::u16string_view path, std::vector<std::u16string>& names);
Status EnumValues(Root root, std::u16string_view path, std::vector<NamedValue>& values);
Status SetValue(Root root, std::u16string_view path, std::u16string_view name, const Value& value);  // key must exist
Status GetValue(Root root, std::u16string_view path, std::u16string_view name, Value& value);
Status DeleteValue(Root root, std::u16string_view path, std::u16string_view name);

// Several changes as one unit: every operation of the body goes into one transaction per
// hive touched, committed together when the body returns kSuccess and rolled back
// otherwise (the registrar's run is all or nothing).
class Transaction {
public:
    virtual ~Transaction() = default;
    virtual Status CreateKey(Root root, std::u16string_view path) = 0;
    virtual Status KeyExists(Root root, std::u16string_view path) = 0;
    virtual Status DeleteKey(Root root, std::u16string_view path) = 0;
    virtual Status EnumSubKeys(Root root, std::u16string_view path, std::vector<std::u16string>& names) = 0;
    virtual Status EnumValues(Root root, std::u16string_view path, std::vector<NamedValue>& values) = 0;
    virtual Status SetValue(Root root, std::u16string_view path, std::u16string_view name, const Value& value) = 0;
    virtual Status GetValue(Root root, std::u16string_view path, std::u16string_view name, Value& value) = 0;
    virtual Status DeleteValue(Root root, std::u16string_view path, std::u16string_view name) = 0;
};
// A RunTransaction inside a body joins the outer transaction; single operations called
// from a body join it for the hives it has already touched.
Status RunTransaction(const std::function<Status(Transaction&)>& body);

}  // namespace platform::registry
