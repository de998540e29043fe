#pragma once

#include <memory>
#include <string_view>

#include "contacts/contact_list.h"

// Builds a contact list from the text of a ListContactsPhones answer. Null when the
// answer is marked failed (root attribute failed="true"); an answer without contacts
// gives an empty list. Contacts whose "sync" has no text are dropped.
std::unique_ptr<ContactList> ContactsAnswerReader(std::string_view answer);
