#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The strip's decisions, apart from its widgets: menu items and their states, button
// states, splitter limits and the arithmetic of the saved splitter positions.
namespace toolbar {

inline constexpr int kButtonCount = 7;
inline constexpr int kFirstCommand = 32768;  // button i has command kFirstCommand + i

// Command identifiers of buttons and menu items.
inline constexpr int kCmdSeparator0 = 32768;
inline constexpr int kCmdSeparator1 = 32769;
inline constexpr int kCmdSendSms = 32770;
inline constexpr int kCmdCall = 32771;
inline constexpr int kCmdSplitterButton = 32772;
inline constexpr int kCmdContacts = 32773;
inline constexpr int kCmdSettingsButton = 32774;
inline constexpr int kCmdSendMms = 211;
inline constexpr int kCmdSendUrl = 212;
inline constexpr int kCmdVideoCall = 32787;
inline constexpr int kCmdSettings = 311;
inline constexpr int kCmdWebPhone = 312;
inline constexpr int kCmdHistory = 313;
inline constexpr int kCmdHelp = 57670;
inline constexpr int kCmdLogoSendSms = 32798;
inline constexpr int kCmdLogoSendMms = 32789;
inline constexpr int kCmdLogoContacts = 32799;
inline constexpr int kCmdLogoHistory = 32793;
inline constexpr int kCmdLogoHelp = 32800;

inline constexpr int kMenuSend = 2100;
inline constexpr int kMenuCall = 262;
inline constexpr int kMenuOptions = 310;
inline constexpr int kMenuLogo = 266;

inline constexpr int kSeparator0Width = 456;
inline constexpr int kSeparator1Width = 333;
inline constexpr int kFirstButtonIndent = 30;

// Splitter limits, in strip pixels.
inline constexpr int kMessageSplitterMinLeft = 197;
inline constexpr int kMessageSplitterMaxLeft = 666;
inline constexpr int kSplitterDistanceMin = 341;
inline constexpr int kSplitterDistanceMax = 609;
inline constexpr int kMinimumSavedMessageSplitter = 130;
inline constexpr int kMaximumSavedMessageSplitter = 16384;

// The string pool in the order the buttons index it; button i shows entry i.
inline constexpr std::array<std::u16string_view, kButtonCount> kStringPoolKeys = {
    u"", u"", u"CorvaneToolbar.sendSMS.menuItem", u"CorvaneToolbar.call.voice.menuItem", u"SS",
    u"CorvaneToolbar.contacts.button", u"CorvaneToolbar.settings.button"};

enum class ButtonKind { Separator, DropDown, Plain, ShowText, WholeDropDown };

struct ButtonLook {
    ButtonKind kind;
    bool hasArrow;  // a separate drop-down arrow beside the button
    bool showsText;
};

// The style table; button 3 loses its arrow when the MMS capability is exactly "false".
ButtonLook ButtonLookOf(int index, std::u16string_view mmsCapability);

struct ButtonState {
    bool enabled = true;
    bool hidden = false;
};

// Compact: every button hidden. Normal: all enabled but the call button, which needs an
// installed softphone and Click2Call on.
std::array<ButtonState, kButtonCount> ButtonStates(bool compact, bool softphoneInstalled, bool click2Call);
bool CallButtonEnabled(bool softphoneInstalled, bool click2Call);

struct MenuItem {
    int command = 0;  // 0 for a separator
    std::u16string_view textKey;
    bool enabled = true;
};

// The items of a menu as shown, with the conditions applied; empty for an unknown menu.
struct MenuConditions {
    std::u16string_view mmsCapability;  // "Toolbar.capability.mms"
    bool addressEmpty = false;          // the browser's current address
    bool softphoneInstalled = false;
};
std::vector<MenuItem> MenuItems(int menuId, const MenuConditions& conditions);
// The drop-down menu of a button index (2, 3, 6), or 0.
int MenuOfButton(int index);

// A splitter setting read as a decimal number: a missing value reads as -1; leading
// digits with an optional sign as the platform's reader takes them, 0 when none; values
// out of int range are clamped.
int ParseSplitterLocation(std::u16string_view text);

// Step 11 of the build: how much to widen the message box from its built position.
int InitialMessageWiden(int splitterLocation, int messageSplitterRight);
// And then the recipient box, from the positions after the first widening.
int InitialRecipientWiden(int messageSplitterRight, int splitterLocation2, int recipientSplitterLeft);

// A drag of the message splitter to this left edge is allowed.
bool MessageSplitterMoveAllowed(int newLeft);
// A drag of the recipient splitter by delta, from this distance between the splitters'
// left edges, is allowed.
bool RecipientSplitterMoveAllowed(int distance, int delta);
// Widening the recipient box's own check (strictly between 340 and 610).
bool RecipientWidenAllowed(int distance, int delta);

// Button padding from the ThemeActive value (nullopt: the key could not be opened, the
// default padding stays; a missing value counts as "1").
struct Padding {
    int across;
    int down;
};
std::optional<Padding> PaddingFor(bool keyOpened, std::optional<std::u16string_view> themeActive);

enum class LogoAction { NavigateToUpdatePage, ShowMenu };
LogoAction LogoClickAction(bool compact, bool updateLocked);

// "count/160(parts)" for a text of n characters.
std::u16string CounterText(std::size_t characters);

// Rectangles (left, top, right, bottom) the strip keeps so the splitters can move them.
struct Rect {
    int left, top, right, bottom;
    int Width() const { return right - left; }
    void MoveBy(int dx) {
        left += dx;
        right += dx;
    }
};
struct StripRects {
    Rect logo{0, 3, 30, 26};
    Rect textLabel{42, 6, 75, 20};
    Rect messageBox{75, 5, 420, 26};
    Rect counter{424, 6, 479, 20};
    Rect messageSplitter{476, 0, 502, 25};
    Rect recipientLabel{502, 6, 537, 20};
    Rect recipientBox{537, 5, 817, 270};
    Rect recipientSplitter{0, 0, 0, 25};
};

// Widen the message box: its right edge and everything to the right move by delta.
void WidenMessage(StripRects& rects, int& separator0, int delta);
// Widen the recipient box; false (nothing changed) outside the distance limits.
bool WidenRecipient(StripRects& rects, int& separator1, int delta);

}  // namespace toolbar
