#pragma once

#include <functional>
#include <memory>

#include "contacts/contact_list.h"
#include "platform/tasks/task_runner.h"
#include "service/account_context.h"

// The recipient box's background refresh that the contacts dialog starts after each
// change it made on the service: ListContactsPhones with the login in its international
// form. The worker only fetches and reads; the list it read is handed to the UI thread,
// which publishes it as the shared contact list and lets the strips rebuild their
// suggestions.

enum class AddressBookRefreshStatus {
    Read,          // the answer gave a list (possibly empty)
    NotSent,       // no connection, or the request could not be sent
    StatusFailed,  // an HTTP status other than 2xx
    Refused,       // the answer was marked failed: the login is no longer valid
    Unreadable,    // the answer could not be read
};

struct AddressBookRefreshResult {
    AddressBookRefreshStatus status = AddressBookRefreshStatus::NotSent;
    std::shared_ptr<const ContactList> list;  // with Read
};

// The exchange itself, on the calling thread. The session stays logged in while it
// runs (the dialog may start its next change meanwhile, and must not be sent to the
// login dialog by a refresh in flight); a refused answer logs out, a list logs in.
AddressBookRefreshResult FetchAddressBookForRefresh(const AccountContext& account);

// Runs FetchAddressBookForRefresh on a worker of runner; done gets its result there
// (wrap it with OnUiThread). The account must outlive the runner's workers. False when
// the runner refused the task: done is not called.
bool FetchAddressBookForRefreshAsync(AccountContext account, std::function<void(AddressBookRefreshResult)> done,
                                     platform::tasks::TaskRunner& runner = platform::tasks::ModuleTaskRunner());
