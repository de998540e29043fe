#pragma once

#include <functional>
#include <string>
#include <vector>

class QWidget;

// What another window hands to the message composer: the strip's commands, the contacts
// and history dialogs, the page's message. The composer's window implements ComposerLauncher;
// the windows that hand over take it as a reference, so tests can see what was handed.
struct ComposerOpening {
    bool mms = false;
    std::u16string text;
    std::u16string recipients;  // as the "Send to" box shows them
    std::u16string subject;
    std::u16string pictureAddress;           // a web address to download into the composer
    std::vector<std::string> picturePaths;   // local picture files (the sent log's copies)
    // True while the composer holds only what was handed over and closing it should ask
    // nothing (the history's resend); any edit clears it.
    bool keepsQuiet = false;
    // Called when the user confirmed closing a composer with unsent content; the strip
    // then ignores the next Enter in its recipient box.
    std::function<void()> discarded;
};

// UI thread only.
class ComposerLauncher {
public:
    virtual ~ComposerLauncher() = default;
    // Opens (or brings up) the composer over parent with what is handed over.
    virtual void OpenComposer(const ComposerOpening& opening, QWidget* parent) = 0;
};
