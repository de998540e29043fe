/*
 * Defines what the dialog set does when there are no windows behind it: each open call writes one
 * trace line naming the dialog and shows nothing. OpenSettings still runs its closed callback at
 * once, so code waiting for the settings dialog to go can continue.
 */
#include "toolbar/strip_dialogs.h"

#include <string_view>

#include "platform/trace/trace.h"

namespace {
void NotYet(std::string_view what) {
    platform::trace::Line(std::string("Strip: the ") + std::string(what) + " dialog is not part of this module");
}

}  // namespace

void TracingStripDialogs::OpenContacts(BandAccess&) { NotYet("contacts"); }
void TracingStripDialogs::OpenHistory(BandAccess&) { NotYet("history"); }
void TracingStripDialogs::OpenSettings(BandAccess&, std::function<void()> closed) {
    NotYet("settings");
    if (closed) {
        closed();
    }
}
void TracingStripDialogs::OpenHelp(BandAccess&) { NotYet("help"); }
void TracingStripDialogs::OpenComposer(BandAccess&, bool mms, const std::u16string&, const std::u16string&) {
    NotYet(mms ? "composer (MMS)" : "composer (SMS)");
}
void TracingStripDialogs::OpenComposerWithPicture(BandAccess&, const std::u16string&) {
    NotYet("composer (MMS with a picture)");
}

// The base class default for the SMS pop-up only traces too; the arguments are ignored.
void StripDialogs::OpenSmsTextPopup(BandAccess&, const QRect&, const std::u16string&) { NotYet("SMS text pop-up"); }
