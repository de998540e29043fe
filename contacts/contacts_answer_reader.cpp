/*
 * Turns the text of a contacts answer into a ContactList. ReadServiceAnswer parses and classifies
 * the text, then each "contact" child of the root's "contacts" child is read in turn. ReadContact
 * reads a contact's children in one pass and calls ReadPhone for every "tel" child. Names are
 * matched with NameIs, which ignores upper case in the element name. Numbers go through DecimalOf
 * and text fields through Base64Decode. The views all point into the parsed document, so that
 * document must stay alive until the loop has ended.
 */
#include "contacts/contacts_answer_reader.h"

#include <cstdint>
#include <limits>
#include <optional>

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
        // value is 64-bit, so checking after every digit keeps it from overflowing. For example,
        // "2147483648" passes the maximum at its tenth digit and returns the maximum, while
        // "-2147483648" and "-2147483649" both return the minimum.
        if (value > std::numeric_limits<std::int32_t>::max()) {
            return negative ? std::numeric_limits<std::int32_t>::min() : std::numeric_limits<std::int32_t>::max();
        }
    }
    // value is at most 2147483647 here, so its negation fits. "12abc" gives 12 and a lone "+"
    // gives 0.
    return static_cast<std::int32_t>(negative ? -value : value);
}

std::optional<std::string_view> FirstText(XmlElementView parent, std::string_view name) {
    return parent.Child(name).TextView(0);
}

// When FirstText gives an empty optional, the result is the empty string and Base64Decode is not
// called.
std::string Base64Field(XmlElementView parent, std::string_view name) {
    auto text = FirstText(parent, name);
    return text ? Base64Decode(*text) : std::string();
}

// Declared ahead because ReadPhone uses it before its definition below.
bool NameIs(std::string_view name, std::string_view wanted);

// Each value from the first child of its name, in one pass over the entry's children.
ContactPhone ReadPhone(XmlElementView tel) {
    ContactPhone phone;
    // The flags let the first child of each name win. A later duplicate is skipped even when the
    // first one had no text, so that field keeps its default.
    bool haveId = false, haveType = false, haveNumber = false;
    const int count = tel.ChildCount();
    for (int i = 0; i < count; ++i) {
        XmlElementView child = tel.ChildAt(i);
        std::string_view name = child.NameView();
        if (!haveId && NameIs(name, "id")) {
            haveId = true;
            if (auto text = child.TextView(0)) {
                phone.id = DecimalOf(*text);
            }
        } else if (!haveType && NameIs(name, "type")) {
            haveType = true;
            if (auto text = child.TextView(0)) {
                phone.type = std::string(*text);
            }
        } else if (!haveNumber && NameIs(name, "number")) {
            haveNumber = true;
            if (auto text = child.TextView(0)) {
                phone.number = Base64Decode(*text);
            }
        }
    }
    return phone;
}

// Only A to Z in name are lowered, and wanted is compared as given. "TEL" matches "tel", but a
// wanted "Tel" could never match, so callers pass lower-case names.
bool NameIs(std::string_view name, std::string_view wanted) {
    if (name.size() != wanted.size()) {
        return false;
    }
    for (std::size_t i = 0; i < name.size(); ++i) {
        char c = name[i];
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
        if (c != wanted[i]) {
            return false;
        }
    }
    return true;
}

// One pass over the contact's children: each field comes from the first child of its
// name, every "tel" child gives a phone entry in document order. Null for a contact
// whose "sync" has no text (it is read but not kept).
std::unique_ptr<Contact> ReadContact(XmlElementView element) {
    auto owned = std::make_unique<Contact>();
    Contact& contact = *owned;
    bool haveId = false, haveSync = false, haveNick = false, haveIm = false, havePresence = false, haveNames = false;
    // Kept apart from haveSync: a "sync" child without text marks sync as seen but leaves this
    // false.
    bool syncHasText = false;
    const int count = element.ChildCount();
    for (int i = 0; i < count; ++i) {
        XmlElementView child = element.ChildAt(i);
        std::string_view name = child.NameView();
        if (!haveId && NameIs(name, "id")) {
            haveId = true;
            if (auto text = child.TextView(0)) {
                contact.id = DecimalOf(*text);
            }
        } else if (!haveSync && NameIs(name, "sync")) {
            haveSync = true;
            if (auto text = child.TextView(0)) {
                syncHasText = true;
                contact.sync = DecimalOf(*text);
            }
        } else if (!haveNick && NameIs(name, "nick")) {
            haveNick = true;
            if (auto text = child.TextView(0)) {
                contact.nick = Base64Decode(*text);
            }
        } else if (!haveIm && NameIs(name, "im")) {
            haveIm = true;
            if (auto text = child.TextView(0)) {
                contact.im = Base64Decode(*text);
            }
        } else if (!havePresence && NameIs(name, "presence")) {
            havePresence = true;
            if (auto status = child.AttributeView("status")) {
                contact.presenceStatus = DecimalOf(*status);
            }
        } else if (!haveNames && NameIs(name, "n")) {
            haveNames = true;
            contact.given = Base64Field(child, "given");
            contact.family = Base64Field(child, "family");
        } else if (NameIs(name, "tel")) {
            if (contact.phones.empty()) {
                contact.phones.reserve(4);  // answers usually carry up to four entries
            }
            contact.phones.push_back(ReadPhone(child));
        }
    }
    // Checked after the whole pass. A contact with no "sync" child, or one without text, gives
    // null, and owned frees the record.
    if (!syncHasText) {
        return nullptr;
    }
    return owned;
}

}  // namespace

std::unique_ptr<ContactList> ContactsAnswerReader(std::string_view answer, AnswerKind* kind) {
    const ServiceAnswerDocument read = ReadServiceAnswer(answer);  // owns the tree the views below walk
    // kind is set before any early return, so the caller still learns Refused or Unreadable when
    // null comes back.
    if (kind != nullptr) {
        *kind = read.kind;
    }
    // Every other kind, Empty included, builds a list.
    if (read.kind == AnswerKind::Refused || read.kind == AnswerKind::Unreadable) {
        return nullptr;
    }
    const XmlElementView root = read.root.View();
    auto list = std::make_unique<ContactList>();
    const XmlElementView contacts = root.Child("contacts");
    int position = 0;
    // position carries each search on from the previous match, so successive calls return the
    // contacts in order. The loop stops at the first false view.
    for (XmlElementView element = contacts.Child("contact", &position); element;
         element = contacts.Child("contact", &position)) {
        if (std::unique_ptr<Contact> contact = ReadContact(element)) {
            // Insert replaces a contact already under the same id, so when two contacts share an
            // id the later one in the answer remains.
            list->Insert(std::move(contact));
        }
    }
    return list;
}
