/*
 * Builds test pictures in memory and returns them as encoded file bytes. SamplePalette and
 * Gradient make the colours and pixels, and PaletteFrame lays palette bands into a four-channel
 * Frame. SamplePicture and SampleAnimatedGif pass these to the codec for each type, and Must turns
 * a failed encode into an exception. FramesGif skips the encoders and writes a GIF byte by byte,
 * so frame sizes and broken frames can be set exactly.
 */
#include "tests/imaging/picture_samples.h"

#include <algorithm>
#include <stdexcept>

#include "imaging/codecs.h"
#include "imaging/picture.h"

namespace relaystrip::test {

using imaging::Bytes;
using imaging::Frame;
using imaging::PictureType;
using imaging::PixelBuffer;
using imaging::Rgb;

// Makes fifteen computed colours, then forces entry 0 to black and appends a sixteenth black
// entry, so indices 0 and 15 are equal; for i = 1 the colour is (17, 238, 97).
std::vector<Rgb> SamplePalette() {
    std::vector<Rgb> palette;
    for (int i = 0; i < 15; ++i) {
        palette.push_back({static_cast<std::uint8_t>(i * 17), static_cast<std::uint8_t>(255 - i * 17),
                           static_cast<std::uint8_t>((i * 97) & 0xFF)});
    }
    palette[0] = {0, 0, 0};
    palette.push_back({0, 0, 0});
    return palette;
}

PixelBuffer Gradient(int width, int height, int channels) {
    PixelBuffer pixels(width, height, channels);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = pixels.Row(y);
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = row + static_cast<std::size_t>(x) * static_cast<std::size_t>(channels);
            // Red runs from 0 at the left edge to 255 at the right, and max(1, ...) keeps a width
            // of 1 from dividing by zero; width 5, x = 2 gives 2 * 255 / 4 = 127.
            p[0] = static_cast<std::uint8_t>(x * 255 / std::max(1, width - 1));
            p[1] = static_cast<std::uint8_t>(y * 255 / std::max(1, height - 1));
            p[2] = 96;
            if (channels == 4) p[3] = 255;
        }
    }
    return pixels;
}

namespace {

// Palette picture: bands of palette colours, transparent (index 15) on the left quarter.
Frame PaletteFrame(int width, int height, bool withTransparency, int shift) {
    Frame frame;
    frame.palette = SamplePalette();
    frame.pixels = PixelBuffer(width, height, 4);
    if (withTransparency) frame.transparentIndex = 15;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = frame.pixels.Row(y) + static_cast<std::size_t>(x) * 4;
            if (withTransparency && x < width / 4) {
                p[0] = p[1] = p[2] = p[3] = 0;
                continue;
            }
            // Eight bands across and four down, plus shift, taken mod 14 plus 1, so opaque pixels
            // use only indices 1 to 14 and never the black entries 0 and 15; width 16, height 8, x
            // = 10, y = 0, shift 0 gives 5, so index 6.
            const Rgb c = frame.palette[static_cast<std::size_t>(
                ((x * 8 / std::max(1, width)) + y * 4 / std::max(1, height) + shift) % 14 + 1)];
            p[0] = c.r;
            p[1] = c.g;
            p[2] = c.b;
            p[3] = 255;
        }
    }
    return frame;
}

// An encoder reports failure as an empty optional; this throws instead, so a caller that returns
// gets bytes.
Bytes Must(std::optional<Bytes> bytes) {
    if (!bytes) throw std::runtime_error("sample picture could not be encoded");
    return std::move(*bytes);
}

}  // namespace

Bytes SamplePicture(PictureType type, int width, int height, bool withTransparency) {
    std::string error;
    switch (type) {
        case PictureType::Gif: {
            Frame frame = PaletteFrame(width, height, withTransparency, 0);
            return Must(imaging::gif::Encode(std::span<const Frame>(&frame, 1), 0, error));
        }
        case PictureType::Png: {
            // A transparent PNG is the palette frame, while an opaque one is a three-channel
            // gradient with no palette.
            if (withTransparency) return Must(imaging::png::Encode(PaletteFrame(width, height, true, 0), error));
            Frame frame;
            frame.pixels = Gradient(width, height, 3);
            return Must(imaging::png::Encode(frame, error));
        }
        case PictureType::Jpeg:
            return Must(imaging::jpeg::Encode(Gradient(width, height, 3), 90, error));
        case PictureType::Bmp: {
            PixelBuffer pixels = Gradient(width, height, withTransparency ? 4 : 3);
            if (withTransparency) {
                for (int y = 0; y < height; ++y) {
                    // Byte x * 4 + 3 is the alpha of pixel x, so zeroing it makes the left quarter
                    // transparent.
                    for (int x = 0; x < width / 4; ++x) pixels.Row(y)[static_cast<std::size_t>(x) * 4 + 3] = 0;
                }
            }
            return Must(imaging::bmp::Encode(pixels));
        }
        case PictureType::Unknown:
            break;
    }
    throw std::runtime_error("no sample for this type");
}

