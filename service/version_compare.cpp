/*
 * Compares dotted versions by reading the first three components of each into unsigned 64-bit
 * numbers and comparing them in order. The narrow and UTF-16 entry points share one template.
 */
#include "service/version_compare.h"

#include <array>
#include <cstdint>
#include <limits>

namespace {

constexpr std::size_t kComponents = 3;

template <class Char>
std::array<std::uint64_t, kComponents> ReadComponents(std::basic_string_view<Char> text) {
    std::array<std::uint64_t, kComponents> components{};
    std::size_t position = 0;
    // Each component starts at position, and the next starts after the first dot found from there,
    // so text after a component's digits is skipped. For example "2.0.46" reads {2, 0, 46},
    // "2.x.7" reads {2, 0, 7} and "1.2" reads {1, 2, 0}.
    for (std::size_t index = 0; index < kComponents && position <= text.size(); ++index) {
        std::uint64_t value = 0;
        std::size_t cursor = position;
        while (cursor < text.size() && text[cursor] >= Char('0') && text[cursor] <= Char('9')) {
            const auto digit = static_cast<std::uint64_t>(text[cursor] - Char('0'));
            constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
            // When value * 10 + digit would pass the maximum, the maximum is kept for the
            // remaining digits instead of wrapping.
            value = value > (kMax - digit) / 10 ? kMax : value * 10 + digit;
            ++cursor;
        }
        components[index] = value;
        const std::size_t dot = text.find(Char('.'), position);
        if (dot == std::basic_string_view<Char>::npos) {
            break;
        }
        position = dot + 1;
    }
    return components;
}

template <class Char>
int Compare(std::basic_string_view<Char> a, std::basic_string_view<Char> b) {
    const auto left = ReadComponents(a);
    const auto right = ReadComponents(b);
    for (std::size_t i = 0; i < kComponents; ++i) {
        if (left[i] != right[i]) {
            return left[i] < right[i] ? -1 : 1;
        }
    }
    return 0;
}

}  // namespace

int CompareVersions(std::string_view a, std::string_view b) { return Compare(a, b); }

int CompareVersions(std::u16string_view a, std::u16string_view b) { return Compare(a, b); }
