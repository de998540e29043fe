#pragma once

#include <cstdint>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "contacts/contact.h"

// The address book in memory: contacts by id, iterated in ascending id order. A contact
// whose answer carried no id sits under -1. Each contact lives in its own allocation, so
// a pointer to it stays valid while other contacts come and go.
class ContactList {
    using Storage = std::vector<std::unique_ptr<Contact>>;  // ascending id

public:
    // Iterates the contacts (as const Contact&) in ascending id order.
    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = Contact;
        using difference_type = std::ptrdiff_t;
        using pointer = const Contact*;
        using reference = const Contact&;

        const_iterator() = default;
        explicit const_iterator(Storage::const_iterator it) : m_it(it) {}
        reference operator*() const { return **m_it; }
        pointer operator->() const { return m_it->get(); }
        const_iterator& operator++() {
            ++m_it;
            return *this;
        }
        const_iterator operator++(int) {
            const_iterator old = *this;
            ++m_it;
            return old;
        }
        bool operator==(const const_iterator& other) const { return m_it == other.m_it; }

    private:
        Storage::const_iterator m_it;
    };

    // Stores the contact under its id, replacing (and destroying) any contact already
    // there. Always true.
    bool Insert(Contact contact);
    bool Insert(std::unique_ptr<Contact> contact);
    // False when there is no contact with that id.
    bool Remove(std::int32_t id);

    // The first contact in id order whose nick (as UTF-16) equals the text exactly; the
    // 8-bit form takes the caller's text in the system code page. Null when none.
    const Contact* FindByNick(std::u16string_view text) const;
    const Contact* FindByNick(std::string_view ansiText) const;
    const Contact* Find(std::int32_t id) const;

    // Every contact in display order: nick upper-cased, then given name followed by
    // family name upper-cased, then the lower id first. Pointers stay valid while the
    // contact stays in the list.
    std::vector<const Contact*> SortedView() const;

    std::size_t Size() const { return m_contacts.size(); }
    bool Empty() const { return m_contacts.empty(); }
    const_iterator begin() const { return const_iterator(m_contacts.begin()); }
    const_iterator end() const { return const_iterator(m_contacts.end()); }

private:
    Storage::iterator LowerBound(std::int32_t id);
    Storage::const_iterator LowerBound(std::int32_t id) const;

    Storage m_contacts;
};

// The upper-casing used for display order and searches: ASCII, Latin-1 and Latin
// Extended-A letters; everything else is left as it is.
std::u16string UpperCaseForSort(std::u16string_view text);

// The shared contact list of the process: whoever completes an address-book fetch
// replaces it as a whole. A reader takes its own reference, so a list being replaced on
// another thread stays alive until that reader lets go of it. Null means no list.
std::shared_ptr<ContactList> SharedContactList();
void ReplaceSharedContactList(std::shared_ptr<ContactList> list);
