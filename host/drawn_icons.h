#pragma once

#include <QIcon>

// The navigation icons, drawn as paths at whatever size and scale they are shown, so
// they stay sharp at 200 % without shipping bitmaps.
namespace bandhost {

enum class DrawnIcon { Back, Forward, Reload, Stop };

QIcon MakeDrawnIcon(DrawnIcon kind);

}  // namespace bandhost
