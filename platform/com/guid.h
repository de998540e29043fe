#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform::com {

struct GUID {
    std::uint32_t data1 = 0;
    std::uint16_t data2 = 0;
    std::uint16_t data3 = 0;
    std::array<std::uint8_t, 8> data4{};

    bool operator==(const GUID&) const = default;
    auto operator<=>(const GUID&) const = default;
};
using IID = GUID;
using CLSID = GUID;

// "{6B29FC40-CA47-1067-B31D-00DD010662DA}": braces required, hex digits of either case.
std::optional<GUID> ParseGuid(std::string_view text);
std::optional<GUID> ParseGuid(std::u16string_view text);

// The platform's printed form: braced, upper-case hex.
std::string GuidToString(const GUID& guid);
std::u16string GuidToU16String(const GUID& guid);

}  // namespace platform::com
