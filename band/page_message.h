#pragma once

#include <string>
#include <string_view>

// What the strip does with a text a web page handed it through the page applet: a
// message text for the composer, or "|IMAGEURL|" and the address of a picture. Qt-free.
namespace band {

inline constexpr std::u16string_view kImageAddressPrefix = u"|IMAGEURL|";

struct PageMessageAction {
    enum class Kind { OpenSms, OpenMms, OpenMmsPicture, Nothing };
    Kind kind = Kind::Nothing;
    // The message text, or the picture's address for OpenMmsPicture.
    std::u16string text;

    bool operator==(const PageMessageAction&) const = default;
};

// textLimit: Toolbar.sms.limit.text; mmsAvailable: Toolbar.capability.mms is exactly
// "true". A text shorter than the limit goes to the SMS composer; a longer one to the MMS
// composer when there is one. A picture needs MMS, otherwise nothing opens.
PageMessageAction DecidePageMessage(std::u16string_view text, long textLimit, bool mmsAvailable);

}  // namespace band
