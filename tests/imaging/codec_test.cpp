// Format detection, round trips through every encoder and decoder, and the refusal of
// broken, truncated and oversized files.
#include <gtest/gtest.h>

#include <csetjmp>
#include <cstdio>
#include <string>

extern "C" {
#include <jpeglib.h>
}
#include <zlib.h>

#include "imaging/codecs.h"
#include "imaging/picture.h"
#include "tests/imaging/picture_samples.h"
#include "tests/support/temp_dir.h"

namespace {

using imaging::Bytes;
using imaging::Picture;
using imaging::PictureType;
using relaystrip::test::SamplePicture;

struct TypeCase {
    const char* name;
    PictureType type;
};

// Each format once. These drive the parameterised EachType tests and the loop in
// OversizedHeadersAreRefusedBeforeDecoding.
const TypeCase kTypes[] = {
    {"Bmp", PictureType::Bmp}, {"Gif", PictureType::Gif}, {"Jpeg", PictureType::Jpeg}, {"Png", PictureType::Png}};

class EachType : public ::testing::TestWithParam<TypeCase> {};

// Checks detection and the header-only probe first, then a full decode. It then encodes in the
// same type and compares the bitmaps byte by byte.
TEST_P(EachType, RoundTripKeepsSizeTypeAndColours) {
    const PictureType type = GetParam().type;
    const Bytes bytes = SamplePicture(type, 37, 23);
    EXPECT_EQ(imaging::DetectType(bytes), type);
    const auto info = imaging::ProbePicture(bytes);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->width, 37);
    EXPECT_EQ(info->height, 23);

    const Picture picture = Picture::FromBytes(bytes);
    ASSERT_TRUE(picture.IsValid()) << picture.ErrorText();
    EXPECT_EQ(picture.Type(), type);
    EXPECT_EQ(picture.Width(), 37);
    EXPECT_EQ(picture.Height(), 23);
    EXPECT_EQ(picture.FrameCount(), 1);

    // Re-encoded in its own type it reads back the same (within JPEG's loss).
    const auto again = picture.Encode(type);
    ASSERT_TRUE(again);
    const Picture second = Picture::FromBytes(*again);
    ASSERT_TRUE(second.IsValid()) << second.ErrorText();
    const auto a = picture.MakeBitmap();
    const auto b = second.MakeBitmap();
    ASSERT_EQ(a.data.size(), b.data.size());
    int worst = 0;
    // The subtraction promotes both uint8 values to int, so it can go negative before abs.
    for (std::size_t i = 0; i < a.data.size(); ++i) worst = std::max(worst, std::abs(a.data[i] - b.data[i]));
    EXPECT_LE(worst, type == PictureType::Jpeg ? 24 : 0);
}

// JPEG has no alpha: its transparent part is laid on white.
TEST_P(EachType, TransparencySurvivesReencoding) {
    const PictureType type = GetParam().type;
    // A JPEG source cannot carry alpha, so the transparent input for the JPEG target is a PNG.
    const PictureType sourceType = type == PictureType::Jpeg ? PictureType::Png : type;
    const Picture picture = Picture::FromBytes(SamplePicture(sourceType, 40, 20, true));
    ASSERT_TRUE(picture.IsValid()) << picture.ErrorText();
    const auto encoded = picture.Encode(type);
    ASSERT_TRUE(encoded);
    const auto bitmap = Picture::FromBytes(*encoded).MakeBitmap();
    ASSERT_EQ(bitmap.width, 40);
    // Row(5)[0..3] is pixel x=0, inside the transparent left quarter. JPEG must show it opaque and
    // near white.
    if (type == PictureType::Jpeg) {
        EXPECT_EQ(bitmap.Row(5)[3], 255);
        EXPECT_GT(bitmap.Row(5)[0], 240);
        EXPECT_GT(bitmap.Row(5)[2], 240);
    } else {
        EXPECT_EQ(bitmap.Row(5)[3], 0) << "left quarter transparent";
    }
    // Offset 30*4+3 is the alpha of pixel x=30.
    EXPECT_EQ(bitmap.Row(5)[30 * 4 + 3], 255) << "rest opaque";
}

