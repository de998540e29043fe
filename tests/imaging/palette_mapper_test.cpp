/*
 * Checks that Map returns the index of the nearest palette colour, takes the first of equal
 * entries and never returns the entry named as transparent. It also checks that MapPixels gives
 * that entry to pixels by their alpha alone.
 */
#include "imaging/palette_mapper.h"

#include <gtest/gtest.h>

namespace {

using imaging::PaletteMapper;
using imaging::Rgb;

TEST(PaletteMapper, PaletteColoursMapToThemselvesAndOthersToTheNearest) {
    const std::vector<Rgb> palette = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {255, 0, 0}, {10, 10, 10}, {250, 250, 250}};
    PaletteMapper mapper(palette, 4);
    EXPECT_EQ(mapper.Map(0, 0, 0), 0);
    EXPECT_EQ(mapper.Map(255, 0, 0), 1) << "the first of equal entries";
    EXPECT_EQ(mapper.Map(0, 255, 0), 2);
    EXPECT_EQ(mapper.Map(250, 250, 250), 5);
    EXPECT_EQ(mapper.Map(10, 10, 10), 0) << "the transparent entry is never an opaque colour";
    EXPECT_EQ(mapper.Map(240, 20, 10), 1);
    EXPECT_EQ(mapper.Map(200, 210, 220), 5);
}

TEST(PaletteMapper, OnlyTransparentPixelsTakeTheTransparentEntry) {
    const std::vector<Rgb> palette = {{0, 0, 0}, {255, 255, 255}};
    imaging::PixelBuffer pixels(3, 1, 4);
    const std::uint8_t data[] = {255, 255, 255, 255, 255, 255, 255, 100, 0, 0, 0, 200};
    std::copy(std::begin(data), std::end(data), pixels.data.begin());
    // With entry 0 transparent, the alpha-100 pixel takes 0, and the opaque black pixel, barred
    // from 0, goes to white at 1. With -1 there is no transparent entry, so each pixel maps by
    // colour.
    EXPECT_EQ(PaletteMapper(palette, 0).MapPixels(pixels), (std::vector<std::uint8_t>{1, 0, 1}));
    EXPECT_EQ(PaletteMapper(palette, -1).MapPixels(pixels), (std::vector<std::uint8_t>{1, 1, 0}));
}

}  // namespace
