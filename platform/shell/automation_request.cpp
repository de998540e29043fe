/*
 * Converts automation requests to and from text made of newline-separated fields: the kind's name
 * first, then its arguments. NewWindow carries an address, Visible a window number, and ShowBand a
 * window number and a band GUID. Parsing needs the exact field count for the kind and checks every
 * field, giving nullopt for anything else; formatting writes the same layout without checking the
 * fields.
 */
#include "platform/shell/automation_request.h"

#include <vector>

namespace platform::shell {

namespace {

constexpr std::u16string_view kNewWindow = u"NewWindow";
constexpr std::u16string_view kVisible = u"Visible";
constexpr std::u16string_view kShowBand = u"ShowBand";

// Splits at every newline and keeps empty fields: "a\n" gives {"a", ""} and empty text gives {""},
// so fields[0] always exists.
std::vector<std::u16string_view> Fields(std::u16string_view text) {
    std::vector<std::u16string_view> fields;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find(u'\n', start);
        fields.push_back(text.substr(start, end == std::u16string_view::npos ? end : end - start));
        if (end == std::u16string_view::npos) {
            return fields;
        }
        start = end + 1;
    }
}

// Digits only, no sign; at most ten, so the 64-bit sum cannot overflow before the range check.
// "007" gives 7, while "0" and "4294967296" are rejected.
std::optional<std::uint32_t> WindowNumber(std::u16string_view text) {
    if (text.empty() || text.size() > 10) {
        return std::nullopt;
    }
    std::uint64_t number = 0;
    for (char16_t c : text) {
        if (c < u'0' || c > u'9') {
            return std::nullopt;
        }
        number = number * 10 + static_cast<std::uint64_t>(c - u'0');
    }
    if (number == 0 || number > UINT32_MAX) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(number);
}

// Rejects space, control characters and DEL, which also keeps a newline out of the address; code
// units above 0x7F pass, and an empty address is accepted.
bool AcceptableAddress(std::u16string_view address) {
    if (address.size() > kMaxAutomationAddressLength) {
        return false;
    }
    for (char16_t c : address) {
        if (c <= u' ' || c == 0x7F) {
            return false;
        }
    }
    return true;
}

// std::to_string yields ASCII digits, so widening each char to char16_t is exact.
std::u16string Decimal(std::uint32_t number) {
    const std::string digits = std::to_string(number);
    return std::u16string(digits.begin(), digits.end());
}

}  // namespace

std::u16string FormatAutomationRequest(const AutomationRequest& request) {
    switch (request.kind) {
        case AutomationRequest::Kind::NewWindow:
            return std::u16string(kNewWindow) + u"\n" + request.address;
        case AutomationRequest::Kind::Visible:
            return std::u16string(kVisible) + u"\n" + Decimal(request.window);
        case AutomationRequest::Kind::ShowBand:
            return std::u16string(kShowBand) + u"\n" + Decimal(request.window) + u"\n" +
                   com::GuidToU16String(request.band);
    }
    // Reached only for a kind value outside the three enumerators, which yields empty text.
    return {};
}

std::optional<AutomationRequest> ParseAutomationRequest(std::u16string_view text) {
    const std::vector<std::u16string_view> fields = Fields(text);
    AutomationRequest request;
    // The field count is checked per kind, so extra or missing fields fail: "Visible\n3\n" splits
    // into three fields and is rejected.
    if (fields[0] == kNewWindow && fields.size() == 2 && AcceptableAddress(fields[1])) {
        request.kind = AutomationRequest::Kind::NewWindow;
        request.address = fields[1];
        return request;
    }
    if (fields[0] == kVisible && fields.size() == 2) {
        const auto window = WindowNumber(fields[1]);
        if (!window) {
            return std::nullopt;
        }
        request.kind = AutomationRequest::Kind::Visible;
        request.window = *window;
        return request;
    }
    if (fields[0] == kShowBand && fields.size() == 3) {
        const auto window = WindowNumber(fields[1]);
        const auto band = com::ParseGuid(fields[2]);
        if (!window || !band) {
            return std::nullopt;
        }
        request.kind = AutomationRequest::Kind::ShowBand;
        request.window = *window;
        request.band = *band;
        return request;
    }
    return std::nullopt;
}

}  // namespace platform::shell
