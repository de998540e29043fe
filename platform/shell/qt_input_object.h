#pragma once

#include <cstdint>

#include "platform/com/hresult.h"
#include "platform/com/unknown.h"
#include "platform/shell/shell_ids.h"

class QWidget;
class QEvent;

// Keyboard focus and keys between the browser and a band. A key carries its Qt widget and
// event, so this is a header of the Qt side (hence qt_), though it needs only their names.
namespace platform::shell {

using com::HRESULT;

// Key codes in the platform's virtual-key numbering: letters and digits are their
// upper-case ASCII codes ('A' = 0x41, '0' = 0x30); the rest as below.
inline constexpr std::uint32_t VK_BACK = 0x08;
inline constexpr std::uint32_t VK_TAB = 0x09;
inline constexpr std::uint32_t VK_CLEAR = 0x0C;
inline constexpr std::uint32_t VK_RETURN = 0x0D;
inline constexpr std::uint32_t VK_SHIFT = 0x10;
inline constexpr std::uint32_t VK_CONTROL = 0x11;
inline constexpr std::uint32_t VK_MENU = 0x12;  // Alt
inline constexpr std::uint32_t VK_PAUSE = 0x13;
inline constexpr std::uint32_t VK_CAPITAL = 0x14;
inline constexpr std::uint32_t VK_ESCAPE = 0x1B;
inline constexpr std::uint32_t VK_SPACE = 0x20;
inline constexpr std::uint32_t VK_PRIOR = 0x21;  // Page Up
inline constexpr std::uint32_t VK_NEXT = 0x22;   // Page Down
inline constexpr std::uint32_t VK_END = 0x23;
inline constexpr std::uint32_t VK_HOME = 0x24;
inline constexpr std::uint32_t VK_LEFT = 0x25;
inline constexpr std::uint32_t VK_UP = 0x26;
inline constexpr std::uint32_t VK_RIGHT = 0x27;
inline constexpr std::uint32_t VK_DOWN = 0x28;
inline constexpr std::uint32_t VK_SNAPSHOT = 0x2C;
inline constexpr std::uint32_t VK_INSERT = 0x2D;
inline constexpr std::uint32_t VK_DELETE = 0x2E;
inline constexpr std::uint32_t VK_HELP = 0x2F;
inline constexpr std::uint32_t VK_LWIN = 0x5B;
inline constexpr std::uint32_t VK_APPS = 0x5D;     // the context-menu key
inline constexpr std::uint32_t VK_NUMPAD0 = 0x60;  // to VK_NUMPAD9 = 0x69
inline constexpr std::uint32_t VK_MULTIPLY = 0x6A;
inline constexpr std::uint32_t VK_ADD = 0x6B;
inline constexpr std::uint32_t VK_SEPARATOR = 0x6C;
inline constexpr std::uint32_t VK_SUBTRACT = 0x6D;
inline constexpr std::uint32_t VK_DECIMAL = 0x6E;
inline constexpr std::uint32_t VK_DIVIDE = 0x6F;
inline constexpr std::uint32_t VK_F1 = 0x70;  // to VK_F24 = 0x87
inline constexpr std::uint32_t VK_NUMLOCK = 0x90;
inline constexpr std::uint32_t VK_SCROLL = 0x91;
// Punctuation keys, named by where they sit on a US keyboard.
inline constexpr std::uint32_t VK_OEM_1 = 0xBA;       // ; :
inline constexpr std::uint32_t VK_OEM_PLUS = 0xBB;    // = +
inline constexpr std::uint32_t VK_OEM_COMMA = 0xBC;   // , <
inline constexpr std::uint32_t VK_OEM_MINUS = 0xBD;   // - _
inline constexpr std::uint32_t VK_OEM_PERIOD = 0xBE;  // . >
inline constexpr std::uint32_t VK_OEM_2 = 0xBF;       // / ?
inline constexpr std::uint32_t VK_OEM_3 = 0xC0;       // ` ~
inline constexpr std::uint32_t VK_OEM_4 = 0xDB;       // [ {
inline constexpr std::uint32_t VK_OEM_5 = 0xDC;       // \ |
inline constexpr std::uint32_t VK_OEM_6 = 0xDD;       // ] }
inline constexpr std::uint32_t VK_OEM_7 = 0xDE;       // ' "

// Modifier bits held with a key.
inline constexpr std::uint32_t MOD_ALT = 0x0001;
inline constexpr std::uint32_t MOD_CONTROL = 0x0002;
inline constexpr std::uint32_t MOD_SHIFT = 0x0004;
inline constexpr std::uint32_t MOD_WIN = 0x0008;

// One key going down or up, as the host offers it to a band before doing anything
// else with it.
struct KeyMessage {
    enum class Kind { Pressed, Released };
    Kind kind = Kind::Pressed;
    std::uint32_t virtualKey = 0;
    std::uint32_t modifiers = 0;  // MOD_* bits
    bool autoRepeat = false;
    // The focused widget the key is meant for (the platform message's window).
    QWidget* window = nullptr;
    // The host's QKeyEvent. To let a control process a key it has taken (the platform's
    // translate and dispatch), a band sends this event to window itself with
    // QCoreApplication::sendEvent; the host does not offer a key sent that way again.
    QEvent* event = nullptr;
};

class IInputObject : public com::IUnknown {
public:
    static constexpr const IID& kIid = IID_IInputObject;
    // The host moves the keyboard focus into the band (activate true) or out of it.
    virtual HRESULT UIActivateIO(bool activate, const KeyMessage* message) = 0;
    // S_OK when one of the band's controls has the focus, else S_FALSE.
    virtual HRESULT HasFocusIO() = 0;
    // Every key meant for a widget inside the band's docked window comes here first (keys
    // of the band's own top-level windows, such as a pop-up list, go to them directly). S_OK: the band took the
    // key and the host does nothing more with it (the control does not get it unless the
    // band sent it on, see KeyMessage::event). S_FALSE: the host processes it: a browser
    // shortcut runs if the key is one, otherwise the focused control gets it as usual.
    virtual HRESULT TranslateAcceleratorIO(const KeyMessage& message) = 0;

protected:
    ~IInputObject() = default;
};

class IInputObjectSite : public com::IUnknown {
public:
    static constexpr const IID& kIid = IID_IInputObjectSite;
    // A band tells its site that one of its controls gained (or lost) the focus; object
    // is the band.
    virtual HRESULT OnFocusChangeIS(com::IUnknown* object, bool focus) = 0;

protected:
    ~IInputObjectSite() = default;
};

}  // namespace platform::shell
