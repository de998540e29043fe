#pragma once

#include "platform/ui/composer_opening.h"

class QWidget;

// How a window hands content to the message composer. The composer's window implements
// it (messaging/qt_composer_launcher.h); the dialogs that hand over (contacts, history)
// sit below the composer's folder and take it as a reference, so tests can see what was
// handed. The composer stands over a Qt window, hence a qt_ header: the core only ever
// needs ComposerOpening.
//
// UI thread only.
class ComposerLauncher {
public:
    virtual ~ComposerLauncher() = default;
    // Opens (or brings up) the composer over parent with what is handed over.
    virtual void OpenComposer(const ComposerOpening& opening, QWidget* parent) = 0;
};
