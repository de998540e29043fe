/*
 * Decides what to forget when the module leaves the process. It reads the raw LoginOption. Unless
 * that value is "2", it deletes the stored password and the sent-message log. Last, it takes the
 * toolbar's tag out of the machine-wide "running" value. When no other tag is left there, it
 * deletes "running" and "auth" too.
 */
#include "band/module_cleanup.h"

#include <system_error>

#include "config/registry_key.h"
#include "config/settings_key.h"
#include "platform/paths/paths.h"
#include "platform/registry/registry.h"
#include "service/credential_hand_off.h"

namespace band {

namespace reg = platform::registry;

namespace {

constexpr std::u16string_view kToolbarTag = u"tb";
constexpr char kSentLogName[] = "SentMessages.dat";

void ForgetPasswordAndLog(const UnloadCleanupContext& context) {
    RegistryKey settings;
    if (OpenSettingsKey(settings)) {
        settings.DeleteValue(u"Password");
    }
    // With no application-data folder, only the password is forgotten and no file is touched.
    if (context.appDataFolder.empty()) {
        return;
    }
    const std::filesystem::path folder = platform::paths::JoinWindowsStyle(context.appDataFolder, context.appDataDir);
    std::error_code error;
    // One error_code serves both calls and is never read, so a failure here does not stop the
    // removal below; a missing log file is not an error either.
    platform::paths::CreateFolders(folder, std::filesystem::perms::owner_all, error);
    std::filesystem::remove(folder / kSentLogName, error);
}

void LeaveRunning() {
    if (reg::KeyExists(reg::Root::LocalMachine, kCommonKeyPath) != reg::kSuccess) {
        return;
    }
    reg::Value value;
    std::u16string running;
    if (reg::GetValue(reg::Root::LocalMachine, kCommonKeyPath, u"running", value) == reg::kSuccess) {
        running = value.AsString().value_or(std::u16string());
    }
    // For example, "sp,tb" leaves "sp", which is written back and keeps "auth"; a lone "tb" leaves
    // nothing.
    const std::u16string rest = RunningWithoutToolbar(running);
    if (!rest.empty()) {
        reg::SetValue(reg::Root::LocalMachine, kCommonKeyPath, u"running", reg::Value::String(rest));
        return;
    }
    // The toolbar was the last user, so the value and its "auth" companion both go.
    reg::DeleteValue(reg::Root::LocalMachine, kCommonKeyPath, u"running");
    reg::DeleteValue(reg::Root::LocalMachine, kCommonKeyPath, u"auth");
}

}  // namespace

// Whole tags are compared, so another program's tag that happens to hold the letters
// "tb" survives, and the remaining tags keep their commas rather than running together.
std::u16string RunningWithoutToolbar(std::u16string_view running) {
    std::u16string rest;
    std::size_t start = 0;
    // The test is <= rather than <, so the text after a final comma, or an empty value, is still
    // visited once as an empty tag and skipped; "sp,tb,,x" gives the tags "sp", "tb", "" and "x",
    // so the result is "sp,x".
    while (start <= running.size()) {
        std::size_t end = running.find(u',', start);
        if (end == std::u16string_view::npos) {
            end = running.size();
        }
        const std::u16string_view tag = running.substr(start, end - start);
        if (!tag.empty() && tag != kToolbarTag) {
            if (!rest.empty()) {
                rest += u',';
            }
            rest += tag;
        }
        // Past the last tag, end equals size, so start becomes size + 1 and the loop ends.
        start = end + 1;
    }
    return rest;
}

void RunUnloadCleanup(const UnloadCleanupContext& context) {
    // The raw value: a missing one is the empty text, not the settings' default.
    std::u16string loginOption;
    RegistryKey settings;
    if (OpenSettingsKey(settings)) {
        loginOption = settings.ReadString(u"LoginOption", u"");
    }
    // Only the exact text "2" keeps the password and the log; a missing or any other value forgets
    // both.
    if (loginOption != u"2") {
        ForgetPasswordAndLog(context);
    }
    LeaveRunning();
}

}  // namespace band
