/*
 * libFuzzer entry point that passes each input unchanged to FuzzMmsDecodeOnce.
 */
#include <cstddef>
#include <cstdint>

#include "fuzz/devservice_mms/mms_fuzz_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return FuzzMmsDecodeOnce(data, size);
}
