#pragma once

#include <memory>
#include <string_view>

#include "contacts/contact_list.h"
#include "service/protocol.h"

// Builds a contact list from the text of a ListContactsPhones answer. Null when the
// answer is marked failed (root attribute failed="true") or cannot be read at all; an
// empty answer or one without contacts gives an empty list. Contacts whose "sync" has
// no text are dropped. When kind is given it tells which answer it was.
std::unique_ptr<ContactList> ContactsAnswerReader(std::string_view answer, AnswerKind* kind = nullptr);
