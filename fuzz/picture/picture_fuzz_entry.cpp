/*
 * Feeds one input through the picture loader: a probe, three decodes with altered options, then a
 * full decode that is turned into a bitmap, resampled and re-encoded in four formats, plus an
 * animated GIF of its frames. Every result is discarded; only crashes and sanitizer reports count.
 */
#include "fuzz/picture/picture_fuzz_entry.h"

#include <algorithm>
#include <span>

#include "imaging/picture.h"

int PictureFuzzEntry(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    imaging::LoadOptions options;
    options.maxPixels = 4'000'000;  // keeps each run fast and small
    (void)imaging::ProbePicture(bytes);

    imaging::LoadOptions scaled = options;
    scaled.minWidth = 16;
    scaled.minHeight = 16;
    (void)imaging::Picture::FromBytes(bytes, scaled);

    imaging::LoadOptions shrinking = options;
    shrinking.frameWidth = 7;
    shrinking.frameHeight = 5;
    (void)imaging::Picture::FromBytes(bytes, shrinking);
    imaging::LoadOptions firstFrameOnly = options;
    firstFrameOnly.keptFrames = 1;
    (void)imaging::Picture::FromBytes(bytes, firstFrameOnly);

    imaging::Picture picture = imaging::Picture::FromBytes(bytes, options);
    // The remaining steps need a decoded picture.
    if (!picture.IsValid()) return 0;
    (void)picture.MakeBitmap();
    if (picture.TransparentIndex() >= 0) picture.SetTransparentColor({1, 2, 3});
    // Each side stays at least 1: a 2x2 picture resamples to 1x1, since 2/3 is 0 and 2/3+1 is 1. A
    // failed resample ends the run.
    if (!picture.Resample(std::max(1, picture.Width() / 3), std::max(1, picture.Height() / 3 + 1))) return 0;
    for (auto type : {imaging::PictureType::Bmp, imaging::PictureType::Gif, imaging::PictureType::Jpeg,
                      imaging::PictureType::Png}) {
        (void)picture.Encode(type);
    }
    if (picture.FrameCount() > 1) {
        const auto& frames = picture.Frames();
        // At most eight frames go to the GIF encoder.
        const std::size_t count = std::min<std::size_t>(frames.size(), 8);
        (void)imaging::EncodeAnimatedGif(std::span(frames.data(), count), picture.LoopCount());
    }
    return 0;
}
