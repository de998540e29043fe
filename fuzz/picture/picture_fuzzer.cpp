/*
 * Hands each libFuzzer input to the shared picture entry.
 */
#include "fuzz/picture/picture_fuzz_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return PictureFuzzEntry(data, size);
}
