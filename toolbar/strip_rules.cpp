/*
 * Holds the strip's pure rules. It turns settings strings and geometry passed in by callers into
 * button looks and states, menu contents, parsed and clamped splitter positions, range checks for
 * splitter moves, theme padding, the logo click's action and the message counter text. It also
 * applies widenings to a StripRects in place. Nothing here touches widgets or shared state, so
 * each rule can be called on its own.
 */
#include "toolbar/strip_rules.h"

#include <algorithm>
#include <climits>

namespace toolbar {

namespace {
// Only the exact lowercase text "false" turns MMS off. An empty value, "False" or anything else
// leaves it on.
bool IsExactlyFalse(std::u16string_view text) { return text == u"false"; }
}  // namespace

ButtonLook ButtonLookOf(int index, std::u16string_view mmsCapability) {
    switch (index) {
        case 0:
        case 1:
            return {ButtonKind::Separator, false, false};
        case 2:
            return {ButtonKind::DropDown, true, true};
        case 3:
            // Button 3 loses its drop-down part when MMS is off.
            return IsExactlyFalse(mmsCapability) ? ButtonLook{ButtonKind::Plain, false, true}
                                                 : ButtonLook{ButtonKind::DropDown, true, true};
        case 4:
            return {ButtonKind::Plain, false, false};
        case 5:
            return {ButtonKind::ShowText, false, true};
        case 6:
            return {ButtonKind::WholeDropDown, false, true};
        // Negative indices and any index past 6 come back as separators.
        default:
            return {ButtonKind::Separator, false, false};
    }
}

bool CallButtonEnabled(bool softphoneInstalled, bool click2Call) { return softphoneInstalled && click2Call; }

std::array<ButtonState, kButtonCount> ButtonStates(bool compact, bool softphoneInstalled, bool click2Call) {
    std::array<ButtonState, kButtonCount> states{};
    for (auto& state : states) {
        // Compact and full layouts give every button the opposite pair of flags.
        state = compact ? ButtonState{false, true} : ButtonState{true, false};
    }
    if (!compact) {
        // In the full layout button 3 is enabled only when both the softphone is installed and
        // click2Call is set.
        states[3].enabled = CallButtonEnabled(softphoneInstalled, click2Call);
    }
    return states;
}

std::vector<MenuItem> MenuItems(int menuId, const MenuConditions& c) {
    const bool noMms = IsExactlyFalse(c.mmsCapability);
    std::vector<MenuItem> items;
    switch (menuId) {
        case kMenuSend:
            if (!noMms) {
                items.push_back({kCmdSendMms, u"CorvaneToolbar.sendMMS.menuItem", true});
            }
            // The URL item stays in the menu but is disabled when the address is empty.
            items.push_back({kCmdSendUrl, u"CorvaneToolbar.sendURL.menuItem", !c.addressEmpty});
            break;
        case kMenuCall:
            if (!noMms) {
                // With MMS off the call menu comes back empty.
                items.push_back({kCmdVideoCall, u"CorvaneToolbar.call.video.menuItem", true});
            }
            break;
        case kMenuOptions:
            // The options list is fixed; only the web-phone item depends on a condition, whether
            // the softphone is installed.
            items = {{kCmdSettings, u"CorvaneToolbar.options.settings.menuItem", true},
                     {kCmdWebPhone, u"CorvaneToolbar.options.dp.menuItem", c.softphoneInstalled},
                     {kCmdHistory, u"CorvaneToolbar.options.history.menuItem", true},
                     {0, u"", true},
                     {kCmdHelp, u"CorvaneToolbar.options.help.menuItem", true}};
            break;
        case kMenuLogo:
            // Unlike the send menu, which drops the MMS item, the logo menu keeps it and disables
            // it when MMS is off.
            items = {{kCmdLogoSendSms, u"CorvaneToolbar.sendSMS.menuItem", true},
                     {kCmdLogoSendMms, u"CorvaneToolbar.sendMMS.menuItem", !noMms},
                     {kCmdLogoContacts, u"CorvaneToolbar.contacts.button", true},
                     {kCmdSettings, u"CorvaneToolbar.options.settings.menuItem", true},
                     {kCmdLogoHistory, u"CorvaneToolbar.options.history.menuItem", true},
                     {0, u"", true},
                     {kCmdLogoHelp, u"CorvaneToolbar.options.help.menuItem", true}};
            break;
        default:
            break;
    }
    return items;
}

int MenuOfButton(int index) {
    switch (index) {
        case 2:
            return kMenuSend;
        case 3:
            return kMenuCall;
        case 6:
            return kMenuOptions;
        default:
            // Buttons without a menu give 0, which MenuItems answers with an empty list.
            return 0;
    }
}

// Examples: "" gives -1; "  -42px" gives -42; "+7" gives 7; "abc" or only spaces give 0, because
// no digits were read. Leading spaces and tabs are skipped, and parsing stops at the first
// non-digit.
int ParseSplitterLocation(std::u16string_view text) {
    if (text.empty()) {
        return -1;
    }
    std::size_t i = 0;
    while (i < text.size() && (text[i] == u' ' || text[i] == u'\t')) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) {
        negative = text[i] == u'-';
        ++i;
    }
    long long value = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        value = value * 10 + (text[i] - u'0');
        // The value is clamped to INT_MAX, so a long run of digits cannot overflow. A negative
        // overflow therefore ends at -INT_MAX rather than INT_MIN.
        if (value > INT_MAX) {
            value = INT_MAX;  // keep going over the digits, but never past the range
        }
    }
    return static_cast<int>(negative ? -value : value);
}

