#pragma once

#include <cstddef>
#include <cstdint>

// Reads the bytes as a language file into a fresh table and looks up a key the file may
// or may not have set. Shared by the libFuzzer target and the corpus replay.
int FuzzLanguageFileOnce(const std::uint8_t* data, std::size_t size);
