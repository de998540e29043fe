#pragma once

// The fixtures the update tests share: the test keys and package of data/, a dev service
// that serves whatever the test puts in its files folder, and the machine-wide key value.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "devservice/testing/dev_service_fixture.h"
#include "platform/codepage/codepage.h"
#include "platform/registry/registry.h"
#include "service/update_package.h"
#include "tests/support/temp_dir.h"

namespace relaystrip::test {

inline constexpr char kPackageName[] = "Relaystrip_2_1_0.pkg";

inline std::filesystem::path VersionData(const std::string& name) { return SourceDir() / "tests/version/data" / name; }
inline std::string VersionDataBytes(const std::string& name) { return ReadFileBytes(VersionData(name)); }

inline devservice::FixtureOptions FilesOptions(const std::filesystem::path& folder) {
    devservice::FixtureOptions options;
    options.filesFolder = folder;
    return options;
}

// What a served package looks like: the package as signed, a tampered copy, or either
// without its signature.
enum class Served { Signed, SignedWithRsaPss, Tampered, WithoutSignature, SignedForOtherBytes };

inline void ServePackage(const std::filesystem::path& files, Served served) {
    std::string package = VersionDataBytes(kPackageName);
    std::string signature = VersionDataBytes(std::string(kPackageName) + ".ed25519.sig");
    switch (served) {
        case Served::Signed:
        case Served::WithoutSignature:
            break;
        case Served::SignedWithRsaPss:
            signature = VersionDataBytes(std::string(kPackageName) + ".rsapss.sig");
            break;
        case Served::Tampered:
            package[package.size() / 2] ^= 0x01;  // one bit of the installer changed in transit
            break;
        case Served::SignedForOtherBytes:
            signature = VersionDataBytes(std::string(kPackageName) + ".rsapss.sig").substr(0, 64);
            break;
    }
    WriteFileBytes(files / kPackageName, package);
    std::error_code ignored;
    std::filesystem::remove(files / (std::string(kPackageName) + ".sig"), ignored);
    if (served != Served::WithoutSignature) {
        WriteFileBytes(files / (std::string(kPackageName) + ".sig"), signature);
    }
}

// Sets (or, with an empty text, deletes) the machine-wide update key.
inline void SetMachineUpdateKey(const std::string& pem) {
    namespace registry = platform::registry;
    if (pem.empty()) {
        registry::DeleteValue(registry::Root::LocalMachine, kUpdateKeyPath, kUpdateKeyValueName);
        return;
    }
    ASSERT_EQ(registry::CreateKey(registry::Root::LocalMachine, kUpdateKeyPath), registry::kSuccess);
    ASSERT_EQ(registry::SetValue(registry::Root::LocalMachine, kUpdateKeyPath, kUpdateKeyValueName,
                                 registry::Value::String(platform::codepage::Utf8ToUtf16(pem))),
              registry::kSuccess);
}

inline std::size_t FilesIn(const std::filesystem::path& folder) {
    std::size_t count = 0;
    std::error_code ignored;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder, ignored)) {
        ++count;
    }
    return count;
}

}  // namespace relaystrip::test
