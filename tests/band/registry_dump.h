#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/codepage/codepage.h"
#include "platform/registry/registry.h"
#include "tests/support/temp_dir.h"

namespace bandtest {

// Every key under a root as "key path" -> {value name -> text}; a value that is not a
// string shows as "<type N>".
using KeyDump = std::map<std::string, std::map<std::string, std::string>>;

inline void DumpInto(platform::registry::Root root, const std::u16string& path, KeyDump& out) {
    namespace reg = platform::registry;
    auto& values = out[platform::codepage::Utf16ToUtf8(path)];
    std::vector<reg::NamedValue> named;
    reg::EnumValues(root, path, named);
    for (const auto& value : named) {
        const auto text = value.value.AsString();
        values[platform::codepage::Utf16ToUtf8(value.name)] =
            text ? platform::codepage::Utf16ToUtf8(*text) : "<type " + std::to_string(value.value.type) + ">";
    }
    std::vector<std::u16string> names;
    reg::EnumSubKeys(root, path, names);
    for (const auto& name : names) {
        DumpInto(root, path.empty() ? name : path + u"\\" + name, out);
    }
}

inline KeyDump Dump(platform::registry::Root root) {
    KeyDump out;
    DumpInto(root, u"", out);
    out.erase("");  // the root itself
    return out;
}

// Both hives in a folder of the test's own.
class ScopedHives {
public:
    ScopedHives()
        : m_user("ORLIX_USER_HIVE", (m_dir / "user.db").string()),
          m_machine("ORLIX_MACHINE_HIVE", (m_dir / "machine.db").string()) {}
    const std::filesystem::path& Folder() const { return m_dir.Path(); }

private:
    relaystrip::test::TempDir m_dir;
    relaystrip::test::ScopedEnv m_user;
    relaystrip::test::ScopedEnv m_machine;
};

}  // namespace bandtest
