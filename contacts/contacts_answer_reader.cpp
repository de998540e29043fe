#include "contacts/contacts_answer_reader.h"

#include <charconv>
#include <cstdint>
#include <limits>

#include "service/protocol.h"
#include "service/xml_reader.h"

namespace {

// Leading blanks, an optional sign and the digits that follow; 0 without digits, the
// nearest 32-bit value when out of range (the C library's reading of a number).
std::int32_t DecimalOf(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n')) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    std::int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > std::numeric_limits<std::int32_t>::max()) {
            return negative ? std::numeric_limits<std::int32_t>::min() : std::numeric_limits<std::int32_t>::max();
        }
    }
    return static_cast<std::int32_t>(negative ? -value : value);
}

std::optional<std::string_view> FirstText(const XmlElement& parent, std::string_view name) {
    return parent.Child(name).TextView(0);
}

std::string Base64Field(const XmlElement& parent, std::string_view name) {
    auto text = FirstText(parent, name);
    return text ? Base64Decode(*text) : std::string();
}

ContactPhone ReadPhone(const XmlElement& tel) {
    ContactPhone phone;
    if (auto id = FirstText(tel, "id")) {
        phone.id = DecimalOf(*id);
    }
    if (auto type = FirstText(tel, "type")) {
        phone.type = std::string(*type);
    }
    phone.number = Base64Field(tel, "number");
    return phone;
}

}  // namespace

std::unique_ptr<ContactList> ContactsAnswerReader(std::string_view answer) {
    XmlElement root = XmlParse(answer);
    if (root.AttributeView("failed") == std::optional<std::string_view>("true")) {
        return nullptr;
    }
    auto list = std::make_unique<ContactList>();
    XmlElement contacts = root.Child("contacts");
    int position = 0;
    for (XmlElement element = contacts.Child("contact", &position); element;
         element = contacts.Child("contact", &position)) {
        Contact contact;
        if (auto id = FirstText(element, "id")) {
            contact.id = DecimalOf(*id);
        }
        auto sync = FirstText(element, "sync");
        if (sync) {
            contact.sync = DecimalOf(*sync);
        }
        contact.nick = Base64Field(element, "nick");
        contact.im = Base64Field(element, "im");
        if (auto status = element.Child("presence").AttributeView("status")) {
            contact.presenceStatus = DecimalOf(*status);
        }
        XmlElement names = element.Child("n");
        contact.given = Base64Field(names, "given");
        contact.family = Base64Field(names, "family");
        int telPosition = 0;
        for (XmlElement tel = element.Child("tel", &telPosition); tel; tel = element.Child("tel", &telPosition)) {
            contact.phones.push_back(ReadPhone(tel));
        }
        if (sync) {
            list->Insert(std::move(contact));
        }
    }
    return list;
}
