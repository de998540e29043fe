/*
 * Translates Qt key codes and modifier flags into the platform's virtual-key and modifier
 * numbering, then packs a key event into a KeyMessage. VirtualKeyFromQt tries several mappings in
 * order: keypad codes when the keypad modifier is set, then letters and digits that share their
 * numbers, then function keys by offset, and last a linear search of the table. Anything left over
 * maps to 0. ModifierBitsFromQt sets one platform bit per held modifier, and KeyMessageFromEvent
 * combines both with the event's kind, repeat flag, target window and the event pointer.
 */
#include "host/virtual_key.h"

#include <QKeyEvent>

namespace bandhost {

namespace shell = platform::shell;

namespace {

// One Qt key and the virtual key it maps to; several Qt keys may share a virtual key, as a key and
// its shifted symbol do.
struct KeyCode {
    int key;
    std::uint32_t virtualKey;
};

// Keys that are not a letter, a digit or a function key.
constexpr KeyCode kKeyCodes[] = {
    {Qt::Key_Backspace, shell::VK_BACK},
    {Qt::Key_Tab, shell::VK_TAB},
    {Qt::Key_Backtab, shell::VK_TAB},
    {Qt::Key_Clear, shell::VK_CLEAR},
    {Qt::Key_Return, shell::VK_RETURN},
    {Qt::Key_Enter, shell::VK_RETURN},
    {Qt::Key_Shift, shell::VK_SHIFT},
    {Qt::Key_Control, shell::VK_CONTROL},
    {Qt::Key_Alt, shell::VK_MENU},
    {Qt::Key_Pause, shell::VK_PAUSE},
    {Qt::Key_CapsLock, shell::VK_CAPITAL},
    {Qt::Key_Escape, shell::VK_ESCAPE},
    {Qt::Key_Space, shell::VK_SPACE},
    {Qt::Key_PageUp, shell::VK_PRIOR},
    {Qt::Key_PageDown, shell::VK_NEXT},
    {Qt::Key_End, shell::VK_END},
    {Qt::Key_Home, shell::VK_HOME},
    {Qt::Key_Left, shell::VK_LEFT},
    {Qt::Key_Up, shell::VK_UP},
    {Qt::Key_Right, shell::VK_RIGHT},
    {Qt::Key_Down, shell::VK_DOWN},
    {Qt::Key_Print, shell::VK_SNAPSHOT},
    {Qt::Key_Insert, shell::VK_INSERT},
    {Qt::Key_Delete, shell::VK_DELETE},
    {Qt::Key_Help, shell::VK_HELP},
    {Qt::Key_Meta, shell::VK_LWIN},
    {Qt::Key_Super_L, shell::VK_LWIN},
    {Qt::Key_Menu, shell::VK_APPS},
    {Qt::Key_NumLock, shell::VK_NUMLOCK},
    {Qt::Key_ScrollLock, shell::VK_SCROLL},
    {Qt::Key_Semicolon, shell::VK_OEM_1},
    {Qt::Key_Colon, shell::VK_OEM_1},
    {Qt::Key_Equal, shell::VK_OEM_PLUS},
    {Qt::Key_Plus, shell::VK_OEM_PLUS},
    {Qt::Key_Comma, shell::VK_OEM_COMMA},
    {Qt::Key_Less, shell::VK_OEM_COMMA},
    {Qt::Key_Minus, shell::VK_OEM_MINUS},
    {Qt::Key_Underscore, shell::VK_OEM_MINUS},
    {Qt::Key_Period, shell::VK_OEM_PERIOD},
    {Qt::Key_Greater, shell::VK_OEM_PERIOD},
    {Qt::Key_Slash, shell::VK_OEM_2},
    {Qt::Key_Question, shell::VK_OEM_2},
    {Qt::Key_QuoteLeft, shell::VK_OEM_3},
    {Qt::Key_AsciiTilde, shell::VK_OEM_3},
    {Qt::Key_BracketLeft, shell::VK_OEM_4},
    {Qt::Key_BraceLeft, shell::VK_OEM_4},
    {Qt::Key_Backslash, shell::VK_OEM_5},
    {Qt::Key_Bar, shell::VK_OEM_5},
    {Qt::Key_BracketRight, shell::VK_OEM_6},
    {Qt::Key_BraceRight, shell::VK_OEM_6},
    {Qt::Key_Apostrophe, shell::VK_OEM_7},
    {Qt::Key_QuoteDbl, shell::VK_OEM_7},
    // The shifted digits of a US keyboard.
    {Qt::Key_Exclam, '1'},
    {Qt::Key_At, '2'},
    {Qt::Key_NumberSign, '3'},
    {Qt::Key_Dollar, '4'},
    {Qt::Key_Percent, '5'},
    {Qt::Key_AsciiCircum, '6'},
    {Qt::Key_Ampersand, '7'},
    {Qt::Key_Asterisk, '8'},
    {Qt::Key_ParenLeft, '9'},
    {Qt::Key_ParenRight, '0'},
};

// The keypad's keys have codes of their own.
std::uint32_t KeypadCode(int key) {
    // Keypad digits map by offset from VK_NUMPAD0: Qt::Key_7 with the keypad modifier gives
    // VK_NUMPAD0 + 7.
    if (key >= Qt::Key_0 && key <= Qt::Key_9) {
        return shell::VK_NUMPAD0 + static_cast<std::uint32_t>(key - Qt::Key_0);
    }
    switch (key) {
        case Qt::Key_Asterisk:
            return shell::VK_MULTIPLY;
        case Qt::Key_Plus:
            return shell::VK_ADD;
        case Qt::Key_Minus:
            return shell::VK_SUBTRACT;
        case Qt::Key_Period:
            return shell::VK_DECIMAL;
        case Qt::Key_Comma:
            return shell::VK_SEPARATOR;
        case Qt::Key_Slash:
            return shell::VK_DIVIDE;
        default:
            // 0 tells the caller the key has no keypad code, so it falls back to the main-keyboard
            // mapping; keypad Enter, for instance, ends up as VK_RETURN from the table.
            return 0;
    }
}

}  // namespace

std::uint32_t VirtualKeyFromQt(int key, Qt::KeyboardModifiers modifiers) {
    if (modifiers.testFlag(Qt::KeypadModifier)) {
        // The keypad is checked first so its digits and operators get their own codes instead of
        // the main-row ones: a keypad Qt::Key_Asterisk becomes VK_MULTIPLY rather than '8'.
        if (std::uint32_t code = KeypadCode(key)) {
            return code;
        }
    }
    if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9)) {
        return static_cast<std::uint32_t>(key);  // Qt numbers these by their ASCII code too
    }
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24) {
        // F1 to F24 are contiguous in both numberings, so F5 maps to VK_F1 + 4.
        return shell::VK_F1 + static_cast<std::uint32_t>(key - Qt::Key_F1);
    }
    // A linear search over the table; the first entry whose Qt key matches gives the result.
    for (const KeyCode& code : kKeyCodes) {
        if (code.key == key) {
            return code.virtualKey;
        }
    }
    return 0;
}

