/*
 * libFuzzer entry point that passes each input unchanged to FuzzLanguageFileOnce.
 */
#include <cstddef>
#include <cstdint>

#include "fuzz/language/language_fuzz_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return FuzzLanguageFileOnce(data, size);
}
