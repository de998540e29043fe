// Animated GIFs: frames composed onto the screen with their disposal, interlacing,
// transparency and timing kept through decode and encode.
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

#include "imaging/codecs.h"
#include "imaging/gif_layout.h"
#include "imaging/picture.h"
#include "tests/imaging/picture_samples.h"

namespace {

using imaging::Bytes;
using imaging::Picture;

// giflib output callback. UserData is the pointer given to EGifOpen, here GifWriter's m_bytes.
// Returning length reports that every byte was taken.
int WriteTo(GifFileType* gif, const GifByteType* data, int length) {
    auto* out = static_cast<Bytes*>(gif->UserData);
    out->insert(out->end(), data, data + length);
    return length;
}

// Writes GIFs frame by frame the way other programs do (partial frames, offsets,
// disposal modes), which our own encoder never produces.
class GifWriter {
public:
    // Opens an encoder that writes into m_bytes and marks it GIF89 so graphics control extensions
    // can be written. Declares a screen whose 4-colour global map is black, red, green, blue, so
    // pixel indices 0 to 3 map to K, R, G, B.
    GifWriter(int width, int height) {
        int error = 0;
        m_gif = EGifOpen(&m_bytes, WriteTo, &error);
        EGifSetGifVersion(m_gif, true);
        GifColorType colors[4] = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
        ColorMapObject* map = GifMakeMapObject(4, colors);
        EGifPutScreenDesc(m_gif, width, height, 8, 0, map);
        GifFreeMapObject(map);
    }

    // Each frame is a graphics control extension with the disposal, no user input, a delay of 7
    // and the transparent index. An image descriptor at left and top follows, then the rows.
    // Height is derived as pixel count / width, so {0, 2} at width 2 is one row.
    void Frame(int left, int top, int width, const std::vector<GifPixelType>& pixels, int disposal,
               int transparent = NO_TRANSPARENT_COLOR, bool interlace = false) {
        GraphicsControlBlock control{disposal, false, 7, transparent};
        GifByteType extension[4];
        EGifGCBToExtension(&control, extension);
        EGifPutExtension(m_gif, GRAPHICS_EXT_FUNC_CODE, 4, extension);
        const int height = static_cast<int>(pixels.size()) / width;
        EGifPutImageDesc(m_gif, left, top, width, height, interlace, nullptr);
        // EGifPutLine takes a non-const pointer, hence the copy.
        std::vector<GifPixelType> copy = pixels;
        std::vector<int> order;
        if (interlace) {
            // The GIF interlace passes take every 8th row from 0, every 8th from 4, every 4th from
            // 2, then every 2nd from 1. For 10 rows the order is 0,8,4,2,6,1,3,5,7,9.
            for (int start : {0, 4, 2, 1}) {
                for (int y = start; y < height; y += (start == 0 || start == 4) ? 8 : (start == 2 ? 4 : 2))
                    order.push_back(y);
            }
        } else {
            for (int y = 0; y < height; ++y) order.push_back(y);
        }
        for (int y : order) EGifPutLine(m_gif, copy.data() + y * width, width);
    }

