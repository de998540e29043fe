#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The page marker on arbitrary bytes. The first byte picks the word-list rules (low two
// bits) and the text form (bit 2: UTF-16LE code units taken as they come, lone
// surrogates included; otherwise UTF-8); the rest is the page. Runs the one-pass
// marking, the comment refresh, the whole document path and the marking of the bytes as
// a page file (bit 3: as if declared compatible), and checks what must hold on any page:
// taking the links out again gives the page back, each link dials the digits it shows,
// a refreshed text needs no second refresh, a page file comes back byte for byte with
// only links put in, and on small pages the literal marking steps agree.
// Returns false when one of those checks fails. Shared by the libFuzzer target and the
// corpus replay of the tests.
bool MarkerFuzzChecksHold(const std::uint8_t* data, std::size_t size);

// The page with every call link the marker inserted replaced by the text it shows.
std::u16string UnmarkCallLinks(std::u16string_view marked, bool* wellFormed);

// Whether `output` is `input` with only call-link pieces put in (openings
// "<a title='Ligar via corvane' href='tel://…'>" and closings "</a>", as many of one as
// of the other), in the page file's encoding: UTF-8 bytes, or UTF-16LE behind its mark.
// `links` is set to how many links were put in.
bool OnlyCallLinksInserted(std::string_view input, std::string_view output, std::size_t* links);
