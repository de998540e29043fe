/*
 * Tests ContactList, which holds contacts by id, iterates them in id order and hands out pointers
 * that survive other inserts and removals. It also tests the list's sorted display view, Contact's
 * display label, and a process-wide shared list that is replaced as a whole. SelectionOrder works
 * out the display order independently, by repeated minimum selection, and is compared with
 * SortedView on a random address book.
 */
#include "contacts/contact_list.h"

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>

#include "platform/codepage/codepage.h"

namespace {

Contact MakeContact(std::int32_t id, std::string nick, std::string given = {}, std::string family = {},
                    std::string im = {}) {
    Contact contact;
    contact.id = id;
    contact.nick = std::move(nick);
    contact.given = std::move(given);
    contact.family = std::move(family);
    contact.im = std::move(im);
    return contact;
}

std::vector<std::int32_t> IdsOf(const std::vector<const Contact*>& view) {
    std::vector<std::int32_t> ids;
    for (const Contact* contact : view) {
        ids.push_back(contact->id);
    }
    return ids;
}

// The display order as the address book has always defined it: pick the smallest
// remaining contact again and again, from the contacts in id order.
std::vector<std::int32_t> SelectionOrder(const ContactList& list) {
    std::vector<const Contact*> remaining;
    for (const Contact& contact : list) {
        remaining.push_back(&contact);
    }
    // Each sort key is cut to 1024 UTF-16 units and then upper-cased with the same
    // UpperCaseForSort the list uses.
    auto key = [](const std::string& utf8) {
        std::u16string text = platform::codepage::Utf8ToUtf16(utf8);
        if (text.size() > 1024) {
            text.resize(1024);
        }
        return UpperCaseForSort(text);
    };
    std::vector<std::int32_t> order;
    while (!remaining.empty()) {
        std::size_t best = 0;
        for (std::size_t i = 1; i < remaining.size(); ++i) {
            const Contact& a = *remaining[i];
            const Contact& b = *remaining[best];
            int byNick = key(a.nick).compare(key(b.nick));
            int byNames = key(a.given + a.family).compare(key(b.given + b.family));
            // A contact replaces the current best only if its key is strictly smaller: first by
            // nick, then by the concatenated names, then by lower id.
            if (byNick < 0 || (byNick == 0 && byNames < 0) || (byNick == 0 && byNames == 0 && a.id < b.id)) {
                best = i;
            }
        }
        order.push_back(remaining[best]->id);
        remaining.erase(remaining.begin() + static_cast<long>(best));
    }
    return order;
}

}  // namespace

// Insert reports true when it replaces a contact too, and the list keeps one entry per id.
TEST(ContactList, InsertReplacesTheContactUnderTheSameId) {
    ContactList list;
    EXPECT_TRUE(list.Insert(MakeContact(5, "first")));
    EXPECT_TRUE(list.Insert(MakeContact(5, "second")));
    ASSERT_EQ(list.Size(), 1u);
    EXPECT_EQ(list.Find(5)->nick, "second");
}

TEST(ContactList, RemoveReportsWhetherTheIdWasThere) {
    ContactList list;
    list.Insert(MakeContact(1, "a"));
    EXPECT_FALSE(list.Remove(2));
    EXPECT_TRUE(list.Remove(1));
    EXPECT_FALSE(list.Remove(1));
    EXPECT_TRUE(list.Empty());
}

TEST(ContactList, IteratesInIdOrderWhateverTheOrderOfInsertion) {
    ContactList list;
    // The id 3 appears twice and is kept once, and 7 is removed afterwards.
    for (std::int32_t id : {5, -1, 12, 3, 7, 3, 40}) {
        list.Insert(MakeContact(id, std::to_string(id)));
    }
    list.Remove(7);
    std::vector<std::int32_t> ids;
    for (const Contact& contact : list) {
        ids.push_back(contact.id);
    }
    EXPECT_EQ(ids, (std::vector<std::int32_t>{-1, 3, 5, 12, 40}));
}

// Id 50 is swapped for 1000 in the loop, so the kept contact is never replaced. Its pointer and
// text must survive 200 inserts and one removal.
TEST(ContactList, AContactHandedOutStaysValidWhileOthersComeAndGo) {
    ContactList list;
    list.Insert(MakeContact(50, "kept"));
    const Contact* kept = list.Find(50);
    for (std::int32_t id = 0; id < 200; ++id) {
        list.Insert(MakeContact(id == 50 ? 1000 : id, "other"));
    }
    list.Remove(10);
    EXPECT_EQ(kept, list.Find(50));
    EXPECT_EQ(kept->nick, "kept");
}

// The match is exact and case-sensitive. When two contacts share a nick, the one with the lower
// id, 4, wins.
TEST(ContactList, FindByNickIsExactAndTakesTheFirstInIdOrder) {
    ContactList list;
    list.Insert(MakeContact(9, "Jos\xC3\xA9"));  // UTF-8 nick
    list.Insert(MakeContact(4, "Jos\xC3\xA9"));
    list.Insert(MakeContact(2, "jose"));
    ASSERT_NE(list.FindByNick(u"José"), nullptr);
    EXPECT_EQ(list.FindByNick(u"José")->id, 4);
    EXPECT_EQ(list.FindByNick(std::string_view("Jos\xE9"))->id, 4);  // caller's 8-bit text
    EXPECT_EQ(list.FindByNick(u"JOSE"), nullptr);
    EXPECT_EQ(list.FindByNick(u"Jos"), nullptr);
}

