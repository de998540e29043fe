#pragma once

#include <Qt>
#include <cstdint>

#include "platform/shell/qt_input_object.h"

class QKeyEvent;
class QWidget;

// Qt's keys in the platform's virtual-key numbering, for the bands' key rules. A key
// with Shift held arrives from Qt as the symbol it types ('!' for Shift+1); it is
// numbered as the key on a US keyboard that types it.
namespace bandhost {

// 0 for a key the platform's numbering has no code for.
std::uint32_t VirtualKeyFromQt(int key, Qt::KeyboardModifiers modifiers);
std::uint32_t ModifierBitsFromQt(Qt::KeyboardModifiers modifiers);

// The key message for a key press or release meant for window.
platform::shell::KeyMessage KeyMessageFromEvent(QKeyEvent* event, QWidget* window);

}  // namespace bandhost
