/*
 * Replays a fuzz corpus by collecting only the regular files directly inside the folder and
 * feeding each one's bytes to the entry point, ignoring its return value.
 */
#include "tests/support/corpus_replay.h"

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace relaystrip::test {

std::size_t ReplayCorpus(const std::filesystem::path& folder,
                         const std::function<int(const std::uint8_t*, std::size_t)>& entry) {
    std::vector<std::filesystem::path> files;
    for (const auto& item : std::filesystem::directory_iterator(folder)) {
        if (item.is_regular_file()) {
            files.push_back(item.path());
        }
    }
    // Sorting the paths makes the replay order the same on every run, whatever order the directory
    // lists them in.
    std::sort(files.begin(), files.end());
    for (const auto& file : files) {
        std::string bytes = ReadFileBytes(file);
        entry(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    }
    return files.size();
}

}  // namespace relaystrip::test
