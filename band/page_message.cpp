/*
 * Chooses the composer for a page's text. A picture prefix needs MMS. Otherwise a text that fits
 * goes to SMS, and a longer one goes to MMS when MMS is available.
 */
#include "band/page_message.h"

namespace band {

PageMessageAction DecidePageMessage(std::u16string_view text, long textLimit, bool mmsAvailable) {
    using Kind = PageMessageAction::Kind;
    if (text.starts_with(kImageAddressPrefix)) {
        if (!mmsAvailable) {
            // A default action, Kind::Nothing with empty text.
            return {};
        }
        return {Kind::OpenMmsPicture, std::u16string(text.substr(kImageAddressPrefix.size()))};
    }
    // The check is strict: with a limit of 160, a 159-character text fits and a 160-character one
    // does not. A zero or negative limit lets no text fit, so the text goes to MMS when MMS is
    // available.
    const bool fitsSms = textLimit > 0 && text.size() < static_cast<unsigned long>(textLimit);
    if (fitsSms || !mmsAvailable) {
        return {Kind::OpenSms, std::u16string(text)};
    }
    return {Kind::OpenMms, std::u16string(text)};
}

}  // namespace band
