#pragma once

#include <string>

// What the core's flows read and change on a toolbar strip.
//
// Threads: an implementation (the toolbar's widgets, a test's recorder) is called on the
// user-interface thread only and may assume it. A worker never holds one: it holds a
// StripViewProxy (view_proxies.h), which queues each call to the UI thread in the order
// made; a query (MessageText, RecipientText) makes the worker wait for
// the UI thread's answer, never the other way round. Once the strip is gone the proxy's
// calls do nothing and its queries answer empty or false.
namespace platform::ui {

class StripView {
public:
    virtual ~StripView() = default;

    // The two boxes as they hold their text (the message box may hold its placeholder).
    virtual std::u16string MessageText() = 0;
    virtual std::u16string RecipientText() = 0;

    virtual void SetSendEnabled(bool enabled) = 0;
    // Busy: the seven buttons and both boxes disabled while the log-in step runs; leaving
    // it lets the strip enable them again by its own rules.
    virtual void SetBusy(bool busy) = 0;

    virtual void EmptyMessageBox() = 0;
    virtual void EmptyRecipientBox() = 0;
    // The message box's refresh: placeholder, counter "0/160(1)", other strips in step.
    virtual void ResetMessageBox() = 0;
    // Lets the recipient box rebuild its suggestion list.
    virtual void RefreshRecipientEntries() = 0;
    virtual void FocusRecipientBox() = 0;
    // The next release of Enter in the recipient box is ignored (an error box answered it).
    virtual void IgnoreNextEnter() = 0;

    // Opens the composer in SMS mode with a text (XML-escaped, as handed over) and the
    // recipient text as typed; the opener empties the strip's boxes.
    virtual void OpenSmsComposer(const std::u16string& escapedText, const std::u16string& recipients) = 0;
};

}  // namespace platform::ui
