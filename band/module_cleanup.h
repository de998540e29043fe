#pragma once

#include <filesystem>
#include <string>

// What the module does on its way out of the process: forgets the password and the
// sent-message log unless the user chose to keep the password, and takes the toolbar's
// tag out of the "running" value it shares with the softphone. Qt-free, so tests run it
// without unloading anything; the registry is the one the hive settings name.
namespace band {

struct UnloadCleanupContext {
    // The per-user application-data folder; empty when it cannot be resolved (then no
    // file is touched).
    std::filesystem::path appDataFolder;
    // The configuration value Toolbar.appdata.dir, "\"-separated.
    std::u16string appDataDir;
};

// Every step that fails is skipped; nothing is reported.
void RunUnloadCleanup(const UnloadCleanupContext& context);

// "running" without the toolbar's tag "tb": the other tags, comma-separated.
std::u16string RunningWithoutToolbar(std::u16string_view running);

}  // namespace band
