#pragma once

#include <filesystem>
#include <string_view>
#include <system_error>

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

// Creates folder and its missing parents. Each folder made here gets exactly mode, whatever
// the umask, so a private folder is private from the moment it exists; folders that are
// already there keep their mode. False with the reason in error when a part cannot be
// made or is not a folder.
bool CreateFolders(const std::filesystem::path& folder, std::filesystem::perms mode, std::error_code& error);

}  // namespace platform::paths