    // Closing writes the trailer, so this must follow the last Frame. m_bytes then holds the whole
    // file.
    Bytes Finish() {
        EGifCloseFile(m_gif, nullptr);
        return m_bytes;
    }

private:
    GifFileType* m_gif = nullptr;
    Bytes m_bytes;
};

// Colour letters of one row: R, G, B, K (black) or . (transparent).
std::string Row(const Picture& picture, int y) {
    const auto bitmap = picture.MakeBitmap();
    std::string out;
    for (int x = 0; x < bitmap.width; ++x) {
        const std::uint8_t* p = bitmap.Row(y) + static_cast<std::size_t>(x) * 4;
        if (p[3] == 0)
            out += '.';
        else if (p[0] == 255)
            out += 'R';
        else if (p[1] == 255)
            out += 'G';
        else if (p[2] == 255)
            out += 'B';
        else
            out += 'K';
    }
    return out;
}

// Frame 1 draws GG at x=1..2 and is cleared to background, which shows as transparent. Frame 2
// then shows R..B, and DISPOSE_PREVIOUS restores R..R. Frame 3's index 0 is transparent, so x=0
// keeps R, x=1 becomes G and x=2 stays clear, giving RG.R.
TEST(GifCodec, FramesAreComposedWithTheirDisposal) {
    GifWriter writer(4, 1);
    writer.Frame(0, 0, 4, {1, 1, 1, 1}, DISPOSE_DO_NOT);
    writer.Frame(1, 0, 2, {2, 2}, DISPOSE_BACKGROUND);
    writer.Frame(3, 0, 1, {3}, DISPOSE_PREVIOUS);
    writer.Frame(0, 0, 2, {0, 2}, DISPOSE_DO_NOT, 0);  // index 0 transparent: the left pixel shows through
    Picture picture = Picture::FromBytes(writer.Finish());
    ASSERT_TRUE(picture.IsValid()) << picture.ErrorText();
    ASSERT_EQ(picture.FrameCount(), 4);
    const char* expected[] = {"RRRR", "RGGR", "R..B", "RG.R"};
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(picture.SelectFrame(i));
        EXPECT_EQ(Row(picture, 0), expected[i]) << "frame " << i;
        EXPECT_EQ(picture.SelectedFrameData().delayCentiseconds, 7);
    }
    // This reflects the last frame selected, frame 3, whose transparent index is 0.
    EXPECT_EQ(picture.TransparentIndex(), 0);
}

TEST(GifCodec, InterlacedRowsLandInPlace) {
    GifWriter writer(1, 10);
    std::vector<GifPixelType> column;
    // Indices y % 3 + 1 give 1,2,3 repeating. Rows only read RGBRGB... if the decoder undoes the
    // interlaced order.
    for (int y = 0; y < 10; ++y) column.push_back(static_cast<GifPixelType>(y % 3 + 1));
    writer.Frame(0, 0, 1, column, DISPOSE_DO_NOT, NO_TRANSPARENT_COLOR, true);
    const Picture picture = Picture::FromBytes(writer.Finish());
    ASSERT_TRUE(picture.IsValid()) << picture.ErrorText();
    std::string rows;
    for (int y = 0; y < 10; ++y) rows += Row(picture, y);
    EXPECT_EQ(rows, "RGBRGBRGBR");
}

TEST(GifCodec, AnimationKeepsFramesDelaysAndTransparency) {
    const Bytes bytes = relaystrip::test::SampleAnimatedGif(64, 48, 5, true);
    Picture picture = Picture::FromBytes(bytes);
    ASSERT_TRUE(picture.IsValid()) << picture.ErrorText();
    ASSERT_EQ(picture.FrameCount(), 5);
    EXPECT_EQ(picture.LoopCount(), 0);
    // The resample comes before encoding, so the re-read frames must be 32 wide.
    ASSERT_TRUE(picture.Resample(32, 24));

    const auto encoded = imaging::EncodeAnimatedGif(picture.Frames(), picture.LoopCount());
    ASSERT_TRUE(encoded);
    Picture again = Picture::FromBytes(*encoded);
    ASSERT_TRUE(again.IsValid()) << again.ErrorText();
    ASSERT_EQ(again.FrameCount(), 5);
    // The set drops equal bitmaps, so a size of 5 means no two frames are the same.
    std::set<std::vector<std::uint8_t>> distinct;
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(again.SelectFrame(i));
        EXPECT_EQ(again.Width(), 32);
        EXPECT_EQ(again.SelectedFrameData().delayCentiseconds, 10);
        // The encoder is expected to keep index 15 as transparent. The decoded alpha at x=0 of row
        // 10 then shows it still applied and x=20 opaque.
        EXPECT_EQ(again.TransparentIndex(), 15);
        const auto bitmap = again.MakeBitmap();
        EXPECT_EQ(bitmap.Row(10)[3], 0) << "frame " << i;
        EXPECT_EQ(bitmap.Row(10)[20 * 4 + 3], 255) << "frame " << i;
        distinct.insert(bitmap.data);
    }
    EXPECT_EQ(distinct.size(), 5u);
}

