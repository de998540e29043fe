/*
 * Connects the address book to the log-in step: the login goes out in international form, and
 * every answer except an unreadable one replaces the shared contact list.
 */
#include "contacts/address_book.h"

#include "contacts/contacts_answer_reader.h"
#include "contacts/number_rules.h"

std::u16string SharedListAddressBook::RequestLogin(std::u16string_view identity, TextTable& texts) {
    return InternationalLoginForm(identity, texts);
}

AnswerKind SharedListAddressBook::AdoptAnswer(std::string_view answer) {
    AnswerKind kind = AnswerKind::Empty;
    std::shared_ptr<ContactList> list = ContactsAnswerReader(answer, &kind);
    if (kind != AnswerKind::Unreadable) {
        ReplaceSharedContactList(std::move(list));
    }
    return kind;
}

AddressBookCheck& SharedAddressBook() {
    static SharedListAddressBook addressBook;
    return addressBook;
}
