#pragma once

#include "service/account_context.h"

// The address book's side of the log-in step: ListContactsPhones carries the login in
// its international form, and an answer that yields a list becomes the shared contact
// list (a failed answer leaves none; an answer that cannot be read changes nothing).
class SharedListAddressBook : public AddressBookCheck {
public:
    std::u16string RequestLogin(std::u16string_view identity, TextTable& texts) override;
    AnswerKind AdoptAnswer(std::string_view answer) override;
};

// The one the toolbar and relaystrip-cli pass to EnsureLogin.
AddressBookCheck& SharedAddressBook();
