/*
 * Forwards the two presenter calls from the worker to the UI thread through the dispatcher.
 * LockStrips is posted without waiting, and AskUpdate waits for the presenter's answer.
 */
#include "service/update_presenter.h"

#include <utility>

#include "platform/ui/ui_call.h"

UpdatePresenterProxy::UpdatePresenterProxy(std::shared_ptr<platform::ui::UiDispatcher> ui,
                                           platform::ui::ViewRef<UpdatePresenter> presenter)
    : m_ui(std::move(ui)), m_presenter(std::move(presenter)) {}

void UpdatePresenterProxy::LockStrips() {
    if (!m_ui) {
        return;
    }
    platform::ui::PostToView(*m_ui, m_presenter, [](UpdatePresenter& presenter) { presenter.LockStrips(); });
}

UpdateChoice UpdatePresenterProxy::AskUpdate(const UpdateDialogContent& content) {
    if (!m_ui) {
        return UpdateChoice::Dismissed;
    }
    // Dismissed is passed as the fallback answer, and the content is captured by copy rather than
    // by reference.
    return platform::ui::AskView(*m_ui, m_presenter, UpdateChoice::Dismissed,
                                 [content](UpdatePresenter& presenter) { return presenter.AskUpdate(content); });
}
