#include "dialogs/update_presenter.h"

#include <utility>

#include "dialogs/update_dialog.h"

QtUpdatePresenter::QtUpdatePresenter(std::function<void()> lockStrips) : m_lockStrips(std::move(lockStrips)) {}

void QtUpdatePresenter::LockStrips() {
    if (m_lockStrips) {
        m_lockStrips();
    }
}

UpdateChoice QtUpdatePresenter::AskUpdate(const UpdateDialogContent& content) {
    // Top-level: the check belongs to the process, not to the window whose strip came first.
    UpdateDialog dialog(content);
    return dialog.Ask();
}
