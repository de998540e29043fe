/*
 * Aborts on any failed marker check, so libFuzzer reports the input as a crash.
 */
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz/marker/marker_fuzz_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (!MarkerFuzzChecksHold(data, size)) {
        std::abort();
    }
    return 0;
}
