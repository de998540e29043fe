#pragma once

#include <string>
#include <string_view>

#include "config/text_table.h"
#include "service/protocol.h"

class LoginSession;
class UserSettings;

// The account a flow works with: the process-wide session, settings and text table in
// the toolbar, instances of their own in tests. Flows read texts through it, never
// through TextTable::Instance().
struct AccountContext {
    LoginSession& session;
    UserSettings& settings;
    TextTable& texts = TextTable::Instance();

    static AccountContext Process();  // LoginSession::Instance(), UserSettings::Instance()
};

// What the log-in step needs of the address book, which lives in the layer above
// (contacts/ supplies SharedAddressBook()).
class AddressBookCheck {
public:
    virtual ~AddressBookCheck() = default;
    // The login identity as the ListContactsPhones request carries it.
    virtual std::u16string RequestLogin(std::u16string_view identity, TextTable& texts) = 0;
    // Reads a 2xx ListContactsPhones answer and makes its list the shared contact list
    // (an answer marked failed leaves no list; one that cannot be read leaves the shared
    // list as it was). There is a list for Accepted and Empty.
    virtual AnswerKind AdoptAnswer(std::string_view answer) = 0;
};
