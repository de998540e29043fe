#include "messaging/mms_wsp.h"

#include <array>
#include <cstring>

namespace mms {

namespace {

// The WSP well-known content types (WAP-230, content type assignments), in code order
// and spelled exactly as the standard lists them; look-ups are case-sensitive, so a
// misspelt row silently sends its type as unknown. The dev service's decoder keeps a
// table of its own on purpose, and a test checks both against a list written out there.
constexpr std::array<std::string_view, kWellKnownContentTypeCount> kContentTypes = {
    "*/*",
    "text/*",
    "text/html",
    "text/plain",
    "text/x-hdml",
    "text/x-ttml",
    "text/x-vCalendar",
    "text/x-vCard",
    "text/vnd.wap.wml",
    "text/vnd.wap.wmlscript",
    "text/vnd.wap.wta-event",
    "multipart/*",
    "multipart/mixed",
    "multipart/form-data",
    "multipart/byteranges",
    "multipart/alternative",
    "application/*",
    "application/java-vm",
    "application/x-www-form-urlencoded",
    "application/x-hdmlc",
    "application/vnd.wap.wmlc",
    "application/vnd.wap.wmlscriptc",
    "application/vnd.wap.wta-eventc",
    "application/vnd.wap.uaprof",
    "application/vnd.wap.wtls-ca-certificate",
    "application/vnd.wap.wtls-user-certificate",
    "application/x-x509-ca-cert",
    "application/x-x509-user-cert",
    "image/*",
    "image/gif",
    "image/jpeg",
    "image/tiff",
    "image/png",
    "image/vnd.wap.wbmp",
    "application/vnd.wap.multipart.*",
    "application/vnd.wap.multipart.mixed",
    "application/vnd.wap.multipart.form-data",
    "application/vnd.wap.multipart.byteranges",
    "application/vnd.wap.multipart.alternative",
    "application/xml",
    "text/xml",
    "application/vnd.wap.wbxml",
    "application/x-x968-cross-cert",
    "application/x-x968-ca-cert",
    "application/x-x968-user-cert",
    "text/vnd.wap.si",
    "application/vnd.wap.sic",
    "text/vnd.wap.sl",
    "application/vnd.wap.slc",
    "text/vnd.wap.co",
    "application/vnd.wap.coc",
    "application/vnd.wap.multipart.related",
    "application/vnd.wap.sia",
    "text/vnd.wap.connectivity-xml",
    "application/vnd.wap.connectivity-wbxml",
};

}  // namespace

std::size_t UintvarLength(std::uint32_t value) {
    std::size_t length = 1;
    while (value >>= 7) ++length;
    return length;
}

std::uint8_t* WriteUintvar(std::uint8_t* out, std::uint32_t value) {
    const std::size_t length = UintvarLength(value);
    for (std::size_t i = 0; i < length; ++i) {
        const unsigned shift = static_cast<unsigned>(7 * (length - 1 - i));
        const auto group = static_cast<std::uint8_t>((value >> shift) & 0x7F);
        *out++ = i + 1 < length ? static_cast<std::uint8_t>(group | 0x80) : group;
    }
    return out;
}

std::size_t ValueLengthSize(std::uint32_t length) { return length <= 30 ? 1 : 1 + UintvarLength(length); }

std::uint8_t* WriteValueLength(std::uint8_t* out, std::uint32_t length) {
    if (length <= 30) {
        *out++ = static_cast<std::uint8_t>(length);
        return out;
    }
    *out++ = 0x1F;
    return WriteUintvar(out, length);
}

std::size_t TextStringSize(std::string_view text) {
    const bool quoted = !text.empty() && static_cast<std::uint8_t>(text.front()) >= 0x80;
    return (quoted ? 1 : 0) + text.size() + 1;
}

std::uint8_t* WriteTextString(std::uint8_t* out, std::string_view text) {
    if (!text.empty() && static_cast<std::uint8_t>(text.front()) >= 0x80) *out++ = kTextQuote;
    if (!text.empty()) std::memcpy(out, text.data(), text.size());
    out += text.size();
    *out++ = 0x00;
    return out;
}

std::uint8_t WellKnownContentType(std::string_view text) {
    for (std::size_t code = 0; code < kContentTypes.size(); ++code) {
        if (kContentTypes[code] == text) return static_cast<std::uint8_t>(code);
    }
    return 0;
}

std::string_view ContentTypeText(std::uint8_t code) {
    switch (code) {
        case 0x00:
        case 0x03:
        case 0x1D:
        case 0x1E:
        case 0x23:
            return kContentTypes[code];
        default:
            return {};
    }
}

std::string_view WellKnownContentTypeAt(std::size_t code) {
    return code < kContentTypes.size() ? kContentTypes[code] : std::string_view{};
}

}  // namespace mms
