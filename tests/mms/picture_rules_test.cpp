/*
 * Checks the rules behind the picture attachment without files or services. These cover fitting
 * and shrinking sizes into the send and preview boxes, choosing a transparent colour that no other
 * palette entry has, and the content type and part name per type. They also cover the preview and
 * send-copy names, and the cleaning, naming and checking of download addresses. Each test runs a
 * table of cases in a loop and names the case in its failure message.
 */
#include "messaging/picture_rules.h"

#include <gtest/gtest.h>

#include "tests/imaging/picture_samples.h"

namespace {

// The cases show the rule: a picture wider than tall takes the box width and height h*bw/w rounded
// down, otherwise the box height and width w*bh/h. So 640 by 480 in the preview box gives
// 480*149/640 = 111, and 100 by 300 in the send box gives 80 by 240. A side never goes below 1.
TEST(ShrunkPictureSize, BoxesAndTheNewSizeRule) {
    struct Case {
        int width, height;
        PictureBox box;
        PictureBox expected;
    };
    const Case cases[] = {
        {640, 480, kSendBox, {320, 240}},    {400, 350, kSendBox, {320, 280}},  // limited by width, not 274 x 240
        {500, 500, kSendBox, {240, 240}},    {1000, 100, kSendBox, {320, 32}},    {1024, 768, kSendBox, {320, 240}},
        {300, 250, kSendBox, {320, 266}},  // taller than the box, wider than tall: grows to the box width
        {100, 300, kSendBox, {80, 240}},     {241, 241, kSendBox, {240, 240}},    {4000, 3000, kSendBox, {320, 240}},
        {10000, 1, kSendBox, {320, 1}},  // never a side of 0
        {1, 10000, kSendBox, {1, 240}},      {640, 480, kPreviewBox, {149, 111}}, {150, 100, kPreviewBox, {149, 99}},
        {200, 200, kPreviewBox, {125, 125}}, {100, 130, kPreviewBox, {96, 125}},
    };
    for (const Case& c : cases) {
        // Every table case lies outside its box, since shrinking is only asked for such pictures.
        EXPECT_FALSE(FitsPictureBox(c.width, c.height, c.box));
        EXPECT_EQ(ShrunkPictureSize(c.width, c.height, c.box), c.expected) << c.width << "x" << c.height;
    }
    EXPECT_TRUE(FitsPictureBox(320, 240, kSendBox));
    EXPECT_TRUE(FitsPictureBox(300, 200, kSendBox));
    // The preview box is 149 by 125, so one more row no longer fits.
    EXPECT_TRUE(FitsPictureBox(149, 125, kPreviewBox));
    EXPECT_FALSE(FitsPictureBox(149, 126, kPreviewBox));
}

// When the transparent entry's colour appears elsewhere in the palette, each channel is raised by
// one, wrapping 255 to 0, until no other entry matches. An index outside the palette, or -1, gives
// no colour.
TEST(UniqueTransparentColor, StepsUntilNoOtherEntryMatches) {
    using imaging::Rgb;
    struct Case {
        const char* name;
        std::vector<Rgb> palette;
        int index;
        std::optional<Rgb> expected;
    };
    // Greys 0 to 254 fill entries 0 to 254, so the steps from black pass every grey and stop at
    // white.
    std::vector<Rgb> crowded;
    for (int i = 0; i < 255; ++i) {
        const auto v = static_cast<std::uint8_t>(i);
        crowded.push_back({v, v, v});
    }
    crowded.push_back({0, 0, 0});  // entry 255, transparent, equal to entry 0
    const Case cases[] = {
        {"AlreadyUnique", {{1, 2, 3}, {4, 5, 6}}, 1, Rgb{4, 5, 6}},
        {"OneClash", {{0, 0, 0}, {9, 9, 9}, {0, 0, 0}}, 2, Rgb{1, 1, 1}},
        {"ChainOfClashes", {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {0, 0, 0}}, 3, Rgb{3, 3, 3}},
        {"WrapsAt255", {{255, 0, 255}, {255, 0, 255}}, 1, Rgb{0, 1, 0}},
        {"WrapsPastTakenColour", {{255, 0, 255}, {255, 0, 255}, {0, 1, 0}, {1, 2, 1}}, 1, Rgb{2, 3, 2}},
        {"EveryGreyTakenButOne", crowded, 255, Rgb{255, 255, 255}},
        {"IndexOutsidePalette", {{1, 1, 1}}, 1, std::nullopt},
        {"NoTransparentIndex", {{1, 1, 1}}, -1, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(UniqueTransparentColor(c.palette, c.index), c.expected) << c.name;
}

TEST(PictureOutputFor, MimeTypeAndPartName) {
    using imaging::PictureType;
    struct Case {
        PictureType type;
        std::string mime, name;
    };
    const Case cases[] = {{PictureType::Gif, "image/gif", "img.gif"},
                          {PictureType::Jpeg, "image/jpeg", "img.jpg"},
                          {PictureType::Png, "image/png", "img.png"},
                          {PictureType::Bmp, "image/*", "img.jpg"},
                          {PictureType::Unknown, "image/*", "img.jpg"}};
    for (const Case& c : cases) {
        EXPECT_EQ(PictureOutputFor(c.type).mimeType, c.mime);
        EXPECT_EQ(PictureOutputFor(c.type).partName, c.name);
    }
}

TEST(PicturePaths, PreviewAndSendCopyNames) {
    const std::filesystem::path folder = "/work/folder";
    struct Case {
        const char* source;
        const char* preview;
    };
    // The preview name cuts the last four characters of the file name before "_tmp.bak". So
    // ".jpeg" keeps its dot, and a three-character name leaves nothing.
    const Case cases[] = {{"/home/u/photo.jpg", "photo_tmp.bak"},
                          {"/home/u/photo.jpeg", "photo._tmp.bak"},  // four characters cut, whatever the extension
                          {"/x/abc", "_tmp.bak"},
                          {"/x/fotografía.png", "fotografía_tmp.bak"}};
    for (const Case& c : cases) {
        const auto preview = PreviewPathFor(c.source, folder);
        EXPECT_EQ(preview, folder / c.preview) << c.source;
        EXPECT_EQ(SendCopyPathFor(preview), folder / (std::string(c.preview) + "_prev"));
    }
}

TEST(PictureAddress, FileNameAndAmpersandRule) {
    const std::u16string address = u"http://host/p/pic.jpg?a=1&amp;b=2";
    EXPECT_EQ(CleanPictureAddress(address), u"http://host/p/pic.jpg?a=1&b=2");
    EXPECT_EQ(DownloadFileName(address), u"pic.jpg");

    struct Case {
        const char16_t* address;
        const char16_t* name;
    };
    // The name is the text after the last slash, cut at a "?" that is not its first character,
    // with ";", "&", "?" and "=" dropped. ".." passes here and is refused by IsSafeDownloadName.
    const Case cases[] = {{u"http://h/a;b&c=d.gif", u"abcd.gif"},
                          {u"http://h/?x=1", u"x1"},  // "?" at the start is not a cut
                          {u"http://h/", u""},
                          {u"http://h/..", u".."},
                          {u"http://h/a.png?x/y", u"y"},
                          {u"pic.png", u"pic.png"}};
    for (const Case& c : cases) EXPECT_EQ(DownloadFileName(c.address), c.name);
}

// Only http and https, in any letter case and followed by "//", are web addresses. A download name
// is refused when it is empty, one or two dots, holds a backslash or line break, or equals the log
// name in any letter case.
TEST(PictureAddress, OnlyWebAddressesAndSafeNames) {
    EXPECT_TRUE(IsWebAddress(u"http://h/p.png"));
    EXPECT_TRUE(IsWebAddress(u"HTTPS://h/p.png"));
    for (const char16_t* refused : {u"file:///etc/passwd", u"ftp://h/p.png", u"javascript:alert(1)", u"", u"http:/x"}) {
        EXPECT_FALSE(IsWebAddress(refused));
    }
    EXPECT_TRUE(IsSafeDownloadName(u"pic.jpg", u"SentMessages.dat"));
    for (const char16_t* refused : {u"", u".", u"..", u"a\\b", u"a\nb", u"sentmessages.DAT"}) {
        EXPECT_FALSE(IsSafeDownloadName(refused, u"SentMessages.dat"));
    }
}

}  // namespace
