#include "contacts/contact_list.h"

#include <algorithm>
#include <memory>
#include <cstdint>
#include <string_view>

#include "platform/codepage/codepage.h"
#include "platform/tasks/shared_snapshot.h"

namespace {

constexpr std::size_t kMaxDisplayUnits = 1024;

std::u16string SortKey(std::string_view utf8) {
    std::u16string text = platform::codepage::Utf8ToUtf16(utf8);
    if (text.size() > kMaxDisplayUnits) {
        text.resize(kMaxDisplayUnits);
    }
    return UpperCaseForSort(text);
}

platform::tasks::SharedSnapshot<ContactList>& SharedSlot() {
    static platform::tasks::SharedSnapshot<ContactList> slot;
    return slot;
}

}  // namespace

std::u16string UpperCaseForSort(std::u16string_view text) {
    std::u16string out(text);
    for (char16_t& c : out) {
        if (c >= u'a' && c <= u'z') {
            c = static_cast<char16_t>(c - 0x20);
        } else if (c >= 0xE0 && c <= 0xFE && c != 0xF7) {
            c = static_cast<char16_t>(c - 0x20);
        } else if (c == 0xFF) {
            c = 0x178;
        } else if ((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177)) {
            c = static_cast<char16_t>(c & ~1u);  // pairs: upper case even, lower case odd
        } else if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) {
            if ((c & 1u) == 0) {
                c = static_cast<char16_t>(c - 1);  // pairs: upper case odd, lower case even
            }
        }
    }
    return out;
}

std::u16string Contact::DisplayLabel() const {
    std::string label = nick;
    label += " (";
    label += im.substr(0, im.find('@'));
    label += ")";
    std::u16string text = platform::codepage::Utf8ToUtf16(label);
    if (text.size() > kMaxDisplayUnits) {
        text.resize(kMaxDisplayUnits);
    }
    return text;
}

ContactList::Storage::iterator ContactList::LowerBound(std::int32_t id) {
    return std::lower_bound(
        m_contacts.begin(), m_contacts.end(), id,
        [](const std::unique_ptr<Contact>& contact, std::int32_t wanted) { return contact->id < wanted; });
}

ContactList::Storage::const_iterator ContactList::LowerBound(std::int32_t id) const {
    return std::lower_bound(
        m_contacts.begin(), m_contacts.end(), id,
        [](const std::unique_ptr<Contact>& contact, std::int32_t wanted) { return contact->id < wanted; });
}

bool ContactList::Insert(Contact contact) { return Insert(std::make_unique<Contact>(std::move(contact))); }

bool ContactList::Insert(std::unique_ptr<Contact> contact) {
    if (!contact) {
        return true;
    }
    // Answers list their contacts by ascending id, so appending is the usual case.
    if (m_contacts.empty() || m_contacts.back()->id < contact->id) {
        m_contacts.push_back(std::move(contact));
        return true;
    }
    auto it = LowerBound(contact->id);
    if (it != m_contacts.end() && (*it)->id == contact->id) {
        *it = std::move(contact);
    } else {
        m_contacts.insert(it, std::move(contact));
    }
    return true;
}

bool ContactList::Remove(std::int32_t id) {
    auto it = LowerBound(id);
    if (it == m_contacts.end() || (*it)->id != id) {
        return false;
    }
    m_contacts.erase(it);
    return true;
}

const Contact* ContactList::FindByNick(std::u16string_view text) const {
    for (const std::unique_ptr<Contact>& contact : m_contacts) {
        if (platform::codepage::Utf8ToUtf16(contact->nick) == text) {
            return contact.get();
        }
    }
    return nullptr;
}

const Contact* ContactList::FindByNick(std::string_view ansiText) const {
    return FindByNick(platform::codepage::AnsiToUtf16(ansiText));
}

const Contact* ContactList::Find(std::int32_t id) const {
    auto it = LowerBound(id);
    return (it == m_contacts.end() || (*it)->id != id) ? nullptr : it->get();
}

namespace {

// Appends the sort key of a UTF-8 text (UTF-16, at most 1024 units, upper-cased) to the
// arena. Plain ASCII, the usual case, is widened and upper-cased in one step.
void AppendSortKey(std::u16string& arena, std::string_view utf8) {
    bool ascii = true;
    for (char c : utf8) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            ascii = false;
            break;
        }
    }
    if (!ascii) {
        arena += SortKey(utf8);
        return;
    }
    std::size_t length = std::min(utf8.size(), kMaxDisplayUnits);
    for (std::size_t i = 0; i < length; ++i) {
        char c = utf8[i];
        arena += static_cast<char16_t>((c >= 'a' && c <= 'z') ? c - 0x20 : c);
    }
}

