/*
 * Lowers and compares characters by the ASCII letters alone. Only 'A' to 'Z' change, shifted by
 * the fixed distance to 'a'. Every other unit, including UTF-8 bytes and non-ASCII UTF-16,
 * compares exactly as it is.
 */
#pragma once

#include <string_view>

// ASCII-only case folding: registry names, options, switches and protocol words compare
// this way, so that no locale can change what matches.
namespace platform::text {

template <typename Char>
constexpr Char AsciiLower(Char c) {
    return (c >= Char('A') && c <= Char('Z')) ? static_cast<Char>(c + ('a' - 'A')) : c;
}

template <typename Char>
constexpr bool EqualsIgnoringAsciiCase(std::basic_string_view<Char> a, std::basic_string_view<Char> b) {
    // Texts of different lengths never match, since folding never changes a length.
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (AsciiLower(a[i]) != AsciiLower(b[i])) {
            return false;
        }
    }
    return true;
}

// These overloads take literals and std::string directly, which the template could not deduce Char
// from.
constexpr bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    return EqualsIgnoringAsciiCase<char>(a, b);
}

constexpr bool EqualsIgnoringAsciiCase(std::u16string_view a, std::u16string_view b) {
    return EqualsIgnoringAsciiCase<char16_t>(a, b);
}

// A text shorter than the prefix is refused by the size check. An empty prefix matches any text.
constexpr bool StartsWithIgnoringAsciiCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && EqualsIgnoringAsciiCase(text.substr(0, prefix.size()), prefix);
}

constexpr bool StartsWithIgnoringAsciiCase(std::u16string_view text, std::u16string_view prefix) {
    return text.size() >= prefix.size() && EqualsIgnoringAsciiCase(text.substr(0, prefix.size()), prefix);
}

}  // namespace platform::text
