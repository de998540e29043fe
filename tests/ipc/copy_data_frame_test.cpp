/*
 * Checks the frame format: a count of kCountBytes bytes, then UTF-16 text ending in a zero unit.
 * It also checks FrameReader, which takes bytes split in any way and reports NeedMore, Complete or
 * Refused.
 */
#include "platform/ipc/copy_data_frame.h"

#include <gtest/gtest.h>

namespace ipc = platform::ipc;
using State = ipc::FrameReader::State;

namespace {

// Builds only the count prefix, the body length in bytes, with no body after it.
std::vector<std::uint8_t> Count(std::uint32_t bytes) {
    std::vector<std::uint8_t> out(ipc::kCountBytes);
    ipc::PutNumber(bytes, out.data());
    return out;
}

TEST(CopyDataFrame, TextRoundTripsWhetherItArrivesWholeOrByteByByte) {
    const std::u16string text = u"Olá |IMAGEURL| \U0001F600 end";
    const auto frame = ipc::EncodeFrame(text);
    // text.size() counts UTF-16 units, so the emoji counts twice; one terminator unit is added,
    // and every unit is two bytes.
    ASSERT_EQ(frame.size(), ipc::kCountBytes + (text.size() + 1) * 2);

    ipc::FrameReader whole;
    EXPECT_EQ(whole.Feed(frame.data(), frame.size()), State::Complete);
    EXPECT_EQ(whole.Text(), text);

    ipc::FrameReader bytewise;
    // Every byte but the last, the count's own bytes included, leaves the reader waiting for more.
    for (std::size_t i = 0; i + 1 < frame.size(); ++i) {
        ASSERT_EQ(bytewise.Feed(&frame[i], 1), State::NeedMore) << i;
    }
    EXPECT_EQ(bytewise.Feed(&frame.back(), 1), State::Complete);
    EXPECT_EQ(bytewise.Text(), text);
}

TEST(CopyDataFrame, LongestTextFitsAndOneMoreCharacterIsRefused) {
    const std::u16string longest(ipc::kMaxMessageCharacters, u'x');
    const auto frame = ipc::EncodeFrame(longest);
    ipc::FrameReader reader;
    EXPECT_EQ(reader.Feed(frame.data(), frame.size()), State::Complete);
    EXPECT_EQ(reader.Text().size(), ipc::kMaxMessageCharacters);
    EXPECT_TRUE(ipc::EncodeFrame(longest + u"x").empty());
}

TEST(CopyDataFrame, TextEndsAtItsFirstZero) {
    std::vector<std::uint8_t> frame = Count(8);
    // The eight bytes are the units 'a', 0, 'b', 0; the count is even and holds a terminator, and
    // the text after the first zero is dropped.
    for (std::uint8_t b : std::initializer_list<std::uint8_t>{'a', 0, 0, 0, 'b', 0, 0, 0}) {
        frame.push_back(b);
    }
    ipc::FrameReader reader;
    ASSERT_EQ(reader.Feed(frame.data(), frame.size()), State::Complete);
    EXPECT_EQ(reader.Text(), u"a");
}

struct HostileCase {
    const char* name;
    std::vector<std::uint8_t> bytes;
    State expected;
};

TEST(CopyDataFrame, HostileFramesAreRefusedWithoutBeingKept) {
    auto with = [](std::vector<std::uint8_t> head, std::vector<std::uint8_t> body) {
        head.insert(head.end(), body.begin(), body.end());
        return head;
    };
    // Cases refused by the count alone carry no body; the rest break the rules on evenness,
    // terminator or length, or stop short and must wait.
    const HostileCase cases[] = {
        {"huge count", Count(0xFFFFFFF0u), State::Refused},
        {"one byte over the limit", Count(ipc::kMaxFrameBytes + 2), State::Refused},
        {"odd count", with(Count(3), {'a', 0, 0}), State::Refused},
        {"zero count", Count(0), State::Refused},
        {"no terminator", with(Count(4), {'a', 0, 'b', 0}), State::Refused},
        {"bytes after the frame", with(Count(2), {0, 0, 'x'}), State::Refused},
        {"truncated body", with(Count(6), {'a', 0}), State::NeedMore},
        {"truncated count", {2, 0}, State::NeedMore},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ipc::FrameReader reader;
        EXPECT_EQ(reader.Feed(c.bytes.data(), c.bytes.size()), c.expected);
        if (c.expected == State::Refused) {
            EXPECT_FALSE(reader.RefusalReason().empty());
            const std::uint8_t more[2] = {0, 0};
            // A refusal sticks: later bytes, even a plain terminator, are refused too.
            EXPECT_EQ(reader.Feed(more, 2), State::Refused);
        }
    }
}

}  // namespace
