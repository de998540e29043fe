#pragma once

#include <cstddef>
#include <cstdint>

// Parses the bytes with the service's XML reader and walks everything it built, the
// way the protocol's readers do. Shared by the libFuzzer target and the corpus replay.
int FuzzXmlOnce(const std::uint8_t* data, std::size_t size);
