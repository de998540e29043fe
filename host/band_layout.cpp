/*
 * Turns a band's DESKBANDINFO into a window size, using each size field only when its mask bit is
 * set and its value is positive.
 */
#include "host/band_layout.h"

#include <algorithm>

namespace bandhost {

namespace shell = platform::shell;

BandWindowSize ChooseBandWindowSize(const shell::DESKBANDINFO& info, int rowWidth, int fallbackHeight) {
    const bool hasMin = (info.dwMask & shell::DBIM_MINSIZE) != 0;
    const bool hasMax = (info.dwMask & shell::DBIM_MAXSIZE) != 0;
    const bool hasActual = (info.dwMask & shell::DBIM_ACTUAL) != 0;

    int height = hasActual && info.ptActual.y > 0 ? info.ptActual.y : fallbackHeight;
    if (hasMax && info.ptMaxSize.y > 0) {
        height = std::min(height, info.ptMaxSize.y);
    }
    // The minimum is applied after the maximum, so a minimum above the maximum wins: actual 30,
    // max 20, min 25 gives 25. Both results are finally clamped to 1..kMax.
    if (hasMin && info.ptMinSize.y > 0) {
        height = std::max(height, info.ptMinSize.y);
    }

    int width = rowWidth;
    if (hasMax && info.ptMaxSize.x > 0) {
        width = std::min(width, info.ptMaxSize.x);
    }
    if (hasMin && info.ptMinSize.x > 0) {
        width = std::max(width, info.ptMinSize.x);
    }
    return {std::clamp(width, 1, kMaxBandWidth), std::clamp(height, 1, kMaxBandHeight)};
}

}  // namespace bandhost
