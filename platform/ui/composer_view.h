#pragma once

#include <string>

// What the composer's send reads and changes on the open composer dialog.
//
// Threads: an implementation is called on the user-interface thread only. A send that
// runs on a worker reaches the dialog through a ComposerViewProxy (view_proxies.h):
// changes are queued to the UI thread in order, queries (IsVisible, Text, Recipients,
// Subject, HasPicture) make the worker wait for the UI thread's answer. When the dialog
// has been closed the proxy's calls do nothing and its queries answer empty or false.
namespace platform::ui {

class ComposerView {
public:
    virtual ~ComposerView() = default;

    virtual bool IsVisible() = 0;
    virtual std::u16string Text() = 0;        // the message text as typed
    virtual std::u16string Recipients() = 0;  // the "Send to" text
    virtual std::u16string Subject() = 0;
    virtual bool HasPicture() = 0;  // a picture preview is held

    virtual void SetRecipients(const std::u16string& text) = 0;
    virtual void SetStatusLine(const std::u16string& text) = 0;
    virtual void SetSendEnabled(bool enabled) = 0;
    virtual void FocusRecipients() = 0;
    virtual void Close() = 0;
};

}  // namespace platform::ui
