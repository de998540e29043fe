#include "dialogs/update_presenter.h"

#include <QPointer>
#include <utility>

#include "dialogs/update_dialog.h"

QtUpdatePresenter::QtUpdatePresenter(std::function<void()> lockStrips, std::function<QWidget*()> ownerWindow)
    : m_lockStrips(std::move(lockStrips)), m_ownerWindow(std::move(ownerWindow)) {}

void QtUpdatePresenter::LockStrips() {
    if (m_lockStrips) {
        m_lockStrips();
    }
}

UpdateChoice QtUpdatePresenter::AskUpdate(const UpdateDialogContent& content) {
    // The mandatory question is top-level: the check belongs to the process and every
    // strip is locked. The optional one belongs to the window it was asked in, which the
    // user may close meanwhile (and the dialog with it).
    QWidget* owner = !content.mandatory && m_ownerWindow ? m_ownerWindow() : nullptr;
    QPointer<UpdateDialog> dialog = new UpdateDialog(content, owner);
    const UpdateChoice choice = dialog->Ask();
    delete dialog.data();
    return choice;
}
