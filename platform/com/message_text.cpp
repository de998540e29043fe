/*
 * Maps a few result codes to fixed English texts by a linear scan of a constant table. Codes
 * missing from the table give an empty string rather than an error. Entries built with
 * HresultFromWin32 are worked out at compile time, so they match codes made the same way
 * elsewhere.
 */
#include "platform/com/message_text.h"

#include <array>

namespace platform::com {

namespace {

struct Entry {
    HRESULT code;
    const char16_t* text;
};

constexpr std::array<Entry, 15> kTexts = {{
    {E_NOTIMPL, u"Not implemented"},
    {E_NOINTERFACE, u"No such interface supported"},
    {E_POINTER, u"Invalid pointer"},
    {E_ABORT, u"Operation aborted"},
    {E_FAIL, u"Unspecified error"},
    {E_UNEXPECTED, u"Catastrophic failure"},
    {HresultFromWin32(2), u"The system cannot find the file specified."},
    {HresultFromWin32(3), u"The system cannot find the path specified."},
    {E_ACCESSDENIED, u"Access is denied."},
    {E_OUTOFMEMORY, u"Not enough storage is available to complete this operation."},
    {E_INVALIDARG, u"The parameter is incorrect."},
    {DISP_E_EXCEPTION, u"Exception occurred."},
    {CLASS_E_CLASSNOTAVAILABLE, u"ClassFactory cannot supply requested class"},
    {REGDB_E_CLASSNOTREG, u"Class not registered"},
    {HresultFromWin32(1017), u"The file is not a valid registry hive."},
}};

}  // namespace

// Codes are compared by exact value, so a raw system error number must go through HresultFromWin32
// before it can match.
std::u16string SystemMessageText(HRESULT code) {
    for (const auto& entry : kTexts) {
        if (entry.code == code) {
            return entry.text;
        }
    }
    return {};
}

}  // namespace platform::com
