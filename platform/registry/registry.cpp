#include "platform/registry/registry.h"

#include <algorithm>
#include <array>
#include <cstdlib>

#include "platform/paths/paths.h"
#include "platform/registry/hive_connection.h"
#include "platform/registry/hive_store.h"
#include "platform/text/ascii_case.h"

namespace platform::registry {

namespace {

using platform::text::EqualsIgnoringAsciiCase;

using detail::HiveConnection;

struct RootNames {
    Root root;
    std::string_view longName;
    std::string_view shortName;
};

constexpr std::array<RootNames, 4> kRoots = {{
    {Root::ClassesRoot, "HKEY_CLASSES_ROOT", "HKCR"},
    {Root::CurrentUser, "HKEY_CURRENT_USER", "HKCU"},
    {Root::LocalMachine, "HKEY_LOCAL_MACHINE", "HKLM"},
    {Root::Users, "HKEY_USERS", "HKU"},
}};

std::filesystem::path FromEnvOr(const char* name, const std::filesystem::path& fallback) {
    const char* value = std::getenv(name);
    return (value != nullptr && *value != '\0') ? std::filesystem::path(value) : fallback;
}

void AppendUtf16Le(std::vector<std::uint8_t>& data, std::u16string_view text) {
    for (char16_t c : text) {
        data.push_back(static_cast<std::uint8_t>(c & 0xFF));
        data.push_back(static_cast<std::uint8_t>(c >> 8));
    }
    data.push_back(0);
    data.push_back(0);
}

std::u16string CharsOf(const std::vector<std::uint8_t>& data) {
    std::u16string chars;
    chars.reserve(data.size() / 2);
    for (std::size_t i = 0; i + 1 < data.size(); i += 2) {
        chars += static_cast<char16_t>(data[i] | (data[i + 1] << 8));
    }
    return chars;
}

// One call on its own: a read runs in a read transaction, a write in a write transaction
// taken at once (BEGIN IMMEDIATE), so a writer waits for another process's writer instead
// of failing halfway. Called while the thread holds a transaction on the hive, it joins it.
template <class Operation>
Status OnHive(Root root, bool write, Operation&& operation) {
    HiveConnection* hive = HiveConnection::ForPath(HivePath(root));
    if (hive == nullptr) {
        return kAccessDenied;
    }
    if (hive->InTransaction()) {
        return operation(*hive);
    }
    if (!hive->Exec(write ? "BEGIN IMMEDIATE" : "BEGIN")) {
        return kAccessDenied;
    }
    Status status = operation(*hive);
    if (write && status != kSuccess) {
        hive->Exec("ROLLBACK");
        return status;
    }
    if (!hive->Exec("COMMIT")) {
        hive->Exec("ROLLBACK");
        return kAccessDenied;
    }
    return status;
}

class HiveTransaction final : public Transaction {
public:
    Status CreateKey(Root root, std::u16string_view path) override {
        return Run(root, [&](HiveConnection& hive) { return detail::StoreCreateKey(hive, root, path); });
    }
    Status KeyExists(Root root, std::u16string_view path) override {
        return Run(root, [&](HiveConnection& hive) { return detail::StoreKeyExists(hive, root, path); });
    }
    Status DeleteKey(Root root, std::u16string_view path) override {
        return Run(root, [&](HiveConnection& hive) { return detail::StoreDeleteKey(hive, root, path); });
    }
    Status EnumSubKeys(Root root, std::u16string_view path, std::vector<std::u16string>& names) override {
        return Run(root, [&](HiveConnection& hive) { return detail::StoreEnumSubKeys(hive, root, path, names); });
    }
    Status EnumValues(Root root, std::u16string_view path, std::vector<NamedValue>& values) override {
        return Run(root, [&](HiveConnection& hive) { return detail::StoreEnumValues(hive, root, path, values); });
    }
    Status SetValue(Root root, std::u16string_view path, std::u16string_view name, const Value& value) override {
        return Run(root, [&](HiveConnection& hive) { return detail::StoreSetValue(hive, root, path, name, value); });
    }
    Status GetValue(Root root, std::u16string_view path, std::u16string_view name, Value& value) override {
        return Run(root, [&](HiveConnection& hive) { return detail::StoreGetValue(hive, root, path, name, value); });
    }
    Status DeleteValue(Root root, std::u16string_view path, std::u16string_view name) override {
        return Run(root, [&](HiveConnection& hive) { return detail::StoreDeleteValue(hive, root, path, name); });
    }