// Cut at several points, or with the bytes after the signature spoiled, every type is
// refused with a reason; none is padded into a picture.
TEST_P(EachType, BrokenFilesAreRefused) {
    const PictureType type = GetParam().type;
    const Bytes good = SamplePicture(type, 64, 48);
    std::vector<Bytes> broken;
    // Each cut keeps the first floor(size * cut) bytes. The 0.02 cut leaves only a few bytes of a
    // small file.
    for (const double cut : {0.02, 0.3, 0.6, 0.9}) {
        broken.emplace_back(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() * cut));
    }
    Bytes spoiled = good;
    // Bytes 8 to 39 become 0xFF, and the first eight bytes stay intact. A file shorter than 40
    // bytes is spoiled only up to its end.
    for (std::size_t i = 8; i < std::min<std::size_t>(spoiled.size(), 40); ++i) spoiled[i] = 0xFF;
    broken.push_back(spoiled);
    for (std::size_t i = 0; i < broken.size(); ++i) {
        const Picture picture = Picture::FromBytes(broken[i]);
        EXPECT_FALSE(picture.IsValid()) << "case " << i;
        // Every refusal must come with a non-empty reason.
        EXPECT_FALSE(picture.ErrorText().empty()) << "case " << i;
    }
}

// The param name becomes the test suffix, giving for example
// Imaging/EachType.BrokenFilesAreRefused/Png.
INSTANTIATE_TEST_SUITE_P(Imaging, EachType, ::testing::ValuesIn(kTypes),
                         [](const auto& info) { return std::string(info.param.name); });

