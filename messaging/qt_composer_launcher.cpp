#include "messaging/qt_composer_launcher.h"

QtComposerLauncher::QtComposerLauncher(ComposerServices services) : m_services(std::move(services)) {}

void QtComposerLauncher::OpenComposer(const ComposerOpening& opening, QWidget* parent) {
    auto* dialog = new CSendMessageDialog(m_services, opening, parent);
    m_opened = dialog;
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}