// Noise and long runs in 256 colours fill the code table many times over and make the
// codes that stand for the string being defined; narrow and wide shapes make strings
// longer than a row and rows shorter than a data block.
TEST(GifCodec, EveryIndexSurvivesTheCodeTable) {
    struct Case {
        int width;
        int height;
    };
    // 1 x 3000 has one-pixel rows, and 4000 x 3 has rows far longer than a 255-byte data block.
    const Case cases[] = {{301, 203}, {1, 3000}, {4000, 3}};
    // Fixed seed, so the noise and any failure reproduce exactly.
    std::mt19937 random(7);
    for (const Case& c : cases) {
        imaging::Frame frame;
        // Entry i has red equal to i, so all 256 colours differ and each pixel maps back to
        // exactly one index.
        for (int i = 0; i < 256; ++i)
            frame.palette.push_back(
                {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i), static_cast<std::uint8_t>(i * 7)});
        frame.pixels = imaging::PixelBuffer(c.width, c.height, 3);
        const std::size_t count = static_cast<std::size_t>(c.width) * static_cast<std::size_t>(c.height);
        std::vector<std::uint8_t> indices(count);
        for (std::size_t i = 0; i < count; ++i) {
            // Switches every 1500 pixels between noise and runs, and a run's index changes every
            // 700 pixels. Pixels 1500 to 2099 are index 2, 2100 to 2799 index 3, and 2800 to 2999
            // index 4.
            const bool run = (i / 1500) % 2 == 1;
            indices[i] = static_cast<std::uint8_t>(run ? (i / 700) % 256 : random() % 256);
            const imaging::Rgb colour = frame.palette[indices[i]];
            frame.pixels.data[i * 3] = colour.r;
            frame.pixels.data[i * 3 + 1] = colour.g;
            frame.pixels.data[i * 3 + 2] = colour.b;
        }
        std::string error;
        const auto bytes = imaging::gif::Encode(std::span<const imaging::Frame>(&frame, 1), 0, error);
        ASSERT_TRUE(bytes) << error;
        const Picture picture = Picture::FromBytes(*bytes);
        ASSERT_TRUE(picture.IsValid()) << c.width << "x" << c.height << ": " << picture.ErrorText();
        const auto bitmap = picture.MakeBitmap();
        std::size_t wrong = 0;
        for (std::size_t i = 0; i < count; ++i) {
            const imaging::Rgb colour = frame.palette[indices[i]];
            const std::uint8_t* p = bitmap.data.data() + i * 4;
            // A pixel counts as wrong if any channel differs or alpha is not 255.
            wrong += p[0] != colour.r || p[1] != colour.g || p[2] != colour.b || p[3] != 255;
        }
        EXPECT_EQ(wrong, 0u) << c.width << "x" << c.height;
    }
}

TEST(GifCodec, MissingTrailerIsAcceptedButACutFrameIsNot) {
    Bytes bytes = relaystrip::test::SampleAnimatedGif(20, 10, 2);
    // 0x3B is the GIF trailer byte.
    ASSERT_EQ(bytes.back(), 0x3B);
    bytes.pop_back();
    const Picture withoutTrailer = Picture::FromBytes(bytes);
    ASSERT_TRUE(withoutTrailer.IsValid()) << withoutTrailer.ErrorText();
    EXPECT_EQ(withoutTrailer.FrameCount(), 2);

    ASSERT_GT(bytes.size(), 10u);
    // Removing ten more bytes cuts into the last frame's data, which must be refused.
    bytes.erase(bytes.end() - 10, bytes.end());
    EXPECT_FALSE(Picture::FromBytes(bytes).IsValid());
}

