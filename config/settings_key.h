#pragma once

#include <string>
#include <string_view>

#include "config/registry_key.h"

// The per-user key that holds everything the toolbar remembers about its user. The
// installation creates it; the toolbar only opens it.
inline constexpr std::u16string_view kSettingsKeyPath = u"SOFTWARE\\Orlix-Software\\Relaystrip\\";

// Opens the settings key under HKCU without creating it.
bool OpenSettingsKey(RegistryKey& key);

// A settings value read directly (Path, DefaultLanguage): the default when the key
// cannot be opened or the value is missing, empty or unreadable.
std::u16string ReadSetting(std::u16string_view name, std::u16string_view defaultValue = {});

// The write-through rule shared by UserSettings and LoginSession: when the key exists, a
// non-empty text is written (Written or TooLong/Failed) and an empty text deletes the
// value (Deleted); when it does not, nothing happens (NoKey) and that is not an error.
WriteResult WriteSetting(std::u16string_view name, std::u16string_view text);
