/*
 * Implements the public registry calls on top of the routed functions, each running inside a
 * HiveWork unit of work. A single call made outside any transaction gets its own HiveWork,
 * finished right after the operation. RunTransaction makes one HiveWork, wraps it in a
 * WorkTransaction and publishes it through a thread-local pointer, so nested RunTransaction calls
 * and single calls on that thread join it instead of starting their own. The Value helpers build
 * and read the raw byte layouts: UTF-16LE strings with a zero terminator, multi-strings closed by
 * an extra zero, and four-byte little-endian DWORDs. Root names come from one table indexed by the
 * Root enumerator.
 */
#include "platform/registry/registry.h"

#include <array>

#include "platform/registry/hive_file.h"
#include "platform/registry/hive_work.h"
#include "platform/registry/virtual_store.h"
#include "platform/text/ascii_case.h"

namespace platform::registry {

namespace {

using platform::text::EqualsIgnoringAsciiCase;

using detail::HiveWork;

struct RootNames {
    Root root;
    std::string_view longName;
    std::string_view shortName;
};

// One row per root, listed in the order of the Root enumerators, because RootLongName and
// RootShortName index this table by the enumerator's numeric value.
constexpr std::array<RootNames, 4> kRoots = {{
    {Root::ClassesRoot, "HKEY_CLASSES_ROOT", "HKCR"},
    {Root::CurrentUser, "HKEY_CURRENT_USER", "HKCU"},
    {Root::LocalMachine, "HKEY_LOCAL_MACHINE", "HKLM"},
    {Root::Users, "HKEY_USERS", "HKU"},
}};

// Writes each code unit low byte first, then two zero bytes for the terminator: u"A" becomes 41 00
// 00 00, and an empty text gives just 00 00.
void AppendUtf16Le(std::vector<std::uint8_t>& data, std::u16string_view text) {
    for (char16_t c : text) {
        data.push_back(static_cast<std::uint8_t>(c & 0xFF));
        data.push_back(static_cast<std::uint8_t>(c >> 8));
    }
    data.push_back(0);
    data.push_back(0);
}

// Pairs bytes back into little-endian code units; an odd final byte has no partner and is dropped,
// so 41 00 42 yields the single unit u"A".
std::u16string CharsOf(const std::vector<std::uint8_t>& data) {
    std::u16string chars;
    chars.reserve(data.size() / 2);
    for (std::size_t i = 0; i + 1 < data.size(); i += 2) {
        chars += static_cast<char16_t>(data[i] | (data[i + 1] << 8));
    }
    return chars;
}

// The Transaction handed to a RunTransaction body: every operation joins its unit of work.
class WorkTransaction final : public Transaction {
public:
    // Holds the HiveWork by reference, so the work must outlive this object; in RunTransaction
    // both are locals of the same call.
    explicit WorkTransaction(HiveWork& work) : m_work(work) {}

    // Lets Single run a lone operation directly against the active transaction's unit of work.
    HiveWork& Work() { return m_work; }

