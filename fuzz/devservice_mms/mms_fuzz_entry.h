#pragma once

#include <cstddef>
#include <cstdint>

// Decodes the bytes as an m-send-req posted to the dev service and reads every field it
// produced. Shared by the libFuzzer target and the corpus replay.
int FuzzMmsDecodeOnce(const std::uint8_t* data, std::size_t size);