std::uint32_t ModifierBitsFromQt(Qt::KeyboardModifiers modifiers) {
    std::uint32_t bits = 0;
    // Each Qt modifier maps to one platform bit on its own. The keypad modifier has no bit here;
    // only VirtualKeyFromQt looks at it.
    if (modifiers.testFlag(Qt::AltModifier)) {
        bits |= shell::MOD_ALT;
    }
    if (modifiers.testFlag(Qt::ControlModifier)) {
        bits |= shell::MOD_CONTROL;
    }
    if (modifiers.testFlag(Qt::ShiftModifier)) {
        bits |= shell::MOD_SHIFT;
    }
    if (modifiers.testFlag(Qt::MetaModifier)) {
        bits |= shell::MOD_WIN;
    }
    return bits;
}

shell::KeyMessage KeyMessageFromEvent(QKeyEvent* event, QWidget* window) {
    shell::KeyMessage message;
    // Any event type other than KeyRelease is treated as a press.
    message.kind =
        event->type() == QEvent::KeyRelease ? shell::KeyMessage::Kind::Released : shell::KeyMessage::Kind::Pressed;
    message.virtualKey = VirtualKeyFromQt(event->key(), event->modifiers());
    message.modifiers = ModifierBitsFromQt(event->modifiers());
    message.autoRepeat = event->isAutoRepeat();
    message.window = window;
    // The message holds the raw event pointer, so it refers to the event only while that event
    // lives.
    message.event = event;
    return message;
}

}  // namespace bandhost
