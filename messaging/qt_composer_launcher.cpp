#include "messaging/qt_composer_launcher.h"

QtComposerLauncher::QtComposerLauncher(ComposerServices services) : m_services(std::move(services)) {}

CSendMessageDialog* QtComposerLauncher::ComposerOver(QWidget* parent) const {
    if (parent == nullptr) {
        return m_opened && !m_opened->isHidden() && m_opened->parentWidget() == nullptr ? m_opened.data() : nullptr;
    }
    // The browser window: a dialog over it (contacts, history) is a window of its own.
    QWidget* browserWindow = parent->window();
    while (browserWindow->parentWidget() != nullptr) browserWindow = browserWindow->parentWidget()->window();
    // A composer that has been closed is hidden until its deletion comes round.
    for (CSendMessageDialog* dialog : browserWindow->findChildren<CSendMessageDialog*>()) {
        if (!dialog->isHidden()) return dialog;
    }
    return nullptr;
}

void QtComposerLauncher::OpenComposer(const ComposerOpening& opening, QWidget* parent) {
    if (CSendMessageDialog* open = ComposerOver(parent)) {
        const QPointer<CSendMessageDialog> dialog(open);
        dialog->raise();
        dialog->activateWindow();
        dialog->OfferContent(opening);
        return;
    }
    auto* dialog = new CSendMessageDialog(m_services, opening, parent);
    m_opened = dialog;
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}
