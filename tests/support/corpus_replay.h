#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>

namespace relaystrip::test {

// Runs every file of a committed fuzz corpus folder through a fuzz entry point (in
// ordinary tests, without libFuzzer). Returns how many files were replayed.
std::size_t ReplayCorpus(const std::filesystem::path& folder,
                         const std::function<int(const std::uint8_t*, std::size_t)>& entry);

}  // namespace relaystrip::test
