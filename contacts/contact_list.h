#pragma once

#include <cstdint>
#include <functional>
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
    ContactList() = default;
    // A deep copy: the first step of a change to the shared list (copy, change, swap).
    ContactList(const ContactList& other);
    ContactList& operator=(const ContactList& other);
    ContactList(ContactList&&) noexcept = default;
    ContactList& operator=(ContactList&&) noexcept = default;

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

// The shared contact list of the process, published as immutable versions: the
// recipient box, the contacts dialog and workers read it while an address-book fetch
// replaces it. A reader keeps the version it took for as long as it holds it; nobody
// changes a version in place. Null means no list.
std::shared_ptr<const ContactList> SharedContactList();
// Publishes a whole new list (a completed address-book fetch; null for none).
void ReplaceSharedContactList(std::shared_ptr<const ContactList> list);
// Copy, change, swap: change gets a copy of the current list (an empty one when there
// is none) and the changed copy becomes the shared list. Changes made at once from
// several threads are all kept.
void ChangeSharedContactList(const std::function<void(ContactList& list)>& change);
