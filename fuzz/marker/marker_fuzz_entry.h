#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The page marker on arbitrary bytes. The first byte picks the word-list rules (low two
// bits) and the text form (bit 2: UTF-16LE code units taken as they come, lone
// surrogates included; otherwise UTF-8); the rest is the page. Runs the one-pass
// marking, the comment refresh and the whole document path, and checks what must hold
// on any page: taking the links out again gives the page back, each link dials the
// digits it shows, and on small pages the literal marking steps agree.
// Returns false when one of those checks fails. Shared by the libFuzzer target and the
// corpus replay of the tests.
bool MarkerFuzzChecksHold(const std::uint8_t* data, std::size_t size);

// The page with every call link the marker inserted replaced by the text it shows.
std::u16string UnmarkCallLinks(std::u16string_view marked, bool* wellFormed);