int InitialMessageWiden(int splitterLocation, int messageSplitterRight) {
    // Above the range, the saved location is first lowered to kMaximumSavedMessageSplitter and
    // only then reduced by the splitter's right edge.
    if (splitterLocation >= kMinimumSavedMessageSplitter) {
        // A value edited by hand could push the boxes past any screen (and the
        // arithmetic past int): the splitter stays within kMaximumSavedMessageSplitter.
        return std::min(splitterLocation, kMaximumSavedMessageSplitter) - messageSplitterRight;
    }
    return kMinimumSavedMessageSplitter;
}

int InitialRecipientWiden(int messageSplitterRight, int splitterLocation2, int recipientSplitterLeft) {
    // Worked in long long, then clamped to half the int range each way. For example, 300 + 50 -
    // 320 - 17 gives a widening of 13.
    const long long delta =
        static_cast<long long>(messageSplitterRight) + splitterLocation2 - recipientSplitterLeft - 17;
    return static_cast<int>(std::max<long long>(INT_MIN / 2, std::min<long long>(INT_MAX / 2, delta)));
}

bool MessageSplitterMoveAllowed(int newLeft) {
    return newLeft >= kMessageSplitterMinLeft && newLeft <= kMessageSplitterMaxLeft;
}

bool RecipientSplitterMoveAllowed(int distance, int delta) {
    const auto within = [](long long d) { return d >= kSplitterDistanceMin && d <= kSplitterDistanceMax; };
    // Both the current distance and the distance after the move must be in range. The sum is taken
    // in long long so that it cannot overflow.
    return within(distance) && within(static_cast<long long>(distance) + delta);
}

bool RecipientWidenAllowed(int distance, int delta) {
    // Strict comparisons against min - 1 and max + 1, which give the same inclusive bounds as
    // RecipientSplitterMoveAllowed for integers.
    const auto within = [](long long d) { return d > kSplitterDistanceMin - 1 && d < kSplitterDistanceMax + 1; };
    return within(distance) && within(static_cast<long long>(distance) + delta);
}

std::optional<Padding> PaddingFor(bool keyOpened, std::optional<std::u16string_view> themeActive) {
    if (!keyOpened) {
        return std::nullopt;
    }
    // A missing value counts as "1". Only the exact text "0" gives the wider second padding value,
    // 8 instead of 2.
    const std::u16string_view value = themeActive.value_or(u"1");
    return value == u"0" ? Padding{5, 8} : Padding{5, 2};
}

LogoAction LogoClickAction(bool compact, bool updateLocked) {
    // In the full layout the logo always leads to the update page. In compact layout it shows the
    // menu unless updates are locked.
    return (!compact || updateLocked) ? LogoAction::NavigateToUpdatePage : LogoAction::ShowMenu;
}

// Examples: 0 gives "0/160(1)", 160 gives "160/160(1)", 161 gives "1/160(2)", 320 gives
// "160/160(2)" and 321 gives "1/160(3)".
std::u16string CounterText(std::size_t n) {
    std::size_t count = n;
    std::size_t parts = 1;
    if (n > 160) {
        count = (n - 161) % 160 + 1;
        parts = (n - 161) / 160 + 2;
    }
    const auto digits = [](std::size_t v) {
        std::u16string out;
        do {
            out.insert(out.begin(), static_cast<char16_t>(u'0' + v % 10));
            v /= 10;
        } while (v != 0);
        return out;
    };
    return digits(count) + u"/160(" + digits(parts) + u")";
}

// Grows the message box by delta and shifts every rectangle to its right, together with
// separator0, by the same amount. There is no range check here, and a negative delta narrows.
void WidenMessage(StripRects& rects, int& separator0, int delta) {
    rects.messageBox.right += delta;
    rects.counter.MoveBy(delta);
    rects.messageSplitter.MoveBy(delta);
    rects.recipientLabel.MoveBy(delta);
    rects.recipientBox.MoveBy(delta);
    rects.recipientSplitter.MoveBy(delta);
    separator0 += delta;
}

bool WidenRecipient(StripRects& rects, int& separator1, int delta) {
    // The distance is measured between the two splitters' left edges. A refused widening leaves
    // the rectangles and separator1 untouched.
    const int distance = rects.recipientSplitter.left - rects.messageSplitter.left;
    if (!RecipientWidenAllowed(distance, delta)) {
        return false;
    }
    rects.recipientBox.right += delta;
    rects.recipientSplitter.MoveBy(delta);
    separator1 += delta;
    return true;
}

}  // namespace toolbar
