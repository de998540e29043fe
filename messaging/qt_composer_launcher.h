#pragma once

#include <QPointer>

#include "messaging/qt_send_message_dialog.h"
#include "platform/ui/qt_composer_launcher.h"

// The composer as the strip, the page message, the contacts and the history dialogs
// open it: one CSendMessageDialog per browser window, window-modal over parent. A
// request for a window whose composer is open raises that composer and offers it the
// new content (CSendMessageDialog::OfferContent), so a page that hands content over
// again and again never piles windows up. UI thread only.
class QtComposerLauncher final : public ComposerLauncher {
public:
    explicit QtComposerLauncher(ComposerServices services);

    void OpenComposer(const ComposerOpening& opening, QWidget* parent) override;

    // The composer opened last, while it is open (null afterwards).
    CSendMessageDialog* OpenedComposer() const { return m_opened.data(); }

    // The open composer of parent's browser window, or null.
    CSendMessageDialog* ComposerOver(QWidget* parent) const;

private:
    ComposerServices m_services;
    QPointer<CSendMessageDialog> m_opened;
};
