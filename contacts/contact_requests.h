#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "contacts/contact.h"
#include "platform/tasks/task_runner.h"
#include "service/account_context.h"


// The contacts dialog's changes to the address book on the service: AddContact,
// UpdateContact and DeleteContact with the login in its international form. Each
// request marks the session logged out while it runs and logged in when it succeeds.

// The six fields as typed in the dialog.
struct ContactFields {
    std::u16string nick;
    std::u16string given;
    std::u16string family;
    std::u16string mobile;
    std::u16string home;
    std::u16string work;
};

// What the information line says about fields about to be saved: the empty text when
// they may be sent, otherwise the problems ("Nickname is a required field!", the
// missing number, each rejected number on a line of its own).
std::u16string ContactSaveProblems(const ContactFields& fields, TextTable& texts);

enum class ContactRequestStatus {
    Done,
    NotSent,     // no connection, the request could not be sent, or a status other than 2xx
    Failed,      // the service answered failed="true" (or an AddContact answer without a positive id)
    Unreadable,  // the answer could not be read: the change may or may not have been made
};

struct ContactRequestResult {
    ContactRequestStatus status = ContactRequestStatus::NotSent;
    std::int32_t id = -1;  // the new contact's id (AddContact)
};

// The answer check of the three requests: Done, Failed for failed="true" (and, with
// wantId, when the root's first "contact" child has no positive "id"; the id is returned
// in *id), Unreadable for a non-empty answer that is not a whole XML document.
ContactRequestStatus ContactRequestAnswer(std::string_view answer, bool wantId, std::int32_t* id = nullptr);

// The record the shared list gets after a successful add or update: im is the mobile
// number, "@" and the default domain (empty without a mobile number), with the two
// fixed numbers as entries.
Contact ContactFromFields(std::int32_t id, const ContactFields& fields, std::u16string_view defaultDomain);

ContactRequestResult AddContactRequest(const AccountContext& account, const ContactFields& fields);
// The contact's other phone entries (neither home nor work fixed) are sent again.
ContactRequestResult UpdateContactRequest(const AccountContext& account, const Contact& shown, const ContactFields& fields);
ContactRequestResult DeleteContactRequest(const AccountContext& account, std::int32_t id);

// Asynchronous forms for the contacts dialog's Save and Delete. Call on the UI thread:
// the request runs on a worker of runner and done gets its result there (wrap it with
// OnUiThread, service/flow_outcome.h, to have it on the UI thread, where the dialog then
// changes the shared list with ChangeSharedContactList). The account's session and
// table must outlive the runner's workers (the process-wide one does). False when the runner refused the task
// (the module is closing): nothing was sent and done is not called.
using ContactRequestDone = std::function<void(ContactRequestResult result)>;
bool AddContactRequestAsync(AccountContext account, ContactFields fields, ContactRequestDone done,
                            platform::tasks::TaskRunner& runner = platform::tasks::ModuleTaskRunner());
bool UpdateContactRequestAsync(AccountContext account, Contact shown, ContactFields fields, ContactRequestDone done,
                               platform::tasks::TaskRunner& runner = platform::tasks::ModuleTaskRunner());
bool DeleteContactRequestAsync(AccountContext account, std::int32_t id, ContactRequestDone done,
                               platform::tasks::TaskRunner& runner = platform::tasks::ModuleTaskRunner());
