/*
 * Checks that Resample keeps solid colours exact at any scale, averages the covered area when
 * shrinking, interpolates when growing, weights colour by alpha, and gives nothing for empty
 * input.
 */
#include "imaging/resample.h"

#include <gtest/gtest.h>

#include "tests/imaging/picture_samples.h"

namespace {

using imaging::PixelBuffer;
using imaging::Resample;

PixelBuffer Solid(int w, int h, int channels, std::initializer_list<std::uint8_t> value) {
    PixelBuffer p(w, h, channels);
    // The value repeats across each pixel's channels through i % channels, so with three channels
    // the trailing 255 is unused.
    for (std::size_t i = 0; i < p.data.size(); ++i) p.data[i] = value.begin()[i % static_cast<std::size_t>(channels)];
    return p;
}

TEST(Resample, SizesAndSolidColoursAreExact) {
    struct Case {
        int fromW, fromH, toW, toH;
    };
    // The ratios include reducing a picture to one pixel, growing a single pixel to 5x9, and
    // uneven ones such as 300x250 to 320x266.
    const Case cases[] = {{640, 480, 320, 240}, {400, 350, 320, 280}, {1000, 100, 320, 32}, {300, 250, 320, 266},
                          {7, 3, 1, 1},         {1, 1, 5, 9},         {500, 375, 320, 240}, {3, 1000, 1, 240}};
    for (const Case& c : cases) {
        for (int channels : {3, 4}) {
            const PixelBuffer out = Resample(Solid(c.fromW, c.fromH, channels, {200, 100, 50, 255}), c.toW, c.toH);
            ASSERT_EQ(out.width, c.toW);
            ASSERT_EQ(out.height, c.toH);
            ASSERT_EQ(out.channels, channels);
            // Only the colour bytes are compared; alpha is not checked.
            for (std::size_t i = 0; i < out.data.size(); i += static_cast<std::size_t>(channels)) {
                ASSERT_EQ(out.data[i], 200) << c.fromW << "x" << c.fromH << " -> " << c.toW << "x" << c.toH;
                ASSERT_EQ(out.data[i + 1], 100);
                ASSERT_EQ(out.data[i + 2], 50);
            }
        }
    }
}

TEST(Resample, ShrinkingAveragesTheCoveredArea) {
    PixelBuffer checker(4, 4, 3);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            const std::uint8_t v = ((x + y) % 2) ? 255 : 0;
            std::fill_n(checker.Row(y) + x * 3, 3, v);
        }
    }
    const PixelBuffer half = Resample(checker, 2, 2);
    // Every 2x2 block holds two 0s and two 255s, which average to 127.5.
    for (std::uint8_t v : half.data) EXPECT_NEAR(v, 128, 1);

    // Three source pixels into two: each output covers one and a half.
    PixelBuffer row(3, 1, 3);
    const std::uint8_t values[] = {0, 90, 240};
    for (int x = 0; x < 3; ++x) std::fill_n(row.Row(0) + x * 3, 3, values[x]);
    const PixelBuffer two = Resample(row, 2, 1);
    // The first output covers pixel 0 and half of pixel 1, giving (0 + 90 * 0.5) / 1.5 = 30; the
    // second gives (90 * 0.5 + 240) / 1.5 = 190.
    EXPECT_NEAR(two.data[0], (0 * 2 + 90) / 3, 1);
    EXPECT_NEAR(two.data[3], (90 + 240 * 2) / 3, 1);
}

TEST(Resample, GrowingInterpolates) {
    PixelBuffer row(2, 1, 3);
    std::fill_n(row.Row(0), 3, 0);
    std::fill_n(row.Row(0) + 3, 3, 200);
    const PixelBuffer four = Resample(row, 4, 1);
    // The end outputs land on the source pixels, and the inner two sit a quarter and three
    // quarters of the way along, giving 50 and 150.
    EXPECT_EQ(four.data[0], 0);
    EXPECT_NEAR(four.data[3], 50, 1);
    EXPECT_NEAR(four.data[6], 150, 1);
    EXPECT_EQ(four.data[9], 200);
}

// A transparent pixel's colour must not tint its opaque neighbours.
TEST(Resample, TransparentColourDoesNotBleed) {
    PixelBuffer p(2, 1, 4);
    const std::uint8_t pixels[] = {255, 0, 0, 0, 0, 0, 255, 255};
    std::copy(std::begin(pixels), std::end(pixels), p.data.begin());
    const PixelBuffer one = Resample(p, 1, 1);
    // Red with alpha 0 beside opaque blue gives pure blue at half alpha, so colour is weighted by
    // alpha.
    EXPECT_EQ(one.data[0], 0);
    EXPECT_EQ(one.data[2], 255);
    EXPECT_NEAR(one.data[3], 128, 1);
}

TEST(Resample, NothingForEmptyOrZeroSizes) {
    EXPECT_TRUE(Resample(PixelBuffer(), 3, 3).Empty());
    EXPECT_TRUE(Resample(relaystrip::test::Gradient(4, 4), 0, 3).Empty());
}

}  // namespace
