/*
 * Passes each libFuzzer input to the shared XML entry.
 */
#include <cstddef>
#include <cstdint>

#include "fuzz/xml/xml_fuzz_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return FuzzXmlOnce(data, size);
}
