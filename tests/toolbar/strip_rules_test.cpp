/*
 * Checks the strip's pure rules with no widgets: which menu items appear and are enabled under
 * given conditions, how each button looks and when it is enabled or hidden, the pixel limits of
 * the two splitters, how saved splitter strings become starting widths, and the padding,
 * logo-click and counter-text choices. Each test passes fixed inputs straight to a rule function
 * and compares the exact result, so a changed limit or item list fails here before any widget test
 * does.
 */
#include "toolbar/strip_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace toolbar;

namespace {
// One row of the menu table: a menu id, the three conditions passed to MenuItems, and the exact
// items expected, in order.
struct MenuCase {
    const char* name;
    int menu;
    MenuConditions conditions;
    std::vector<std::pair<int, bool>> items;  // command (0 separator), enabled
};

// Flattens MenuItems into (command, enabled) pairs so that a whole menu compares with one
// EXPECT_EQ; separators arrive as command 0.
std::vector<std::pair<int, bool>> Shown(int menu, const MenuConditions& conditions) {
    std::vector<std::pair<int, bool>> shown;
    for (const MenuItem& item : MenuItems(menu, conditions)) {
        shown.emplace_back(item.command, item.enabled);
    }
    return shown;
}
}  // namespace

TEST(StripRules, MenuConditions) {
    // The first condition must be exactly lowercase "false" to remove the MMS items, so "False"
    // and "" keep them. With the second condition set, Send URL stays in the send menu but is
    // disabled. The third condition enables item 312 in the options menu. An unknown menu id
    // yields an empty list.
    const MenuCase cases[] = {
        {"send menu with MMS", kMenuSend, {u"true", false, false}, {{211, true}, {212, true}}},
        {"send menu without MMS", kMenuSend, {u"false", false, false}, {{212, true}}},
        {"capital False keeps MMS", kMenuSend, {u"False", false, false}, {{211, true}, {212, true}}},
        {"blank page greys Send URL", kMenuSend, {u"", true, false}, {{211, true}, {212, false}}},
        {"call menu with MMS", kMenuCall, {u"", false, false}, {{32787, true}}},
        {"call menu without MMS", kMenuCall, {u"false", false, false}, {}},
        {"options without softphone", kMenuOptions, {u"", false, false},
         {{311, true}, {312, false}, {313, true}, {0, true}, {57670, true}}},
        {"options with softphone", kMenuOptions, {u"", false, true},
         {{311, true}, {312, true}, {313, true}, {0, true}, {57670, true}}},
        {"logo menu", kMenuLogo, {u"true", false, false},
         {{32798, true}, {32789, true}, {32799, true}, {311, true}, {32793, true}, {0, true}, {32800, true}}},
        {"logo menu greys MMS", kMenuLogo, {u"false", true, false},
         {{32798, true}, {32789, false}, {32799, true}, {311, true}, {32793, true}, {0, true}, {32800, true}}},
        {"unknown menu", 999, {u"", false, false}, {}},
    };
    // The case name is streamed into the failure message, so a mismatch names its row.
    for (const auto& c : cases) {
        EXPECT_EQ(Shown(c.menu, c.conditions), c.items) << c.name;
    }
}

TEST(StripRules, ButtonLooksAndStates) {
    // Only exact lowercase "false" removes button 3's arrow, so "FALSE" keeps it; button 2 keeps
    // its arrow even with "false".
    EXPECT_TRUE(ButtonLookOf(3, u"true").hasArrow);
    EXPECT_TRUE(ButtonLookOf(3, u"FALSE").hasArrow);
    EXPECT_FALSE(ButtonLookOf(3, u"false").hasArrow);
    EXPECT_TRUE(ButtonLookOf(2, u"false").hasArrow);
    EXPECT_EQ(ButtonLookOf(6, u"").kind, ButtonKind::WholeDropDown);
    EXPECT_FALSE(ButtonLookOf(4, u"").showsText);
    // A button with no menu, such as button 5, maps to 0.
    EXPECT_EQ(MenuOfButton(2), kMenuSend);
    EXPECT_EQ(MenuOfButton(5), 0);

    struct Case {
        bool compact, softphone, click2Call, callEnabled;
    };
    // Button 3 is enabled only when both softphone and click2Call are true; in every row the other
    // six buttons stay enabled and visible.
    for (const Case c : {Case{false, true, true, true}, Case{false, true, false, false},
                         Case{false, false, true, false}, Case{false, false, false, false}}) {
        const auto states = ButtonStates(c.compact, c.softphone, c.click2Call);
        EXPECT_EQ(states[3].enabled, c.callEnabled) << c.softphone << c.click2Call;
        for (int i : {0, 1, 2, 4, 5, 6}) {
            EXPECT_TRUE(states[i].enabled && !states[i].hidden) << i;
        }
    }
    // With the first flag set, every button is hidden whatever the other two flags are.
    for (const auto& state : ButtonStates(true, true, true)) {
        EXPECT_TRUE(state.hidden);
    }
}

