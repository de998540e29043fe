#pragma once

#include <string>
#include <vector>

class ContactList;

// The entries the video prompt's recipient list offers, built from the address book by
// the recipient box's rules: for each contact in display order its label (nick and the
// user part of im) when it has an im, then "nick (number)" for each fixed home or work
// number. An entry is left out when one already offered begins with it, ignoring case.
std::vector<std::u16string> VideoRecipientEntries(const ContactList& contacts);
