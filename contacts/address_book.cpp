#include "contacts/address_book.h"

#include "contacts/contacts_answer_reader.h"
#include "contacts/number_rules.h"

std::u16string SharedListAddressBook::RequestLogin(std::u16string_view identity) {
    return InternationalLoginForm(identity);
}

bool SharedListAddressBook::AdoptAnswer(std::string_view answer) {
    std::shared_ptr<ContactList> list = ContactsAnswerReader(answer);
    bool haveList = list != nullptr;
    ReplaceSharedContactList(std::move(list));
    return haveList;
}

AddressBookCheck& SharedAddressBook() {
    static SharedListAddressBook addressBook;
    return addressBook;
}
