#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string_view>
#include <system_error>

namespace platform::paths {

// The per-user application-data folder: $XDG_DATA_HOME, or ~/.local/share.
std::filesystem::path AppDataFolder();

// The per-user configuration folder: $XDG_CONFIG_HOME, or ~/.config.
std::filesystem::path ConfigFolder();

// The per-user runtime folder: $XDG_RUNTIME_DIR when the session gives one; otherwise
// "relaystrip-<uid>" under /tmp, or, when that name is taken by anything but this user's
// private folder, "relaystrip-runtime" under the cache folder ($XDG_CACHE_HOME or
// ~/.cache). Empty with the reason in error when neither can be used.
std::filesystem::path RuntimeFolder(std::error_code& error);

// The choice RuntimeFolder makes without a session folder: shared (a name anyone could
// have made first) when it is, or can be made, a private folder of owner; else own, made
// the same way. Empty with the reason for own in error when neither is.
std::filesystem::path ChooseRuntimeFallback(const std::filesystem::path& shared, const std::filesystem::path& own,
                                            uid_t owner, std::error_code& error);

// Makes folder 0700 when missing (its parent must exist), then accepts it only when it is
// a folder itself (not a symbolic link), belongs to owner and is open to nobody else.
bool PrivateFolder(const std::filesystem::path& folder, uid_t owner, std::error_code& error);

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