// The .jpg file holds PNG bytes and must load as Png. Plain text, a missing file and empty bytes
// must all be refused.
TEST(PictureFormat, TypeComesFromContentNotName) {
    const relaystrip::test::TempDir dir;
    const auto path = dir / "really_a_png.jpg";
    const Bytes png = SamplePicture(PictureType::Png, 5, 5);
    ASSERT_TRUE(imaging::WriteFileBytes(path, png));
    const Picture picture = Picture::FromFile(path);
    ASSERT_TRUE(picture.IsValid());
    EXPECT_EQ(picture.Type(), PictureType::Png);

    const Bytes text = {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'};
    EXPECT_EQ(imaging::DetectType(text), PictureType::Unknown);
    EXPECT_FALSE(Picture::FromBytes(text).IsValid());
    EXPECT_FALSE(Picture::FromFile(dir / "missing.png").IsValid());
    EXPECT_FALSE(Picture::FromBytes({}).IsValid());
}

// Headers that claim a huge picture are refused before any pixel buffer is made.
TEST(PictureFormat, OversizedHeadersAreRefusedBeforeDecoding) {
    imaging::LoadOptions options;
    // The samples are 40 * 30 = 1200 pixels, over this limit of 1000, so every type must refuse
    // with "too large".
    options.maxPixels = 1000;
    for (const auto& c : kTypes) {
        const Bytes bytes = SamplePicture(c.type, 40, 30);  // 1200 pixels
        const Picture picture = Picture::FromBytes(bytes, options);
        EXPECT_FALSE(picture.IsValid()) << c.name;
        EXPECT_NE(picture.ErrorText().find("too large"), std::string::npos) << c.name << ": " << picture.ErrorText();
    }

    // A PNG header (with a correct checksum) claiming 60000 x 60000 over a few bytes.
    Bytes png = SamplePicture(PictureType::Png, 2, 2);
    // Width sits at bytes 16 to 19 and height at 20 to 23, big-endian. With bytes 16 and 17
    // already zero in a 2 x 2 sample, EA60 gives 0x0000EA60 = 60000.
    png[18] = 0xEA;
    png[19] = 0x60;
    png[22] = 0xEA;
    png[23] = 0x60;
    // The chunk CRC covers the 4-byte type plus the 13 data bytes, 17 bytes from offset 12. It is
    // stored big-endian at 29, which is 12 + 17.
    const uLong crc = crc32(0, png.data() + 12, 17);
    for (int i = 0; i < 4; ++i) png[29 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
    const Picture huge = Picture::FromBytes(png);
    EXPECT_FALSE(huge.IsValid());
    EXPECT_NE(huge.ErrorText().find("too large"), std::string::npos) << huge.ErrorText();
}

// The expected value is the smallest N in 1..8 whose N/8 scale keeps both sides at least the
// minimum. At 1600 x 1200, 1/8 gives 200 wide, too small, and 2/8 gives 400 x 300. At 400 x 350
// with minimum 320 x 280, 6/8 gives 300 and 7/8 gives 350 x 307. A picture smaller than the box
// gets 8, and an empty box gets 1.
TEST(JpegScale, SmallestDctScaleThatStillCoversTheBox) {
    struct Case {
        int width, height, minWidth, minHeight, expected;
    };
    const Case cases[] = {
        {4000, 3000, 320, 240, 1},                           // 500 x 375
        {1600, 1200, 320, 240, 2},                           // 400 x 300
        {640, 480, 320, 240, 4},                             // exactly half
        {641, 480, 320, 240, 4},   {639, 479, 320, 240, 4},  // half rounds up to 320 x 240
        {400, 350, 320, 280, 7},                             // 350 x 307
        {300, 250, 320, 266, 8},                             // growing: full size
        {4000, 3000, 0, 0, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(imaging::jpeg::ScaleNumeratorFor(c.width, c.height, c.minWidth, c.minHeight), c.expected)
            << c.width << "x" << c.height;
    }
}

TEST(JpegScale, ShrinkingDecodeGivesTheScaledSize) {
    const Bytes bytes = SamplePicture(PictureType::Jpeg, 1600, 1200);
    imaging::LoadOptions options;
    options.minWidth = 320;
    options.minHeight = 240;
    const Picture picture = Picture::FromBytes(bytes, options);
    ASSERT_TRUE(picture.IsValid());
    // A numerator of 2 turns 1600 x 1200 into 400 x 300, while SourceWidth and SourceHeight keep
    // the file's size.
    EXPECT_EQ(picture.Width(), 400);
    EXPECT_EQ(picture.Height(), 300);
    EXPECT_EQ(picture.SourceWidth(), 1600);
    EXPECT_EQ(picture.SourceHeight(), 1200);
    // The gradient is still a gradient: left edge dark red, right edge bright red.
    const auto bitmap = picture.MakeBitmap();
    // Index 0 is the red of the first pixel, and 399*4 the red of the last.
    EXPECT_LT(bitmap.Row(150)[0], 20);
    EXPECT_GT(bitmap.Row(150)[399 * 4], 235);
}

// CMYK files (as print tools write them, with the Adobe marker's inverted values) come
// out as RGB.
TEST(JpegCodec, CmykPicturesAreConvertedToRgb) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // jpeg_mem_dest fills buffer and size while compressing; the buffer is released with std::free
    // after jpeg_destroy_compress.
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = 16;
    cinfo.image_height = 16;
    cinfo.input_components = 4;
    cinfo.in_color_space = JCS_CMYK;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 95, TRUE);
    // The Adobe marker is what tells a reader that the stored CMYK values are inverted.
    cinfo.write_Adobe_marker = TRUE;
    jpeg_start_compress(&cinfo, TRUE);
    // Inverted CMYK for pure red: C=0 M=255 Y=255 K=0 stored as 255, 0, 0, 255.
    std::vector<unsigned char> row(16 * 4);
    for (int x = 0; x < 16; ++x) {
        row[static_cast<std::size_t>(x) * 4] = 255;
        row[static_cast<std::size_t>(x) * 4 + 1] = 0;
        row[static_cast<std::size_t>(x) * 4 + 2] = 0;
        row[static_cast<std::size_t>(x) * 4 + 3] = 255;
    }
    // The same row is written 16 times, so the whole picture is uniform.
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&cinfo, &r, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    const Bytes bytes(buffer, buffer + size);
    std::free(buffer);

    const Picture picture = Picture::FromBytes(bytes);
    ASSERT_TRUE(picture.IsValid()) << picture.ErrorText();
    const auto bitmap = picture.MakeBitmap();
    // Offset 32 is pixel x=8 (8 * 4), so 32, 33 and 34 are its red, green and blue.
    EXPECT_GT(bitmap.Row(8)[32], 240);
    EXPECT_LT(bitmap.Row(8)[33], 15);
    EXPECT_LT(bitmap.Row(8)[34], 15);
}

TEST(PictureOperations, PaletteAndTransparentEntry) {
    // The transparent 16 x 16 GIF sample has 16 palette entries with index 15 transparent.
    // SetTransparentColor rewrites that entry.
    Picture picture = Picture::FromBytes(SamplePicture(PictureType::Gif, 16, 16, true));
    ASSERT_TRUE(picture.IsValid());
    EXPECT_EQ(picture.PaletteSize(), 16);
    EXPECT_EQ(picture.TransparentIndex(), 15);
    EXPECT_TRUE(picture.SetTransparentColor({9, 9, 9}));
    EXPECT_EQ(picture.PaletteColor(15), (imaging::Rgb{9, 9, 9}));
    // Index 16 is one past the 16 entries, and a single-frame picture has no frame 1.
    EXPECT_FALSE(picture.SetPaletteColor(16, {}));
    EXPECT_FALSE(picture.SelectFrame(1));

    Picture jpeg = Picture::FromBytes(SamplePicture(PictureType::Jpeg, 16, 16));
    // A JPEG has no palette and no transparent index, so palette edits fail. A zero width makes
    // Resample fail, and neither the Unknown type nor an empty Picture can be encoded.
    EXPECT_EQ(jpeg.PaletteSize(), 0);
    EXPECT_EQ(jpeg.TransparentIndex(), -1);
    EXPECT_FALSE(jpeg.SetTransparentColor({1, 1, 1}));
    EXPECT_FALSE(jpeg.Resample(0, 5));
    EXPECT_FALSE(jpeg.Encode(PictureType::Unknown));
    EXPECT_FALSE(Picture().Encode(PictureType::Png));
}

}  // namespace
