#pragma once

#include <functional>
#include <string>
#include <vector>

// What another window hands to the message composer: the strip's commands, the contacts
// and history dialogs, the page's message. A plain value, so that the core can decide what
// to hand over (the history's resend) without widgets; the windows hand it over through a
// ComposerLauncher (qt_composer_launcher.h).
//
// In the global namespace, as the composer's own types are.
struct ComposerOpening {
    bool mms = false;
    std::u16string text;
    std::u16string recipients;  // as the "Send to" box shows them
    std::u16string subject;
    std::u16string pictureAddress;          // a web address to download into the composer
    std::vector<std::string> picturePaths;  // local picture files (the sent log's copies)
    // True while the composer holds only what was handed over and closing it should ask
    // nothing (the history's resend); any edit clears it.
    bool keepsQuiet = false;
    // Called when the user confirmed closing a composer with unsent content; the strip
    // then ignores the next Enter in its recipient box.
    std::function<void()> discarded;
};