TEST(ContactList, SortedViewOrdersByNickThenNamesThenId) {
    struct Case {
        const char* name;
        std::vector<Contact> contacts;
        std::vector<std::int32_t> expected;
    };
    // In the concatenation case "abc" sorts before "abd", so id 1 comes first.
    const std::vector<Case> cases = {
        {"same nick in other case goes by id", {MakeContact(7, "bob"), MakeContact(3, "Bob")}, {3, 7}},
        {"equal nicks go by given then family",
         {MakeContact(1, "ana", "Maria", "Silva"), MakeContact(2, "Ana", "Joana", "Costa")},
         {2, 1}},
        {"names concatenate without separator",
         {MakeContact(1, "x", "ab", "c"), MakeContact(2, "x", "a", "bd")},
         {1, 2}},
        {"nick decides before names", {MakeContact(1, "b", "a"), MakeContact(2, "a", "z")}, {2, 1}},
        {"accented letters upper-case too",
         {MakeContact(1, "\xC3\xA9lio"), MakeContact(2, "\xC3\x89LIO", "a")},
         {1, 2}},
        {"letters beyond ASCII come after Z", {MakeContact(1, "\xC3\xA1"), MakeContact(2, "z")}, {2, 1}},
    };
    for (const Case& c : cases) {
        ContactList list;
        for (const Contact& contact : c.contacts) {
            list.Insert(contact);
        }
        EXPECT_EQ(IdsOf(list.SortedView()), c.expected) << c.name;
    }
}

TEST(ContactList, SortedViewMatchesTheSelectionOrderOnARandomBook) {
    // The fixed seed makes the book the same on every run. Ids fall between -10 and 989, so
    // repeated ids replace earlier contacts. The pieces include an empty text and a blank so that
    // ties occur.
    std::mt19937 random(20240611);
    const std::vector<std::string> pieces = {"ana", "Ana", "ANA", "b", "\xC3\xA9", "\xC3\x89", "z", "", " ", "Jo"};
    ContactList list;
    for (int i = 0; i < 400; ++i) {
        auto pick = [&] { return pieces[random() % pieces.size()] + pieces[random() % pieces.size()]; };
        list.Insert(MakeContact(static_cast<std::int32_t>(random() % 1000) - 10, pick(), pick(), pick()));
    }
    EXPECT_EQ(IdsOf(list.SortedView()), SelectionOrder(list));
}

TEST(Contact, DisplayLabelTakesTheUserPartOfTheMessagingAddress) {
    // The label is the nick followed by the text before the first "@" of the address, in
    // parentheses. With no "@" the whole address is used. The result is capped at 1024 characters.
    const std::vector<std::tuple<std::string, std::string, std::u16string>> cases = {
        {"Ana", "912@x", u"Ana (912)"}, {"Ana", "abc", u"Ana (abc)"},          {"Ana", "", u"Ana ()"},
        {"Ana", "@x", u"Ana ()"},       {"Jo\xC3\xA3o", "1@2@3", u"João (1)"},
    };
    for (const auto& [nick, im, label] : cases) {
        EXPECT_EQ(MakeContact(1, nick, "", "", im).DisplayLabel(), label) << im;
    }
    EXPECT_EQ(MakeContact(1, std::string(3000, 'n'), "", "", "1@x").DisplayLabel().size(), 1024u);
}

TEST(Contact, CopiesAreDeep) {
    // Changing the original's phone after copying must leave the copy's phone as it was.
    Contact original = MakeContact(1, "a");
    original.phones.push_back(ContactPhone{3, "home:fixed", "211"});
    Contact copy = original;
    original.phones[0].number = "999";
    EXPECT_EQ(copy.phones[0].number, "211");
}

// A pointer obtained from SharedContactList keeps its list, and the contacts in it, alive across a
// replacement. It also survives a reset to null, after which SharedContactList returns null.
TEST(SharedContactList, AReaderKeepsTheReplacedListAlive) {
    auto first = std::make_shared<ContactList>();
    first->Insert(MakeContact(1, "kept"));
    ReplaceSharedContactList(first);
    first.reset();

    std::shared_ptr<const ContactList> held = SharedContactList();
    const Contact* contact = held->Find(1);
    ReplaceSharedContactList(std::make_shared<ContactList>());
    EXPECT_EQ(contact->nick, "kept");
    EXPECT_TRUE(SharedContactList()->Empty());

    ReplaceSharedContactList(nullptr);
    EXPECT_EQ(SharedContactList(), nullptr);
    EXPECT_EQ(held->Find(1)->nick, "kept");
}

TEST(SharedContactList, ReplacingWhileOthersReadNeverShowsAHalfList) {
    // Starting from null means the reader skips its checks until the first list has been
    // published.
    ReplaceSharedContactList(nullptr);
    std::atomic<bool> done{false};
    // Every round publishes ten contacts that all carry the round number as nick. So any whole
    // list the reader sees has one nick throughout, and the last round leaves "1999".
    std::thread writer([&] {
        for (int round = 0; round < 2000; ++round) {
            auto list = std::make_shared<ContactList>();
            for (int i = 0; i < 10; ++i) {
                list->Insert(MakeContact(i, std::to_string(round)));
            }
            ReplaceSharedContactList(std::move(list));
        }
        done = true;
    });
    while (!done) {
        if (auto list = SharedContactList()) {
            ASSERT_EQ(list->Size(), 10u);
            const std::string nick = list->Find(0)->nick;
            for (const Contact& contact : *list) {
                ASSERT_EQ(contact.nick, nick);
            }
        }
    }
    writer.join();
    EXPECT_EQ(SharedContactList()->Find(9)->nick, "1999");
}
