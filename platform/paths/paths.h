#pragma once

#include <filesystem>
#include <string_view>

namespace platform::paths {

// The per-user application-data folder: $XDG_DATA_HOME, or ~/.local/share.
std::filesystem::path AppDataFolder();

// The per-user configuration folder: $XDG_CONFIG_HOME, or ~/.config.
std::filesystem::path ConfigFolder();

// The per-user runtime folder: $XDG_RUNTIME_DIR, or a private folder under /tmp.
std::filesystem::path RuntimeFolder();

// Joins a folder written with backslashes ("\Corvane\Corvane Toolbar\") under base.
// Leading and trailing separators are dropped; "." and ".." segments are dropped too,
// so a configured folder can never climb out of base.
std::filesystem::path JoinWindowsStyle(const std::filesystem::path& base, std::u16string_view relative);

}  // namespace platform::paths
