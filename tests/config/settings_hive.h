#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "config/settings_key.h"
#include "platform/registry/registry.h"
#include "tests/support/temp_dir.h"

namespace relaystrip::test {

// Fresh user and machine hives for each test, with helpers that reach the settings key
// directly (beneath the classes under test).
class SettingsHive : public ::testing::Test {
protected:
    SettingsHive()
        : m_userHive("ORLIX_USER_HIVE", (m_folder / "user.db").string()),
          m_machineHive("ORLIX_MACHINE_HIVE", (m_folder / "machine.db").string()) {}

    static void CreateSettingsKey() {
        ASSERT_EQ(platform::registry::CreateKey(platform::registry::Root::CurrentUser, kSettingsKeyPath),
                  platform::registry::kSuccess);
    }

    static void PutRaw(std::u16string_view name, const platform::registry::Value& value) {
        ASSERT_EQ(platform::registry::SetValue(platform::registry::Root::CurrentUser, kSettingsKeyPath, name, value),
                  platform::registry::kSuccess);
    }

    static void Put(std::u16string_view name, std::u16string_view text) {
        PutRaw(name, platform::registry::Value::String(text));
    }

    // The stored text, or "<missing>" when the value does not exist.
    static std::u16string Stored(std::u16string_view name) {
        platform::registry::Value value;
        if (platform::registry::GetValue(platform::registry::Root::CurrentUser, kSettingsKeyPath, name, value) !=
            platform::registry::kSuccess) {
            return u"<missing>";
        }
        return value.AsString().value_or(u"<not a string>");
    }

    TempDir m_folder;
    ScopedEnv m_userHive;
    ScopedEnv m_machineHive;
};

}  // namespace relaystrip::test
