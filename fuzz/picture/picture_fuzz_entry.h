#pragma once

#include <cstddef>
#include <cstdint>

// The picture loader's fuzz entry: probe, decode (full and scaled), resample and
// re-encode whatever decodes. Shared by the libFuzzer target and the corpus replay test.
int PictureFuzzEntry(const std::uint8_t* data, std::size_t size);
