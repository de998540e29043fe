#pragma once

#include <functional>

#include "service/update_presenter.h"

class QWidget;

// The toolbar's presenter of an update offer: the Qt update dialog, and the lock of the
// strips that the toolbar supplies (it knows its strips; this folder does not). Holds no
// widget between calls, so it may be made on any thread; it is called on the UI thread
// only (workers go through UpdatePresenterProxy).
class QtUpdatePresenter final : public UpdatePresenter {
public:
    // lockStrips runs on the UI thread: it disables every open strip and sets the
    // process-wide update lock. ownerWindow, on the UI thread too, answers the window an
    // optional update is offered in (or null): the question holds up that window only.
    explicit QtUpdatePresenter(std::function<void()> lockStrips, std::function<QWidget*()> ownerWindow = {});

    void LockStrips() override;
    UpdateChoice AskUpdate(const UpdateDialogContent& content) override;

private:
    std::function<void()> m_lockStrips;
    std::function<QWidget*()> m_ownerWindow;
};
