#pragma once

#include "service/login_step.h"

// The address book's side of the log-in step: ListContactsPhones carries the login in
// its international form, and an answer that yields a list becomes the shared contact
// list (a failed answer leaves none).
class SharedListAddressBook : public AddressBookCheck {
public:
    std::u16string RequestLogin(std::u16string_view identity) override;
    bool AdoptAnswer(std::string_view answer) override;
};

// The one the toolbar and relaystrip-cli pass to EnsureLogin.
AddressBookCheck& SharedAddressBook();
