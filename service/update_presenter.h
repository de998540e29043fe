#pragma once

#include <memory>
#include <string>

#include "platform/ui/ui_dispatcher.h"
#include "platform/ui/view_ref.h"

// What the version check needs of the user interface: the strips locked after a
// mandatory verdict, and the update dialog. The toolbar puts the Qt dialog behind it
// (dialogs/update_presenter.h); tests may put a recorder.
//
// Threads: an implementation is called on the UI thread only. The check runs on a
// worker and reaches it through UpdatePresenterProxy, which queues LockStrips and waits
// for the dialog's answer while the UI thread goes on handling events.

enum class UpdateChoice {
    Install,    // the install button
    Close,      // the cancel button, Escape or the window's close button
    Dismissed,  // no answer: the presenter or the UI thread went away, the task was stopped
};

// What the dialog shows; the texts are already looked up.
struct UpdateDialogContent {
    bool mandatory = false;
    std::u16string title;
    std::u16string label;
    std::u16string installText;
    std::u16string cancelText;
    std::u16string signName;  // the accessible name of the sign beside the label
    std::u16string version;  // the version offered, for the dialog's details line
};

class UpdatePresenter {
public:
    virtual ~UpdatePresenter() = default;
    // Disables every strip of the process and sets the process-wide update lock, so that
    // strips made later start disabled too. Never lifted for the life of the process.
    virtual void LockStrips() = 0;
    // Shows the update dialog modally and answers the button the user chose.
    virtual UpdateChoice AskUpdate(const UpdateDialogContent& content) = 0;
};

class UpdatePresenterProxy final : public UpdatePresenter {
public:
    UpdatePresenterProxy(std::shared_ptr<platform::ui::UiDispatcher> ui,
                         platform::ui::ViewRef<UpdatePresenter> presenter);

    void LockStrips() override;
    UpdateChoice AskUpdate(const UpdateDialogContent& content) override;

private:
    const std::shared_ptr<platform::ui::UiDispatcher> m_ui;
    const platform::ui::ViewRef<UpdatePresenter> m_presenter;
};
