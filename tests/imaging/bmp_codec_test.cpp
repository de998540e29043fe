// Hand-made bitmaps in every layout the codec reads.
#include <gtest/gtest.h>

#include "imaging/codecs.h"
#include "imaging/picture.h"

namespace {

using imaging::Bytes;

// Describes one bitmap for BuildBmp: headerSize 12 selects the core header with 16-bit sizes, and
// any other value selects the info header. Masks follow the header, then the palette, then the
// pixels. The defaults give an uncompressed 24-bit info header.
struct BmpSpec {
    std::uint32_t headerSize = 40;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::uint16_t bitCount = 24;
    std::uint32_t compression = 0;
    // Each entry is written little-endian, so on disk it reads blue, green, red and then a zero
    // pad byte, which core headers drop.
    std::vector<std::uint32_t> palette;  // 0x00RRGGBB
    std::vector<std::uint32_t> masks;    // after a 40-byte header
    // Copied verbatim after the palette, so row padding to four bytes and any RLE codes must
    // already be in it.
    Bytes pixels;
};

// Appends the low size bytes of value, least significant first: Put(b, 0x1234, 2) appends 0x34
// then 0x12. With size 2 a negative height keeps only its low 16 bits.
void Put(Bytes& b, std::uint32_t value, int size) {
    for (int i = 0; i < size; ++i) b.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// The pixel offset is worked out before anything is written. It is 14 for the file header, plus
// headerSize, plus 4 per mask, plus the palette bytes. For FourBit that is 14 + 40 + 0 + 4*4 = 70,
// and the size field is 70 + 4 = 74.
Bytes BuildBmp(const BmpSpec& spec) {
    const bool core = spec.headerSize == 12;
    const std::size_t paletteBytes = spec.palette.size() * (core ? 3 : 4);
    const std::uint32_t offset =
        static_cast<std::uint32_t>(14 + spec.headerSize + spec.masks.size() * 4 + paletteBytes);
    Bytes b = {'B', 'M'};
    Put(b, offset + static_cast<std::uint32_t>(spec.pixels.size()), 4);
    // The two 16-bit reserved fields, written together as one zero.
    Put(b, 0, 4);
    Put(b, offset, 4);
    Put(b, spec.headerSize, 4);
    if (core) {
        Put(b, static_cast<std::uint32_t>(spec.width), 2);
        Put(b, static_cast<std::uint32_t>(spec.height), 2);
        Put(b, 1, 2);
        Put(b, spec.bitCount, 2);
    } else {
        Put(b, static_cast<std::uint32_t>(spec.width), 4);
        Put(b, static_cast<std::uint32_t>(spec.height), 4);
        Put(b, 1, 2);
        Put(b, spec.bitCount, 2);
        Put(b, spec.compression, 4);
        Put(b, static_cast<std::uint32_t>(spec.pixels.size()), 4);
        Put(b, 2835, 4);
        Put(b, 2835, 4);
        // Colours used equals the palette entry count, so it is 0 for the true-colour specs.
        Put(b, static_cast<std::uint32_t>(spec.palette.size()), 4);
        // The loop below only pads a header size above 40. A header size of 20 still gets all 40
        // bytes written, while the offset counts only 20.
        Put(b, 0, 4);
        while (b.size() < 14 + spec.headerSize) b.push_back(0);
    }
    for (std::uint32_t mask : spec.masks) Put(b, mask, 4);
    // Three bytes per entry for core headers and four otherwise, matching paletteBytes.
    for (std::uint32_t color : spec.palette) Put(b, color, core ? 3 : 4);
    // Appended last, so the pixels start exactly at the offset written in the file header.
    b.insert(b.end(), spec.pixels.begin(), spec.pixels.end());
    return b;
}

struct Expect {
    int x, y;
    std::uint8_t r, g, b;
};

// width and height are what the decoder must report, so they stay positive when spec.height is
// negative for top-down rows. pixels lists sampled points only.
struct BmpCase {
    const char* name;
    BmpSpec spec;
    int width, height;
    std::vector<Expect> pixels;
};

// Index 1 is red, 2 green and 3 blue.
const std::vector<std::uint32_t> kFour = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF};

// Specs follow the field order headerSize, width, height, bitCount, compression, palette, masks,
// pixels. In OneBitBottomUp each row is 4 bytes. The first stored row, 0x80, becomes y=1 as white
// then black. The second, 0x40, becomes y=0 as black then white. In TwentyFourBit the stored bytes
// 0x10,0x20,0x30 are blue, green, red, so y=1 reads as 0x30,0x20,0x10.
std::vector<BmpCase> Cases() {
    // In Rle8, the codes 02 1 and 02 2 draw red-red-green-green on the bottom row, and 00 00 ends
    // that line. Next, 00 03 gives the absolute indices 3,2,1 plus a pad byte, 01 3 adds one blue,
    // and 00 01 ends the bitmap. Rle4's 04 12 alternates indices 1 and 2 over four pixels. In
    // SixteenBit555 the pixel 0x7C00 is full red and 0x03E0 full green.
    return {
        {"OneBitBottomUp",
         {40, 2, 2, 1, 0, {0x000000, 0xFFFFFF}, {}, {0x80, 0, 0, 0, 0x40, 0, 0, 0}},
         2,
         2,
         {{0, 0, 0, 0, 0}, {1, 0, 255, 255, 255}, {0, 1, 255, 255, 255}, {1, 1, 0, 0, 0}}},
        {"FourBit",
         {40, 3, 1, 4, 0, kFour, {}, {0x12, 0x30, 0, 0}},
         3,
         1,
         {{0, 0, 255, 0, 0}, {1, 0, 0, 255, 0}, {2, 0, 0, 0, 255}}},
        {"EightBitTopDown",
         {40, 2, -2, 8, 0, kFour, {}, {1, 2, 0, 0, 3, 0, 0, 0}},
         2,
         2,
         {{0, 0, 255, 0, 0}, {1, 0, 0, 255, 0}, {0, 1, 0, 0, 255}, {1, 1, 0, 0, 0}}},
        {"SixteenBit565",
         {40, 1, 1, 16, 3, {}, {0xF800, 0x07E0, 0x001F}, {0x00, 0xF8, 0, 0}},
         1,
         1,
         {{0, 0, 255, 0, 0}}},
        {"SixteenBit555",
         {40, 2, 1, 16, 0, {}, {}, {0x00, 0x7C, 0xE0, 0x03}},
         2,
         1,
         {{0, 0, 255, 0, 0}, {1, 0, 0, 255, 0}}},
        {"TwentyFourBit",
         {40, 1, 2, 24, 0, {}, {}, {0x10, 0x20, 0x30, 0, 0x01, 0x02, 0x03, 0}},
         1,
         2,
         {{0, 1, 0x30, 0x20, 0x10}, {0, 0, 3, 2, 1}}},
        {"ThirtyTwoBitIgnoresPadByte",
         {40, 1, 1, 32, 0, {}, {}, {0x10, 0x20, 0x30, 0x00}},
         1,
         1,
         {{0, 0, 0x30, 0x20, 0x10}}},
        {"CoreHeader", {12, 1, 1, 24, 0, {}, {}, {0x10, 0x20, 0x30, 0}}, 1, 1, {{0, 0, 0x30, 0x20, 0x10}}},
        {"Rle8",
         {40, 4, 2, 8, 1, kFour, {}, {0x02, 1, 0x02, 2, 0x00, 0x00, 0x00, 0x03, 3, 2, 1, 0x00, 0x01, 3, 0x00, 0x01}},
         4,
         2,
         {{0, 0, 0, 0, 255},
          {1, 0, 0, 255, 0},
          {2, 0, 255, 0, 0},
          {3, 0, 0, 0, 255},
          {0, 1, 255, 0, 0},
          {3, 1, 0, 255, 0}}},
        {"Rle4",
         {40, 4, 1, 4, 2, kFour, {}, {0x04, 0x12, 0x00, 0x01}},
         4,
         1,
         {{0, 0, 255, 0, 0}, {1, 0, 0, 255, 0}, {2, 0, 255, 0, 0}, {3, 0, 0, 255, 0}}},
    };
}

TEST(BmpCodec, ReadsEveryLayout) {
    for (const BmpCase& c : Cases()) {
        const imaging::Picture picture = imaging::Picture::FromBytes(BuildBmp(c.spec));
        // An ASSERT ends the whole test, so the cases after a refused one are not reached.
        ASSERT_TRUE(picture.IsValid()) << c.name << ": " << picture.ErrorText();
        EXPECT_EQ(picture.Type(), imaging::PictureType::Bmp) << c.name;
        EXPECT_EQ(picture.Width(), c.width) << c.name;
        EXPECT_EQ(picture.Height(), c.height) << c.name;
        const auto bitmap = picture.MakeBitmap();
        for (const Expect& e : c.pixels) {
            // Row(y) counts from the top whatever the stored order, and each pixel is four bytes
            // of RGBA.
            const std::uint8_t* p = bitmap.Row(e.y) + static_cast<std::size_t>(e.x) * 4;
            EXPECT_EQ(p[0], e.r) << c.name << " at " << e.x << "," << e.y;
            EXPECT_EQ(p[1], e.g) << c.name << " at " << e.x << "," << e.y;
            EXPECT_EQ(p[2], e.b) << c.name << " at " << e.x << "," << e.y;
            // Alpha must be opaque for every layout, including the 32-bit case whose fourth byte
            // is zero.
            EXPECT_EQ(p[3], 255) << c.name;
        }
    }
}

TEST(BmpCodec, PaletteBitmapsReportTheirPalette) {
    // Cases()[2] is EightBitTopDown, which uses kFour, so entry 1 is red and no entry is
    // transparent.
    const auto picture = imaging::Picture::FromBytes(BuildBmp(Cases()[2].spec));
    ASSERT_TRUE(picture.IsValid());
    EXPECT_EQ(picture.PaletteSize(), 4);
    EXPECT_EQ(picture.PaletteColor(1), (imaging::Rgb{255, 0, 0}));
    EXPECT_EQ(picture.TransparentIndex(), -1);
}

TEST(BmpCodec, MalformedHeadersAreRefused) {
    struct Bad {
        const char* name;
        BmpSpec spec;
    };
    // RowsMissing needs 4 rows of 12 bytes, which is 48, yet gives 4. RleWithoutEnd stops after
    // one run with no end code. OddHeaderSize declares 20 while 40 bytes are written. TopDownRle
    // pairs a negative height with RLE.
    const Bad cases[] = {
        {"ZeroWidth", {40, 0, 1, 24, 0, {}, {}, {0, 0, 0, 0}}},
        {"BitCountSeven", {40, 1, 1, 7, 0, {}, {}, {0, 0, 0, 0}}},
        {"Rle8WithTwentyFourBits", {40, 1, 1, 24, 1, {}, {}, {0, 0, 0, 0}}},
        {"TopDownRle", {40, 2, -1, 8, 1, kFour, {}, {0x02, 1, 0, 1}}},
        {"JpegInside", {40, 1, 1, 24, 4, {}, {}, {0, 0, 0, 0}}},
        {"RowsMissing", {40, 4, 4, 24, 0, {}, {}, {0, 0, 0, 0}}},
        {"RleWithoutEnd", {40, 4, 2, 8, 1, kFour, {}, {0x02, 1}}},
        {"OddHeaderSize", {20, 1, 1, 24, 0, {}, {}, {0, 0, 0, 0}}},
    };
    for (const Bad& c : cases) {
        const auto picture = imaging::Picture::FromBytes(BuildBmp(c.spec));
        // Only refusal is checked here, not the error text.
        EXPECT_FALSE(picture.IsValid()) << c.name;
    }
}

TEST(BmpCodec, EncodesTwentyFourAndThirtyTwoBits) {
    imaging::PixelBuffer rgba(3, 2, 4);
    // The 24 bytes hold values 0 to 230, so none wraps. An exact match shows that all four
    // channels, alpha included, come back.
    for (std::size_t i = 0; i < rgba.data.size(); ++i) rgba.data[i] = static_cast<std::uint8_t>(i * 10);
    const auto bytes = imaging::bmp::Encode(rgba);
    ASSERT_TRUE(bytes);
    const auto picture = imaging::Picture::FromBytes(*bytes);
    ASSERT_TRUE(picture.IsValid());
    EXPECT_EQ(picture.MakeBitmap().data, rgba.data);

    imaging::PixelBuffer rgb(5, 3, 3);
    for (std::size_t i = 0; i < rgb.data.size(); ++i) rgb.data[i] = static_cast<std::uint8_t>(i * 7);
    const auto bytes24 = imaging::bmp::Encode(rgb);
    ASSERT_TRUE(bytes24);
    // A 5-pixel row is 15 bytes, padded to 16. Three rows plus the 14-byte file header and the
    // 40-byte info header make 102 bytes, with no palette.
    EXPECT_EQ(bytes24->size(), 14u + 40u + 3u * 16u);  // rows padded to 16 bytes
    // SelectedFrameData keeps the decoded three-channel buffer, so it can be compared directly
    // with the RGB input.
    EXPECT_EQ(imaging::Picture::FromBytes(*bytes24).SelectedFrameData().pixels.data, rgb.data);
}

}  // namespace