    // Commits every hive touched, or rolls them all back.
    Status Finish(bool commit) {
        Status result = kSuccess;
        for (HiveConnection* hive : m_hives) {
            if (commit && result == kSuccess) {
                if (!hive->Exec("COMMIT")) {
                    hive->Exec("ROLLBACK");
                    result = kAccessDenied;
                }
            } else {
                hive->Exec("ROLLBACK");
            }
        }
        m_hives.clear();
        return result;
    }

private:
    template <class Operation>
    Status Run(Root root, Operation&& operation) {
        HiveConnection* hive = HiveConnection::ForPath(HivePath(root));
        if (hive == nullptr) {
            return kAccessDenied;
        }
        if (std::find(m_hives.begin(), m_hives.end(), hive) == m_hives.end()) {
            // Taken for writing from the start: a read followed by a write in the same
            // transaction could otherwise fail when another process wrote in between.
            if (hive->InTransaction() || !hive->Exec("BEGIN IMMEDIATE")) {
                return kAccessDenied;
            }
            m_hives.push_back(hive);
        }
        return operation(*hive);
    }

    std::vector<HiveConnection*> m_hives;
};

thread_local HiveTransaction* t_activeTransaction = nullptr;

}  // namespace

std::optional<Root> ParseRoot(std::string_view name) {
    for (const auto& entry : kRoots) {
        if (EqualsIgnoringAsciiCase(name, entry.longName) || EqualsIgnoringAsciiCase(name, entry.shortName)) {
            return entry.root;
        }
    }
    return std::nullopt;
}

std::string_view RootLongName(Root root) { return kRoots.at(static_cast<std::size_t>(root)).longName; }

std::string_view RootShortName(Root root) { return kRoots.at(static_cast<std::size_t>(root)).shortName; }

std::filesystem::path HivePath(Root root) {
    if (root == Root::CurrentUser) {
        return FromEnvOr("ORLIX_USER_HIVE", paths::ConfigFolder() / "orlix-software" / "user-registry.db");
    }
    return FromEnvOr("ORLIX_MACHINE_HIVE", "/var/lib/orlix-software/machine-registry.db");
}

Value Value::String(std::u16string_view text, ValueType type) {
    Value value;
    value.type = type;
    AppendUtf16Le(value.data, text);
    return value;
}

Value Value::Dword(std::uint32_t number) {
    Value value;
    value.type = kRegDword;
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
    if (auto end = chars.find(u'\0'); end != std::u16string::npos) {
        chars.resize(end);
    }
    return chars;
}

std::optional<std::uint32_t> Value::AsDword() const {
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
    return OnHive(root, true, [&](HiveConnection& hive) { return detail::StoreCreateKey(hive, root, path); });
}

Status KeyExists(Root root, std::u16string_view path) {
    return OnHive(root, false, [&](HiveConnection& hive) { return detail::StoreKeyExists(hive, root, path); });
}

Status DeleteKey(Root root, std::u16string_view path) {
    return OnHive(root, true, [&](HiveConnection& hive) { return detail::StoreDeleteKey(hive, root, path); });
}

Status EnumSubKeys(Root root, std::u16string_view path, std::vector<std::u16string>& names) {
    return OnHive(root, false, [&](HiveConnection& hive) { return detail::StoreEnumSubKeys(hive, root, path, names); });
}

Status EnumValues(Root root, std::u16string_view path, std::vector<NamedValue>& values) {
    return OnHive(root, false, [&](HiveConnection& hive) { return detail::StoreEnumValues(hive, root, path, values); });
}

Status SetValue(Root root, std::u16string_view path, std::u16string_view name, const Value& value) {
    return OnHive(root, true,
                  [&](HiveConnection& hive) { return detail::StoreSetValue(hive, root, path, name, value); });
}

Status GetValue(Root root, std::u16string_view path, std::u16string_view name, Value& value) {
    return OnHive(root, false,
                  [&](HiveConnection& hive) { return detail::StoreGetValue(hive, root, path, name, value); });
}

Status DeleteValue(Root root, std::u16string_view path, std::u16string_view name) {
    return OnHive(root, true, [&](HiveConnection& hive) { return detail::StoreDeleteValue(hive, root, path, name); });
}

Status RunTransaction(const std::function<Status(Transaction&)>& body) {
    if (t_activeTransaction != nullptr) {
        return body(*t_activeTransaction);
    }
    HiveTransaction transaction;
    // Should the body throw, the hives are still rolled back and the thread freed.
    struct Guard {
        HiveTransaction& transaction;
        bool finished = false;
        ~Guard() {
            t_activeTransaction = nullptr;
            if (!finished) {
                transaction.Finish(false);
            }
        }
    } guard{transaction};
    t_activeTransaction = &transaction;
    Status status = body(transaction);
    t_activeTransaction = nullptr;
    guard.finished = true;
    Status finished = transaction.Finish(status == kSuccess);
    return status == kSuccess ? finished : status;
}

}  // namespace platform::registry
