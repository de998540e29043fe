#pragma once

#include <cstdint>
#include <vector>

#include "imaging/picture_types.h"

// Pictures made on the spot for the imaging, picture-preparation and MMS tests, so
// that every size and type a case needs exists without a fixture file per case.
namespace relaystrip::test {

// A smooth colour gradient (red across, green down, blue constant), opaque.
imaging::PixelBuffer Gradient(int width, int height, int channels = 3);

// A picture of the given type and size as its file bytes: a gradient for JPEG, PNG and
// BMP, bands of palette colours for GIF. withTransparency makes the left quarter
// transparent (GIF and PNG through palette entry 15, BMP as 32-bit alpha).
imaging::Bytes SamplePicture(imaging::PictureType type, int width, int height, bool withTransparency = false);

// An animated GIF of frameCount frames, each a different solid colour with a stripe,
// 10 centiseconds apart; optionally with a transparent palette entry.
imaging::Bytes SampleAnimatedGif(int width, int height, int frameCount, bool withTransparency = false);

// A GIF written byte by byte: a screen with a two-colour table and frames of one size at
// its top left, each a valid picture of index 0, or from frame firstBroken on a code
// size no decoder accepts (12). Thousands of frames cost a few bytes each. A frame too
// large to decode gets the data of its first rows only, as it is refused before its
// data is read.
imaging::Bytes FramesGif(int screenWidth, int screenHeight, int frames, int frameWidth, int frameHeight,
                         int firstBroken = -1);

// The palette the samples use: 16 colours, the last (index 15) black like index 0, so
// the transparent entry of a sample is never unique to begin with.
std::vector<imaging::Rgb> SamplePalette();

}  // namespace relaystrip::test
