#pragma once

#include <filesystem>
#include <string>

#include "platform/registry/registry.h"

// A hive file on disk before SQLite opens it: where it is, who it is for, and the checks
// and file modes that keep a secret-holding hive private and a broken one untouched.
namespace platform::registry::detail {

enum class HiveKind {
    User,     // HKCU: may hold protected passwords, so only its owner may read it
    Machine,  // HKLM, HKCR, HKU: system-wide, readable by everyone, holds no secret
};

struct HiveLocation {
    std::filesystem::path path;
    HiveKind kind = HiveKind::User;
    bool isDefault = false;  // the XDG or system location, not one named by a variable
};

HiveLocation LocateHive(Root root);

// Makes the file ready for SQLite: a default location's folder is created on first use,
// a missing hive is created with its kind's mode, an existing user hive (and its -wal and
// -shm) loses any group or other access. kSuccess, or the failure (recorded when it is
// the file's own fault).
Status PrepareHiveFile(const HiveLocation& location);

// Remembers, for this thread, the hive file that caused a kNotRegistryFile or
// kPathNotFound; returns status.
Status RecordHiveFailure(Status status, const std::filesystem::path& path);
// Forgets it: a registry call (or transaction) starts with nothing recorded.
void ForgetHiveFailure();

}  // namespace platform::registry::detail