// The frame count and the work of all frames are judged from the blocks before a
// screen is made: the refusal names the budget even when the first frame's data is
// broken, which a decoder that had started on it would have reported instead.
TEST(GifCodec, FramesPastTheBudgetAreRefusedFromTheBlocksAlone) {
    struct Case {
        const char* name;
        int screenWidth, screenHeight, frames, frameWidth, frameHeight;
        std::uint64_t maxPixels;
        const char* reason;  // empty: the picture loads
    };
    constexpr std::uint64_t kDefault = imaging::kDefaultMaxPixels;
    // 10 x 10 screens times 10000 frames is exactly 1,000,000 and loads, while 100 x 100 times 101
    // is 1,010,000 and is too large. A 65535 x 65535 frame on a 10 x 10 screen is too large under
    // the default budget.
    const Case cases[] = {
        {"12000 dots on a 100 x 100 screen", 100, 100, 12000, 1, 1, kDefault, "too many frames"},
        {"one frame past the frame cap", 10, 10, 10001, 1, 1, kDefault, "too many frames"},
        {"screens filling the budget exactly", 10, 10, 10000, 1, 1, 1'000'000, ""},
        {"screens one frame past the budget", 100, 100, 101, 1, 1, 1'000'000, "too large"},
        {"a frame far larger than its screen", 10, 10, 1, 65535, 65535, kDefault, "too large"},
    };
    for (const Case& c : cases) {
        const Bytes good =
            relaystrip::test::FramesGif(c.screenWidth, c.screenHeight, c.frames, c.frameWidth, c.frameHeight);
        // The only difference from good is the extra argument 0.
        const Bytes broken =
            relaystrip::test::FramesGif(c.screenWidth, c.screenHeight, c.frames, c.frameWidth, c.frameHeight, 0);
        imaging::LoadOptions options;
        options.maxPixels = c.maxPixels;
        std::string error;
        // ReadLayout walks only the block structure against the budget. On refusal it returns
        // empty and leaves a reason in error.
        const auto layout = imaging::gif::ReadLayout(good, c.maxPixels, error);
        if (*c.reason == '\0') {
            ASSERT_TRUE(layout) << c.name << ": " << error;
            EXPECT_EQ(layout->frames, static_cast<std::uint64_t>(c.frames)) << c.name;
            const Picture picture = Picture::FromBytes(good, options);
            EXPECT_EQ(picture.FrameCount(), c.frames) << c.name << ": " << picture.ErrorText();
            const Picture decoded = Picture::FromBytes(broken, options);
            EXPECT_FALSE(decoded.IsValid()) << c.name;
            // Under budget, the broken file must fail for some reason other than the budget ones,
            // all of which contain "too".
            EXPECT_EQ(decoded.ErrorText().find("too"), std::string::npos) << c.name << ": " << decoded.ErrorText();
            continue;
        }
        EXPECT_FALSE(layout) << c.name;
        // Both files must give the same budget reason, showing the verdict comes before any frame
        // data is decoded.
        for (const Bytes& bytes : {good, broken}) {
            const Picture picture = Picture::FromBytes(bytes, options);
            EXPECT_FALSE(picture.IsValid()) << c.name;
            EXPECT_NE(picture.ErrorText().find(c.reason), std::string::npos) << c.name << ": " << picture.ErrorText();
        }
    }
}

