#pragma once

#include <functional>
#include <string>

class QWidget;

// What a strip asks of the band that owns it: the browser window it sits in and the
// focus notice. The band implements it and outlives its strip. Called on the UI thread
// only; a worker reaches the strip through its view proxy, never the band.
class BandAccess {
public:
    virtual ~BandAccess() = default;

    // The browser's location address; empty on a blank page or without a browser.
    virtual std::u16string CurrentAddress() = 0;
    virtual void Navigate(const std::u16string& address) = 0;
    // Reloads the page and runs then on the UI thread once the browser's ready state is
    // loaded, interactive or complete, or once it is clear the page will not get there (no
    // browser, a reload that failed, a page still loading after a while): then always
    // runs, once, unless the band goes first. Returns at once: nothing waits for the page.
    virtual void RefreshThen(std::function<void()> then) = 0;
    // A box of the strip gained the keyboard focus (the band tells its site).
    virtual void FocusGained() = 0;
    // The widget that shows the page, for dialogs placed against it; may be null.
    virtual QWidget* PageView() = 0;
};
