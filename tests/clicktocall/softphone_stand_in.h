#pragma once

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "clicktocall/softphone.h"
#include "platform/codepage/codepage.h"
#include "platform/registry/registry.h"
#include "tests/support/temp_dir.h"

namespace relaystrip::test {

// What the stand-in softphone saw: its working folder and its arguments.
struct Record {
    std::string folder;
    std::vector<std::string> arguments;
};

// A folder holding a stand-in "Calloria.exe": a shell script that writes its working
// folder and arguments into a named pipe. Reading the pipe waits until the script has
// run, so the test needs no sleep to see what the detached softphone was given.
class StandInSoftphone {
public:
    StandInSoftphone() {
        m_pipe = m_folder.Path() / "record";
        EXPECT_EQ(::mkfifo(m_pipe.c_str(), 0600), 0);
        const std::filesystem::path script = m_folder.Path() / "Calloria.exe";
        WriteFileBytes(script,
                       "#!/bin/sh\n"
                       "{\n"
                       "  printf 'folder=%s\\n' \"$(pwd -P)\"\n"
                       "  for argument in \"$@\"; do printf 'argument=%s\\n' \"$argument\"; done\n"
                       "} > '" + m_pipe.string() + "'\n");
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    }

    // The folder as the registry holds it: the program name is appended directly.
    std::u16string RegisteredFolder() const {
        return platform::codepage::Utf8ToUtf16(m_folder.Path().string() + "/");
    }
    std::string CanonicalFolder() const { return std::filesystem::canonical(m_folder.Path()).string(); }
    const std::filesystem::path& Folder() const { return m_folder.Path(); }

    Record Read() const {
        Record record;
        std::ifstream in(m_pipe);
        for (std::string line; std::getline(in, line);) {
            if (line.starts_with("folder=")) {
                record.folder = line.substr(7);
            } else if (line.starts_with("argument=")) {
                record.arguments.push_back(line.substr(9));
            }
        }
        return record;
    }

private:
    TempDir m_folder;
    std::filesystem::path m_pipe;
};

inline void RegisterSoftphone(std::u16string_view folder) {
    namespace registry = platform::registry;
    ASSERT_EQ(registry::CreateKey(registry::Root::LocalMachine, clicktocall::kSoftphoneKeyPath), registry::kSuccess);
    ASSERT_EQ(registry::SetValue(registry::Root::LocalMachine, clicktocall::kSoftphoneKeyPath,
                                 clicktocall::kSoftphonePathValue, registry::Value::String(folder)),
              registry::kSuccess);
}

inline void UnregisterSoftphone() {
    platform::registry::DeleteKey(platform::registry::Root::LocalMachine, clicktocall::kSoftphoneKeyPath);
}

}  // namespace relaystrip::test
