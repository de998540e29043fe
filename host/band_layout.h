#pragma once

#include "platform/shell/qt_desk_band.h"

// How big a band's window is made in its row, from what GetBandInfo answered.
namespace bandhost {

struct BandWindowSize {
    int width = 0;
    int height = 0;
};

// The height is the band's actual height within its minimum and maximum (or
// fallbackHeight when it gives none); the width is the row's, no less than the band's
// minimum and no more than its maximum. A width the row cannot show is clipped by the
// row, as the original browser's toolbar rows did, rather than widening the window.
// Sizes a band gives beyond reason are held to kMaxBandWidth x kMaxBandHeight.
BandWindowSize ChooseBandWindowSize(const platform::shell::DESKBANDINFO& info, int rowWidth, int fallbackHeight);

inline constexpr int kMaxBandWidth = 16384;
inline constexpr int kMaxBandHeight = 1024;

}  // namespace bandhost
