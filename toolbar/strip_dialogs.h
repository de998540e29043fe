#pragma once

#include <QRect>
#include <functional>
#include <memory>
#include <string>

class BandAccess;

// The dialogs the strip's commands open: the band gives the module its real windows;
// without them the stand-in below shows nothing and says so in the trace. Tests put a
// recorder here to see which command reached which dialog. UI thread only.
class StripDialogs {
public:
    virtual ~StripDialogs() = default;

    virtual void OpenContacts(BandAccess& band) = 0;
    virtual void OpenHistory(BandAccess& band) = 0;
    // Modal to its browser window, but returns at once: closed runs on the UI thread when
    // the dialog has gone, however it went (OK, Cancel, or its window closed under it).
    virtual void OpenSettings(BandAccess& band, std::function<void()> closed) = 0;
    virtual void OpenHelp(BandAccess& band) = 0;
    // The composer in SMS or MMS mode with a text and the recipients as typed.
    virtual void OpenComposer(BandAccess& band, bool mms, const std::u16string& text,
                              const std::u16string& recipients) = 0;
    // The composer in MMS mode with the picture at a web address.
    virtual void OpenComposerWithPicture(BandAccess& band, const std::u16string& pictureAddress) = 0;
    // The SMS text pop-up, modeless, at placement (screen coordinates: over the message
    // box, as wide as it, 150 pixels high) holding the message box's text. Until the
    // pop-up's window is connected here the default only traces the call.
    virtual void OpenSmsTextPopup(BandAccess& band, const QRect& placement, const std::u16string& text);
};

// Shows nothing; writes one trace line per call (a module that has no windows).
class TracingStripDialogs final : public StripDialogs {
public:
    void OpenContacts(BandAccess& band) override;
    void OpenHistory(BandAccess& band) override;
    void OpenSettings(BandAccess& band, std::function<void()> closed) override;
    void OpenHelp(BandAccess& band) override;
    void OpenComposer(BandAccess& band, bool mms, const std::u16string& text,
                      const std::u16string& recipients) override;
    void OpenComposerWithPicture(BandAccess& band, const std::u16string& pictureAddress) override;
};
