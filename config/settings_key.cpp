/*
 * Reads and writes single values under the per-user settings key, building a fresh RegistryKey for
 * each call and never creating the key.
 */
#include "config/settings_key.h"

bool OpenSettingsKey(RegistryKey& key) {
    key.SetRoot(RegistryKey::Root::CurrentUser);
    return key.Open(kSettingsKeyPath, false);
}

std::u16string ReadSetting(std::u16string_view name, std::u16string_view defaultValue) {
    RegistryKey key;
    if (!OpenSettingsKey(key)) {
        return std::u16string(defaultValue);
    }
    return key.ReadString(name, defaultValue);
}

WriteResult WriteSetting(std::u16string_view name, std::u16string_view text) {
    RegistryKey key;
    if (!OpenSettingsKey(key)) {
        return WriteResult::NoKey;
    }
    if (text.empty()) {
        namespace registry = platform::registry;
        // Deletes through the platform call rather than RegistryKey::DeleteValue, because that
        // method reports only a bool and would hide the already-absent case.
        registry::Status status = registry::DeleteValue(registry::Root::CurrentUser, key.Path(), name);
        // A value that was already absent is as good as deleted.
        return (status == registry::kSuccess || status == registry::kFileNotFound) ? WriteResult::Deleted
                                                                                   : WriteResult::Failed;
    }
    // Write protects the password names and reports Written, TooLong or Failed.
    return key.Write(name, text);
}
