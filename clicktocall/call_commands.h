#pragma once

#include <string>
#include <string_view>

#include "platform/ui/message_box.h"
#include "platform/ui/prompts.h"
#include "platform/ui/strip_view.h"
#include "service/account_context.h"

class TextTable;

// The toolbar's Call button, its "Video Call" menu item and the options-menu item that
// opens the softphone. The number comes from the strip's recipient box; the softphone
// gets it in its parameter line, with the user's credentials when the configuration
// shares them.
namespace clicktocall {

// The language key of the box shown when the softphone cannot be started, and its
// text when the texts in use have none.
inline constexpr std::u16string_view kSoftphoneStartErrorKey = u"CorvaneToolbar.dp.startError.text";
inline constexpr std::u16string_view kSoftphoneStartErrorFallback =
    u"Corvane web phone could not be started. Please check that it is installed and try again.";

struct CallContext {
    platform::ui::StripView& strip;
    platform::ui::MessageBoxes& boxes;
    platform::ui::Prompts& prompts;
    AddressBookCheck& addressBook;
    AccountContext account;
};

enum class CallOutcome {
    Started,        // the softphone was started
    InvalidNumber,  // the number's length is outside the limits; the box was shown
    NotLoggedIn,    // credentials were needed and the log-in step did not log in
    NotInstalled,   // the softphone is not installed: nothing happens
    StartFailed,    // the softphone could not be started; the box was shown
};

// The number in a recipient box text: for the call, the part before the first ";";
// then, when there is a "(", the text after the first "(" without its last character.
std::u16string CallNumber(std::u16string_view recipientText, bool cutAtSemicolon);

// Acceptable unless not empty and shorter than min or at least max characters.
bool CallNumberLengthAllowed(std::u16string_view number, long min, long max);

// Toolbar.talkwell.auth is "true" and Toolbar.talkwell.authMethod "base64" or "aes"
// (ignoring case); when either is empty, neither counts.
bool SoftphoneCredentialsWanted(TextTable& config);

// "tel://" number "@" domain (just "tel://" without a number), and " video" after it
// for the video call.
std::u16string CallParameterLine(std::u16string_view number, std::u16string_view domain, bool video);

CallOutcome CallCommand(const CallContext& context);
CallOutcome VideoCallCommand(const CallContext& context);
// Does nothing unless `softphoneInstalled` (the flag the recipient box keeps).
CallOutcome OpenSoftphoneCommand(const CallContext& context, bool softphoneInstalled);

}  // namespace clicktocall