Bytes SampleAnimatedGif(int width, int height, int frameCount, bool withTransparency) {
    std::vector<Frame> frames;
    for (int i = 0; i < frameCount; ++i) {
        Frame frame = PaletteFrame(width, height, withTransparency, i);
        frame.delayCentiseconds = 10;
        frames.push_back(std::move(frame));
    }
    std::string error;
    return Must(imaging::gif::Encode(frames, 0, error));
}

Bytes FramesGif(int screenWidth, int screenHeight, int frames, int frameWidth, int frameHeight, int firstBroken) {
    // Writes a little-endian 16-bit value, so 300 goes out as 0x2C then 0x01.
    auto le16 = [](Bytes& out, int v) {
        out.push_back(static_cast<std::uint8_t>(v & 0xFF));
        out.push_back(static_cast<std::uint8_t>(v >> 8));
    };
    Bytes out = {'G', 'I', 'F', '8', '9', 'a'};
    le16(out, screenWidth);
    le16(out, screenHeight);
    // Packed byte 0x80 declares a global colour table with size field 0, which means two entries;
    // then come background index 0, aspect 0, and the entries black and white.
    out.insert(out.end(), {0x80, 0, 0, 0, 0, 0, 255, 255, 255});
    for (int i = 0; i < frames; ++i) {
        // An image descriptor at the screen's top left; packed byte 0 means no local table and no
        // interlacing.
        out.push_back(0x2C);
        le16(out, 0);
        le16(out, 0);
        le16(out, frameWidth);
        le16(out, frameHeight);
        out.push_back(0);
        if (firstBroken >= 0 && i >= firstBroken) {
            // Code size 12, then one sub-block holding a single zero byte, then the block
            // terminator.
            out.insert(out.end(), {0x0C, 0x01, 0x00, 0x00});
            continue;
        }
        // Code size 2 (clear 4, end 5, 3-bit codes); for every pixel the code 0 after a
        // clear, then the end code, packed low bits first.
        out.push_back(2);
        // At most 16 rows and 4096 pixels get data, so a 100x100 frame carries min(1600, 4096) =
        // 1600 pixel codes.
        const int pixels = std::min(frameWidth * std::min(frameHeight, 16), 4096);
        std::vector<int> codes;
        // A clear before each pixel means no table entry is ever added, so every code stays 3 bits
        // wide.
        for (int p = 0; p < pixels; ++p) codes.insert(codes.end(), {4, 0});
        codes.push_back(5);
        Bytes data;
        unsigned bits = 0, count = 0;
        for (int code : codes) {
            // Codes go in at bit offset count and whole bytes leave low first: codes 4, 0, 4 give
            // 4 + (4 << 6) = 260, so the first byte is 0x04 with one bit left over.
            bits |= static_cast<unsigned>(code) << count;
            count += 3;
            while (count >= 8) {
                data.push_back(static_cast<std::uint8_t>(bits & 0xFF));
                bits >>= 8;
                count -= 8;
            }
        }
        if (count > 0) data.push_back(static_cast<std::uint8_t>(bits));
        // The data goes out in sub-blocks of at most 255 bytes, each led by its length; the zero
        // after them ends the frame.
        for (std::size_t at = 0; at < data.size(); at += 255) {
            const std::size_t n = std::min<std::size_t>(255, data.size() - at);
            out.push_back(static_cast<std::uint8_t>(n));
            out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(at),
                       data.begin() + static_cast<std::ptrdiff_t>(at + n));
        }
        out.push_back(0);
    }
    out.push_back(0x3B);
    return out;
}

}  // namespace relaystrip::test
