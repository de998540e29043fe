#pragma once

#include "imaging/picture_types.h"

namespace imaging {

// Resamples to width x height (both at least 1). Along an axis that shrinks every
// output pixel is the area average of the source pixels it covers; along one that
// grows it is interpolated linearly. Weights are 14-bit fixed point, applied row by row
// (horizontal pass, then vertical). Alpha is premultiplied while filtering, so the
// colour of transparent pixels does not bleed into the picture's edges.
PixelBuffer Resample(const PixelBuffer& source, int width, int height);

}  // namespace imaging
