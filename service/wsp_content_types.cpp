/*
 * Maps a WSP well-known content-type code to its text by indexing one constant table, where each
 * row's position in the table is its code.
 */
#include "service/wsp_content_types.h"

#include <array>

namespace wsp {

namespace {

// In code order and spelled exactly as the standard lists them; look-ups are
// case-sensitive, so a misspelt row silently sends its type as unknown (a test checks
// the table against the standard's list written out).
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

// A code is looked up by position alone. For example, code 0x02 gives "text/html" and code 0x28
// gives "text/xml". Inserting or reordering a row therefore shifts every later code.
std::string_view WellKnownContentTypeAt(std::size_t code) {
    // Checking the code against size() makes any code from 55 (0x37) up return an empty view
    // instead of reading past the array. The views returned point at string literals, so they stay
    // valid for the whole program.
    return code < kContentTypes.size() ? kContentTypes[code] : std::string_view{};
}

}  // namespace wsp