TEST(GifCodec, BlocksCutShortOrUnknownAreRefusedBeforeDecoding) {
    const Bytes whole = relaystrip::test::FramesGif(4, 4, 3, 2, 2);
    std::string error;
    ASSERT_TRUE(imaging::gif::ReadLayout(whole, imaging::kDefaultMaxPixels, error)) << error;
    Bytes unknown = whole;
    // An unknown 0x99 byte is inserted just before the trailer, where a block introducer is
    // expected.
    unknown.insert(unknown.end() - 1, 0x99);
    Bytes noTrailer = whole;
    noTrailer.pop_back();
    struct Case {
        const char* name;
        Bytes bytes;
        const char* reason;
    };
    // The signature and screen descriptor take 13 bytes, so a 15-byte cut ends past them. The end
    // - 3 cut lands inside the last frame's data.
    const Case cases[] = {
        {"cut inside the last frame", Bytes(whole.begin(), whole.end() - 3), "ends inside a block"},
        {"cut inside the colour table", Bytes(whole.begin(), whole.begin() + 15), "ends inside a block"},
        {"unknown record", unknown, "unexpected record"},
        {"screen only", Bytes(whole.begin(), whole.begin() + 19), "no frames"},
        {"no trailer", noTrailer, ""},
    };
    for (const Case& c : cases) {
        const auto layout = imaging::gif::ReadLayout(c.bytes, imaging::kDefaultMaxPixels, error);
        const Picture picture = Picture::FromBytes(c.bytes);
        // A missing trailer must pass both the layout check and a full decode of all 3 frames.
        if (*c.reason == '\0') {
            EXPECT_TRUE(layout) << c.name << ": " << error;
            EXPECT_EQ(picture.FrameCount(), 3) << c.name << ": " << picture.ErrorText();
            continue;
        }
        EXPECT_FALSE(layout) << c.name;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
        EXPECT_FALSE(picture.IsValid()) << c.name;
    }
}

// Shrinking an animation resamples each frame as it is drawn: the frames come out at
// the asked size with exactly the pixels of a full decode resampled afterwards.
TEST(GifCodec, FramesResampledWhileDecodingMatchAFullDecode) {
    const Bytes bytes = relaystrip::test::SampleAnimatedGif(64, 48, 5, true);
    imaging::LoadOptions options;
    options.frameWidth = 21;
    options.frameHeight = 16;
    Picture shrunk = Picture::FromBytes(bytes, options);
    // The full decode is resampled afterwards, and the frames decoded with frameWidth and
    // frameHeight must equal it exactly, palette and transparency included.
    Picture full = Picture::FromBytes(bytes);
    ASSERT_TRUE(shrunk.IsValid()) << shrunk.ErrorText();
    ASSERT_TRUE(full.Resample(21, 16));
    ASSERT_EQ(shrunk.FrameCount(), 5);
    EXPECT_EQ(shrunk.SourceWidth(), 64);
    for (int i = 0; i < 5; ++i) {
        // Return values are not checked here; FrameCount was asserted to be 5 above.
        shrunk.SelectFrame(i);
        full.SelectFrame(i);
        EXPECT_EQ(shrunk.Width(), 21);
        EXPECT_EQ(shrunk.Height(), 16);
        EXPECT_EQ(shrunk.MakeBitmap().data, full.MakeBitmap().data) << "frame " << i;
        EXPECT_EQ(shrunk.SelectedFrameData().palette, full.SelectedFrameData().palette);
        EXPECT_EQ(shrunk.TransparentIndex(), full.TransparentIndex());
    }
}

// Checking a picture that is sent as it is keeps one frame, yet still decodes them all.
TEST(GifCodec, KeepingOneFrameStillDecodesEveryFrame) {
    imaging::LoadOptions options;
    options.keptFrames = 1;
    const Picture one = Picture::FromBytes(relaystrip::test::SampleAnimatedGif(20, 10, 6), options);
    ASSERT_TRUE(one.IsValid()) << one.ErrorText();
    // Only one frame is kept from the six in the file.
    EXPECT_EQ(one.FrameCount(), 1);

    const Bytes lastBroken = relaystrip::test::FramesGif(4, 4, 3, 2, 2, 2);
    std::string error;
    // The layout passes, so the later failure comes from decoding a frame past the one kept.
    ASSERT_TRUE(imaging::gif::ReadLayout(lastBroken, imaging::kDefaultMaxPixels, error)) << error;
    const Picture broken = Picture::FromBytes(lastBroken, options);
    EXPECT_FALSE(broken.IsValid());
    options.keptFrames = 0;
    // Keeping one frame or all of them gives the same error, so frames after the first are still
    // decoded.
    EXPECT_EQ(Picture::FromBytes(lastBroken, options).ErrorText(), broken.ErrorText());
    EXPECT_TRUE(Picture::FromBytes(relaystrip::test::FramesGif(4, 4, 3, 2, 2), options).IsValid());
}

