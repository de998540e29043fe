#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One telephone entry of a contact. The type is one of "home:mobile", "home:fixed",
// "work:mobile", "work:fixed", "work:fax" as the service sent it (compared exactly).
class ContactPhone {
public:
    std::int32_t id = -1;
    std::string type;
    std::string number;  // UTF-8
};

// One address-book entry. Text fields hold UTF-8 exactly as Base64 decoding gave them;
// they become UTF-16 only for display and comparison.
class Contact {
public:
    Contact() = default;
    Contact(const Contact&) = default;
    Contact(Contact&&) = default;
    Contact& operator=(const Contact&) = default;
    Contact& operator=(Contact&&) = default;
    virtual ~Contact() = default;

    // nick, " (", the part of im before its first "@" (all of im without one), ")";
    // at most 1024 UTF-16 units.
    std::u16string DisplayLabel() const;

    std::int32_t id = -1;
    std::int32_t sync = 0;
    std::string nick;
    std::string im;  // user part "@" domain; the user part is the mobile number
    std::int32_t presenceStatus = 0;
    std::string family;
    std::string given;
    std::vector<ContactPhone> phones;  // in answer order
};