    // Each override forwards to the routed function of the same name with this transaction's
    // HiveWork; none of them finishes the work, which RunTransaction does once the body returns.
    Status CreateKey(Root root, std::u16string_view path) override {
        return detail::RoutedCreateKey(m_work, root, path);
    }
    Status KeyExists(Root root, std::u16string_view path) override {
        return detail::RoutedKeyExists(m_work, root, path);
    }
    Status DeleteKey(Root root, std::u16string_view path) override {
        return detail::RoutedDeleteKey(m_work, root, path);
    }
    Status EnumSubKeys(Root root, std::u16string_view path, std::vector<std::u16string>& names) override {
        return detail::RoutedEnumSubKeys(m_work, root, path, names);
    }
    Status EnumValues(Root root, std::u16string_view path, std::vector<NamedValue>& values) override {
        return detail::RoutedEnumValues(m_work, root, path, values);
    }
    Status SetValue(Root root, std::u16string_view path, std::u16string_view name, const Value& value) override {
        return detail::RoutedSetValue(m_work, root, path, name, value);
    }
    Status GetValue(Root root, std::u16string_view path, std::u16string_view name, Value& value) override {
        return detail::RoutedGetValue(m_work, root, path, name, value);
    }
    Status DeleteValue(Root root, std::u16string_view path, std::u16string_view name) override {
        return detail::RoutedDeleteValue(m_work, root, path, name);
    }

private:
    HiveWork& m_work;
};

// Points at the transaction RunTransaction has in progress on this thread, or is null; being
// thread_local, a transaction on one thread is never joined by calls made on another.
thread_local WorkTransaction* t_activeTransaction = nullptr;

// One call on its own: its own unit of work, committed when it succeeds, so a failed write
// leaves nothing half done. Called from a RunTransaction body, it joins that transaction.
template <class Operation>
Status Single(bool write, Operation&& operation) {
    if (t_activeTransaction != nullptr) {
        // The result goes back unchanged and nothing is finished here; a failure only matters if
        // the body passes it on, since RunTransaction commits on the body's own status.
        return operation(t_activeTransaction->Work());
    }
    // Done only before a fresh unit of work begins, here and in RunTransaction, and not when
    // joining an outer transaction.
    detail::ForgetHiveFailure();
    HiveWork work(false);
    Status status = operation(work);
    // A failed write passes false to Finish, while reads and successful writes pass true; the
    // operation's own failure outranks Finish's result, which is only reported when the operation
    // succeeded.
    Status finished = work.Finish(status == kSuccess || !write);
    return status == kSuccess ? finished : status;
}

}  // namespace

// Tries the long and short name of each root in table order, ignoring ASCII case: "hkcu" and
// "HKEY_current_user" both give CurrentUser, and an unknown name gives nullopt.
std::optional<Root> ParseRoot(std::string_view name) {
    for (const auto& entry : kRoots) {
        if (EqualsIgnoringAsciiCase(name, entry.longName) || EqualsIgnoringAsciiCase(name, entry.shortName)) {
            return entry.root;
        }
    }
    return std::nullopt;
}

// at throws std::out_of_range for a Root value outside the four enumerators instead of reading
// past the table.
std::string_view RootLongName(Root root) { return kRoots.at(static_cast<std::size_t>(root)).longName; }

std::string_view RootShortName(Root root) { return kRoots.at(static_cast<std::size_t>(root)).shortName; }

std::filesystem::path HivePath(Root root) { return detail::LocateHive(root).path; }

Value Value::String(std::u16string_view text, ValueType type) {
    Value value;
    value.type = type;
    AppendUtf16Le(value.data, text);
    return value;
}

Value Value::Dword(std::uint32_t number) {
    Value value;
    value.type = kRegDword;
    // Shifts of 0, 8, 16 and 24 emit the least significant byte first: 0x12345678 is stored as 78
    // 56 34 12.
    for (int shift = 0; shift < 32; shift += 8) {
        value.data.push_back(static_cast<std::uint8_t>((number >> shift) & 0xFF));
    }
    return value;
}

Value Value::MultiString(const std::vector<std::u16string>& texts) {
    Value value;
    value.type = kRegMultiSz;
    for (const auto& text : texts) {
        // An empty string would end the list early; the format cannot hold one.
        if (!text.empty()) {
            AppendUtf16Le(value.data, text);
        }
    }
    // This pair after the last string's own terminator closes the list: {"a", "b"} gives 61 00 00
    // 00 62 00 00 00 00 00, and an empty list gives just 00 00.
    value.data.push_back(0);
    value.data.push_back(0);
    return value;
}

Value Value::Binary(std::vector<std::uint8_t> bytes) {
    Value value;
    value.type = kRegBinary;
    value.data = std::move(bytes);
    return value;
}

std::optional<std::u16string> Value::AsString() const {
    if (type != kRegSz && type != kRegExpandSz) {
        return std::nullopt;
    }
    std::u16string chars = CharsOf(data);
    // The text stops at the first zero code unit, so anything after it is not returned; data
    // without any zero yields every unit.
    if (auto end = chars.find(u'\0'); end != std::u16string::npos) {
        chars.resize(end);
    }
    return chars;
}

std::optional<std::uint32_t> Value::AsDword() const {
    // Any length other than four is rejected rather than padded or cut, even when the type is
    // REG_DWORD.
    if (type != kRegDword || data.size() != 4) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(data[0]) | (static_cast<std::uint32_t>(data[1]) << 8) |
           (static_cast<std::uint32_t>(data[2]) << 16) | (static_cast<std::uint32_t>(data[3]) << 24);
}

std::optional<std::vector<std::u16string>> Value::AsMultiString() const {
    if (type != kRegMultiSz) {
        return std::nullopt;
    }
    std::vector<std::u16string> texts;
    std::u16string current;
    // A zero ends the current string; a zero at the very start or right after another zero is an
    // empty string, which ends the list, so anything after a double zero is ignored.
    for (char16_t c : CharsOf(data)) {
        if (c != u'\0') {
            current += c;
        } else if (current.empty()) {
            break;
        } else {
            texts.push_back(std::move(current));
            current.clear();
        }
    }
    if (!current.empty()) {
        texts.push_back(std::move(current));  // a list written without its final zeros
    }
    return texts;
}

Status CreateKey(Root root, std::u16string_view path) {
    return Single(true, [&](HiveWork& work) { return detail::RoutedCreateKey(work, root, path); });
}

Status KeyExists(Root root, std::u16string_view path) {
    return Single(false, [&](HiveWork& work) { return detail::RoutedKeyExists(work, root, path); });
}

Status DeleteKey(Root root, std::u16string_view path) {
    return Single(true, [&](HiveWork& work) { return detail::RoutedDeleteKey(work, root, path); });
}

Status EnumSubKeys(Root root, std::u16string_view path, std::vector<std::u16string>& names) {
    return Single(false, [&](HiveWork& work) { return detail::RoutedEnumSubKeys(work, root, path, names); });
}

Status EnumValues(Root root, std::u16string_view path, std::vector<NamedValue>& values) {
    return Single(false, [&](HiveWork& work) { return detail::RoutedEnumValues(work, root, path, values); });
}

Status SetValue(Root root, std::u16string_view path, std::u16string_view name, const Value& value) {
    return Single(true, [&](HiveWork& work) { return detail::RoutedSetValue(work, root, path, name, value); });
}

Status GetValue(Root root, std::u16string_view path, std::u16string_view name, Value& value) {
    return Single(false, [&](HiveWork& work) { return detail::RoutedGetValue(work, root, path, name, value); });
}

Status DeleteValue(Root root, std::u16string_view path, std::u16string_view name) {
    return Single(true, [&](HiveWork& work) { return detail::RoutedDeleteValue(work, root, path, name); });
}

Status RunTransaction(const std::function<Status(Transaction&)>& body) {
    // A nested call runs its body against the outer transaction and returns its status to the
    // outer body; nothing is committed or rolled back here.
    if (t_activeTransaction != nullptr) {
        return body(*t_activeTransaction);
    }
    detail::ForgetHiveFailure();
    HiveWork work(true);
    WorkTransaction transaction(work);
    // Should the body throw, the thread is freed here and the hives rolled back by the
    // unit of work.
    struct Active {
        explicit Active(WorkTransaction& transaction) { t_activeTransaction = &transaction; }
        ~Active() { t_activeTransaction = nullptr; }
    };
    Status status;
    {
        // The scope closes before Finish, so t_activeTransaction is already null while the work is
        // committed or rolled back.
        Active active(transaction);
        status = body(transaction);
    }
    // Commits only when the body returned kSuccess; as in Single, the body's failure is returned
    // ahead of Finish's status.
    Status finished = work.Finish(status == kSuccess);
    return status == kSuccess ? finished : status;
}

}  // namespace platform::registry
