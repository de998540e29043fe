#pragma once

#include <QPointer>

#include "messaging/composer_launch.h"
#include "messaging/qt_send_message_dialog.h"

// The composer as the strip, the page message, the contacts and the history dialogs
// open it: a new CSendMessageDialog, window-modal over parent, with what was handed
// over. UI thread only.
class QtComposerLauncher final : public ComposerLauncher {
public:
    explicit QtComposerLauncher(ComposerServices services);

    void OpenComposer(const ComposerOpening& opening, QWidget* parent) override;

    // The composer opened last, while it is open (null afterwards).
    CSendMessageDialog* OpenedComposer() const { return m_opened.data(); }

private:
    ComposerServices m_services;
    QPointer<CSendMessageDialog> m_opened;
};