// Four code units of a key from position `from`, packed so that comparing the numbers
// compares those parts of the keys (a shorter key pads with 0, which sorts first as a
// shorter text does; a real U+0000 ties and the full comparison decides).
std::uint64_t Prefix(std::u16string_view key, std::size_t from) {
    std::uint64_t prefix = 0;
    for (std::size_t i = from; i < from + 4; ++i) {
        prefix = (prefix << 16) | (i < key.size() ? key[i] : 0u);
    }
    return prefix;
}

}  // namespace

// The order is that of picking the smallest remaining contact again and again, where
// ties on both keys go to the lower id; as ids are unique that is a total order, so one
// sort over precomputed keys gives the same sequence.
std::vector<const Contact*> ContactList::SortedView() const {
    struct Keyed {
        std::uint64_t nickPrefix;   // code units 0-3 of the nick key
        std::uint64_t nickPrefix2;  // code units 4-7
        std::uint32_t nickBegin, nickLength;
        std::uint32_t namesBegin, namesLength;
        const Contact* contact;
    };
    std::u16string arena;
    std::vector<Keyed> keyed;
    keyed.reserve(m_contacts.size());
    std::string names;
    for (const std::unique_ptr<Contact>& owned : m_contacts) {
        const Contact& contact = *owned;
        Keyed entry{};
        entry.contact = &contact;
        entry.nickBegin = static_cast<std::uint32_t>(arena.size());
        AppendSortKey(arena, contact.nick);
        entry.nickLength = static_cast<std::uint32_t>(arena.size() - entry.nickBegin);
        names.assign(contact.given);
        names += contact.family;
        entry.namesBegin = static_cast<std::uint32_t>(arena.size());
        AppendSortKey(arena, names);
        entry.namesLength = static_cast<std::uint32_t>(arena.size() - entry.namesBegin);
        keyed.push_back(entry);
    }
    const std::u16string_view keys(arena);
    for (Keyed& entry : keyed) {
        std::u16string_view nick = keys.substr(entry.nickBegin, entry.nickLength);
        entry.nickPrefix = Prefix(nick, 0);
        entry.nickPrefix2 = Prefix(nick, 4);
    }
    std::sort(keyed.begin(), keyed.end(), [keys](const Keyed& a, const Keyed& b) {
        if (a.nickPrefix != b.nickPrefix) {
            return a.nickPrefix < b.nickPrefix;
        }
        if (a.nickPrefix2 != b.nickPrefix2) {
            return a.nickPrefix2 < b.nickPrefix2;
        }
        if (int byNick = keys.substr(a.nickBegin, a.nickLength).compare(keys.substr(b.nickBegin, b.nickLength));
            byNick != 0) {
            return byNick < 0;
        }
        if (int byNames = keys.substr(a.namesBegin, a.namesLength).compare(keys.substr(b.namesBegin, b.namesLength));
            byNames != 0) {
            return byNames < 0;
        }
        return a.contact->id < b.contact->id;
    });
    std::vector<const Contact*> view;
    view.reserve(keyed.size());
    for (const Keyed& entry : keyed) {
        view.push_back(entry.contact);
    }
    return view;
}

std::shared_ptr<const ContactList> SharedContactList() { return SharedSlot().Load(); }

void ReplaceSharedContactList(std::shared_ptr<const ContactList> list) { SharedSlot().Replace(std::move(list)); }

void ChangeSharedContactList(const std::function<void(ContactList& list)>& change) {
    SharedSlot().Update([&change](const ContactList* current) {
        auto next = current != nullptr ? std::make_shared<ContactList>(*current) : std::make_shared<ContactList>();
        change(*next);
        return std::shared_ptr<const ContactList>(std::move(next));
    });
}

ContactList::ContactList(const ContactList& other) {
    m_contacts.reserve(other.m_contacts.size());
    for (const std::unique_ptr<Contact>& contact : other.m_contacts) {
        m_contacts.push_back(std::make_unique<Contact>(*contact));
    }
}

ContactList& ContactList::operator=(const ContactList& other) {
    if (this != &other) {
        ContactList copy(other);
        *this = std::move(copy);
    }
    return *this;
}
