#pragma once

#include <functional>
#include <memory>
#include <string>

#include "contacts/recipient_entries.h"
#include "platform/tasks/task_runner.h"
#include "platform/ui/message_box.h"
#include "platform/ui/prompts.h"
#include "platform/ui/ui_dispatcher.h"
#include "platform/ui/view_ref.h"
#include "service/account_context.h"

// The recipient box's own address-book fetch: it asks for the login as the log-in option
// requires, sends ListContactsPhones with the credentials in the 8-bit code page, makes
// the answer the shared contact list and builds the box's entries from it.

// What the fetch changes on the strip. UI thread only; a worker holds a
// RecipientFetchViewProxy.
class RecipientFetchView {
public:
    virtual ~RecipientFetchView() = default;
    // Puts a text into the recipient box (the wait text while the fetch runs).
    virtual void ShowFetchText(const std::u16string& text) = 0;
    // The login dialog answered the box: the Enter that closed it must not send.
    virtual void IgnoreNextEnter() = 0;
};

// Queues each call to the UI thread; inert once the view is gone.
class RecipientFetchViewProxy final : public RecipientFetchView {
public:
    RecipientFetchViewProxy(std::shared_ptr<platform::ui::UiDispatcher> ui,
                            platform::ui::ViewRef<RecipientFetchView> view);
    void ShowFetchText(const std::u16string& text) override;
    void IgnoreNextEnter() override;

private:
    const std::shared_ptr<platform::ui::UiDispatcher> m_ui;
    const platform::ui::ViewRef<RecipientFetchView> m_view;
};

// The fetch itself (blocking: worker thread). 1 a list was obtained (it is the shared
// contact list now), 0 the request could not be sent (no connection included, unless a
// list from an earlier fetch remains), -1 the login was cancelled or the service
// answered with a status other than success. Failures are reported here, once.
int RecipientBoxContactsFetch(RecipientFetchView& box, platform::ui::MessageBoxes& boxes,
                              platform::ui::Prompts& prompts, AccountContext account);

struct RecipientFetchResult {
    int result = 0;
    // The entries of the shared list when result is 1 (built on the worker).
    std::shared_ptr<const RecipientEntries> entries;
};

// Runs the fetch on a worker of runner with the views as proxies (made on the UI thread)
// and calls done with its result (wrap it with OnUiThread to have it on the UI thread).
// False when the runner refused the task: nothing ran and done is not called.
bool RecipientBoxContactsFetchAsync(std::shared_ptr<RecipientFetchView> box,
                                    std::shared_ptr<platform::ui::MessageBoxes> boxes,
                                    std::shared_ptr<platform::ui::Prompts> prompts, AccountContext account,
                                    std::function<void(RecipientFetchResult)> done,
                                    platform::tasks::TaskRunner& runner = platform::tasks::ModuleTaskRunner());

// The entries of the shared contact list as it is now (none without a list).
std::shared_ptr<const RecipientEntries> SharedRecipientEntries();
