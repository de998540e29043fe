#include "contacts/contact_list.h"

#include <algorithm>
#include <atomic>
#include <numeric>

#include "platform/codepage/codepage.h"

namespace {

constexpr std::size_t kMaxDisplayUnits = 1024;

std::u16string SortKey(std::string_view utf8) {
    std::u16string text = platform::codepage::Utf8ToUtf16(utf8);
    if (text.size() > kMaxDisplayUnits) {
        text.resize(kMaxDisplayUnits);
    }
    return UpperCaseForSort(text);
}

std::atomic<std::shared_ptr<ContactList>>& SharedSlot() {
    static std::atomic<std::shared_ptr<ContactList>> slot;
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

bool ContactList::Insert(Contact contact) {
    std::int32_t id = contact.id;
    m_contacts.insert_or_assign(id, std::move(contact));
    return true;
}

bool ContactList::Remove(std::int32_t id) { return m_contacts.erase(id) > 0; }

const Contact* ContactList::FindByNick(std::u16string_view text) const {
    for (const auto& [id, contact] : m_contacts) {
        if (platform::codepage::Utf8ToUtf16(contact.nick) == text) {
            return &contact;
        }
    }
    return nullptr;
}

const Contact* ContactList::FindByNick(std::string_view ansiText) const {
    return FindByNick(platform::codepage::AnsiToUtf16(ansiText));
}

const Contact* ContactList::Find(std::int32_t id) const {
    auto it = m_contacts.find(id);
    return it == m_contacts.end() ? nullptr : &it->second;
}

// The order is that of picking the smallest remaining contact again and again, where
// ties on both keys go to the lower id; as ids are unique that is a total order, so one
// sort over precomputed keys gives the same sequence.
std::vector<const Contact*> ContactList::SortedView() const {
    struct Keyed {
        std::u16string nick;
        std::u16string names;
        const Contact* contact;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(m_contacts.size());
    for (const auto& [id, contact] : m_contacts) {
        keyed.push_back(Keyed{SortKey(contact.nick), SortKey(contact.given + contact.family), &contact});
    }
    std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        if (int byNick = a.nick.compare(b.nick); byNick != 0) {
            return byNick < 0;
        }
        if (int byNames = a.names.compare(b.names); byNames != 0) {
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

std::shared_ptr<ContactList> SharedContactList() { return SharedSlot().load(); }

void ReplaceSharedContactList(std::shared_ptr<ContactList> list) { SharedSlot().store(std::move(list)); }