TEST(StripRules, SplitterLimits) {
    // The message splitter may stand anywhere from 197 to 666 inclusive.
    EXPECT_FALSE(MessageSplitterMoveAllowed(196));
    EXPECT_TRUE(MessageSplitterMoveAllowed(197));
    EXPECT_TRUE(MessageSplitterMoveAllowed(666));
    EXPECT_FALSE(MessageSplitterMoveAllowed(667));

    // The recipient splitter must already lie in 341..609, and the position plus the delta must
    // stay there: 400 + 209 = 609 passes, while 400 + 210 and 400 - 60 = 340 fail.
    // RecipientWidenAllowed keeps the same ceiling, 341 + 268 = 609.
    EXPECT_TRUE(RecipientSplitterMoveAllowed(341, 0));
    EXPECT_FALSE(RecipientSplitterMoveAllowed(340, 5));  // outside before the move
    EXPECT_TRUE(RecipientSplitterMoveAllowed(400, 209));
    EXPECT_FALSE(RecipientSplitterMoveAllowed(400, 210));
    EXPECT_FALSE(RecipientSplitterMoveAllowed(400, -60));
    EXPECT_TRUE(RecipientWidenAllowed(341, 268));
    EXPECT_FALSE(RecipientWidenAllowed(341, 269));
    EXPECT_FALSE(RecipientWidenAllowed(2147483000, 2147483000));  // no overflow into range
}

TEST(StripRules, SavedSplitterArithmetic) {
    // An empty string reads as -1. Digits are read up to the first non-digit, so "640px" gives 640
    // and "abc" gives 0. A number too large for int saturates at 2147483647.
    EXPECT_EQ(ParseSplitterLocation(u""), -1);
    EXPECT_EQ(ParseSplitterLocation(u"-1"), -1);
    EXPECT_EQ(ParseSplitterLocation(u"640"), 640);
    EXPECT_EQ(ParseSplitterLocation(u"640px"), 640);
    EXPECT_EQ(ParseSplitterLocation(u"abc"), 0);
    EXPECT_EQ(ParseSplitterLocation(u"99999999999999999999"), 2147483647);

    // A saved value below 130, -1 included, gives the default widening of 130. From 130 up the
    // result is the saved value minus 502, so 700 gives 198. A huge value is first capped at
    // 16384.
    EXPECT_EQ(InitialMessageWiden(-1, 502), 130);
    EXPECT_EQ(InitialMessageWiden(129, 502), 130);
    EXPECT_EQ(InitialMessageWiden(130, 502), -372);
    EXPECT_EQ(InitialMessageWiden(700, 502), 198);
    EXPECT_EQ(InitialMessageWiden(2147483647, 502), 16384 - 502);
    EXPECT_EQ(InitialRecipientWiden(632, 400, 1000), 15);

    StripRects rects;
    rects.recipientSplitter = {900, 0, 926, 25};
    // The separators start at their constant widths and are passed by reference so the widen calls
    // can update them.
    int separator0 = kSeparator0Width;
    int separator1 = kSeparator1Width;
    // Widening by 10 moves the recipient box and the recipient splitter along with the message
    // box's right edge, so the splitter goes from 900 to 910.
    WidenMessage(rects, separator0, 10);
    EXPECT_EQ(rects.messageBox.right, 430);
    EXPECT_EQ(rects.recipientBox.left, 547);
    EXPECT_EQ(rects.recipientSplitter.left, 910);
    EXPECT_EQ(separator0, 466);
    EXPECT_TRUE(WidenRecipient(rects, separator1, 20));  // distance 424 -> 444
    EXPECT_EQ(rects.recipientBox.right, 847);
    EXPECT_EQ(separator1, 353);
    EXPECT_FALSE(WidenRecipient(rects, separator1, 200));  // 444 -> 644 is past the limit
    EXPECT_EQ(rects.recipientBox.right, 847);
}

TEST(StripRules, PaddingLogoAndCounter) {
    // Padding exists only when the first flag is set. The bottom padding is 8 only for the exact
    // text "0"; it is 2 for "00" and when there is no text.
    EXPECT_FALSE(PaddingFor(false, std::nullopt).has_value());
    EXPECT_EQ(PaddingFor(true, std::nullopt)->down, 2);
    EXPECT_EQ(PaddingFor(true, std::u16string_view(u"0"))->down, 8);
    EXPECT_EQ(PaddingFor(true, std::u16string_view(u"00"))->down, 2);

    // Only the first flag set on its own shows the menu; the other combinations navigate to the
    // update page.
    EXPECT_EQ(LogoClickAction(false, false), LogoAction::NavigateToUpdatePage);
    EXPECT_EQ(LogoClickAction(true, false), LogoAction::ShowMenu);
    EXPECT_EQ(LogoClickAction(true, true), LogoAction::NavigateToUpdatePage);

    // Messages split into 160-character parts. 160 still fits in one part, 161 opens part 2 with 1
    // character, and a full part shows 160/160 rather than 0/160. An empty message still counts as
    // part 1.
    const std::pair<std::size_t, std::u16string> counters[] = {
        {0, u"0/160(1)"},   {160, u"160/160(1)"}, {161, u"1/160(2)"},
        {320, u"160/160(2)"}, {321, u"1/160(3)"}, {480, u"160/160(3)"}};
    for (const auto& [n, text] : counters) {
        EXPECT_EQ(CounterText(n), text) << n;
    }
}