TEST(GifCodec, TrueColourFramesGetAPaletteAndATransparentEntry) {
    imaging::Frame frame;
    frame.pixels = relaystrip::test::Gradient(30, 20, 4);
    // Offset 3 of each row is the alpha of pixel x=0, so the left column becomes transparent.
    for (int y = 0; y < 20; ++y) frame.pixels.Row(y)[3] = 0;  // left column transparent
    std::string error;
    const auto bytes = imaging::gif::Encode(std::span<const imaging::Frame>(&frame, 1), 0, error);
    ASSERT_TRUE(bytes) << error;
    const Picture picture = Picture::FromBytes(*bytes);
    ASSERT_TRUE(picture.IsValid());
    EXPECT_GE(picture.TransparentIndex(), 0);
    const auto bitmap = picture.MakeBitmap();
    EXPECT_EQ(bitmap.Row(3)[3], 0);
    // Offset 7 is the alpha of pixel x=1, and 29*4 is the red of the last pixel, expected within
    // 30 of 255.
    EXPECT_EQ(bitmap.Row(3)[7], 255);
    EXPECT_NEAR(bitmap.Row(3)[29 * 4], 255, 30);
}

// Frames with palettes of their own get local colour tables, frames with the first
// frame's palette none; every frame reads back in its own colours.
TEST(GifCodec, FramesWithDifferentPalettesKeepTheirColours) {
    const std::vector<imaging::Rgb> first = {{255, 0, 0}, {0, 0, 0}};
    const std::vector<imaging::Rgb> second = {{0, 255, 0}, {0, 0, 255}};
    std::vector<imaging::Frame> frames(4);
    // Frames alternate between the two palettes, and each frame is filled with its own palette's
    // entry 0: red, green, red, green.
    const std::vector<imaging::Rgb>* palettes[] = {&first, &second, &first, &second};
    for (std::size_t i = 0; i < frames.size(); ++i) {
        frames[i].palette = *palettes[i];
        frames[i].pixels = imaging::PixelBuffer(2, 1, 3);
        const imaging::Rgb c = palettes[i]->at(0);
        for (int x = 0; x < 2; ++x) {
            frames[i].pixels.data[static_cast<std::size_t>(x) * 3] = c.r;
            frames[i].pixels.data[static_cast<std::size_t>(x) * 3 + 1] = c.g;
            frames[i].pixels.data[static_cast<std::size_t>(x) * 3 + 2] = c.b;
        }
    }
    std::string error;
    const auto bytes = imaging::gif::Encode(frames, 0, error);
    ASSERT_TRUE(bytes) << error;
    Picture picture = Picture::FromBytes(*bytes);
    ASSERT_EQ(picture.FrameCount(), 4);
    const char* expected[] = {"RR", "GG", "RR", "GG"};
    for (int i = 0; i < 4; ++i) {
        picture.SelectFrame(i);
        EXPECT_EQ(Row(picture, 0), expected[i]) << "frame " << i;
    }
}

TEST(GifCodec, FramesOfDifferentSizesAreNotEncoded) {
    std::vector<imaging::Frame> frames(2);
    // 4 x 4 against 5 x 4 must be refused with a non-empty error and no bytes.
    frames[0].pixels = relaystrip::test::Gradient(4, 4);
    frames[1].pixels = relaystrip::test::Gradient(5, 4);
    std::string error;
    EXPECT_FALSE(imaging::gif::Encode(frames, 0, error));
    EXPECT_FALSE(error.empty());
}

}  // namespace
