/*
 * Table tests of MessageComposerPayload and MessageComposerTraceLine. A non-empty text is sent
 * alone and the picture is dropped; an empty text gives "|IMAGEURL|" followed by the picture
 * address, with characters beyond U+00FF passed unchanged. A text longer than
 * kMaxPayloadCharacters is cut to that many UTF-16 units, while a picture form over the limit is
 * refused with no payload.
 */
#include "applet/applet_payload.h"

#include <gtest/gtest.h>

namespace {

TEST(MessageComposerPayload, FollowsTheTextAndPictureRules) {
    // limit is exactly kMaxPayloadCharacters units, the longest text that passes whole.
    const std::u16string limit(applet::kMaxPayloadCharacters, u'a');
    const std::u16string longAddress = u"http://x/" + std::u16string(applet::kMaxPayloadCharacters, u'p');
    struct Case {
        const char* name;
        std::u16string text;
        std::u16string image;
        std::optional<std::u16string> payload;
    };
    // Emoji cases: limit.substr(1) plus an emoji is one unit over the limit, and a cut would split
    // its surrogate pair, so the emoji is dropped whole; limit.substr(2) plus an emoji ends
    // exactly at the limit and stays.
    const std::vector<Case> cases = {
        {"text and picture: only the text", u"Olá", u"http://x/p.png", u"Olá"},
        {"empty text: the picture form", u"", u"http://x/p.png", u"|IMAGEURL|http://x/p.png"},
        {"both empty: the marker alone", u"", u"", u"|IMAGEURL|"},
        {"Portuguese letters pass", u"ção ã ç", u"", u"ção ã ç"},
        {"dash, euro, emoji and Greek pass unchanged", u"a \u2014 \u20AC \U0001F600 \u0393\u03B5\u03B9\u03AC", u"",
         u"a \u2014 \u20AC \U0001F600 \u0393\u03B5\u03B9\u03AC"},
        {"characters whose low byte is a control character pass", u"\u0100\u0180\u2000", u"", u"\u0100\u0180\u2000"},
        {"a letter beyond U+00FF in the picture goes unchanged", u"", u"http://x/\u20AC", u"|IMAGEURL|http://x/\u20AC"},
        {"10,239 characters whole", limit, u"", limit},
        {"10,240 characters cut to 10,239", limit + u"b", u"", limit},
        {"far longer text cut to 10,239", limit + std::u16string(50000, u'c'), u"", limit},
        {"an emoji across the limit goes whole or not at all", limit.substr(1) + u"\U0001F600", u"", limit.substr(1)},
        {"an emoji ending at the limit stays", limit.substr(2) + u"\U0001F600", u"", limit.substr(2) + u"\U0001F600"},
        {"picture form over the limit refused", u"", longAddress, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(applet::MessageComposerPayload(c.text, c.image), c.payload);
    }
}

TEST(MessageComposerPayload, TraceLineHoldsBothCopiesAndIsCut) {
    // The trace line joins a fixed prefix, the text and the image, and is cut to
    // kMaxPayloadCharacters like the payload.
    EXPECT_EQ(applet::MessageComposerTraceLine(u"Olá \u20AC", u"\u0152"),
              u"Corvane Toolbar | MessageComposer text: Olá \u20AC image:\u0152");
    const std::u16string line = applet::MessageComposerTraceLine(std::u16string(20000, u'a'), u"x");
    EXPECT_EQ(line.size(), applet::kMaxPayloadCharacters);
}

}  // namespace
