/*
 * Tests how PageFile reads file bytes into the UTF-16 text the marker works on, and how it gives
 * them back. With nothing inserted, Prefix plus EncodeOriginal over the whole text plus Suffix
 * must reproduce the bytes exactly. The case table shows how bytes are decoded: UTF-8 by default,
 * UTF-16LE after its mark, and bytes that are not UTF-8 kept as code units DC00 plus the byte. It
 * also shows tag names being upper-cased except in comments, script content and the marker's own
 * links. Random byte mixes, a large stream read in pieces, size limits and a failing stream cover
 * the rest.
 */
#include "clicktocall/page_file.h"

#include <gtest/gtest.h>

#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "tests/clicktocall/marker_test_support.h"
#include "tests/clicktocall/page_generator.h"

namespace {

using clicktocall::PageFile;
using relaystrip::test::Utf8;

// What the file gives back when nothing is put in: its own bytes, if all is well.
std::string BytesBack(const PageFile& file) {
    // The buffer is sized for the worst case of kMaxEncodedBytesPerUnit bytes per code unit, then
    // trimmed to the end pointer that EncodeOriginal returns.
    std::vector<char> buffer(file.Text().size() * PageFile::kMaxEncodedBytesPerUnit);
    const char* end = file.EncodeOriginal(0, file.Text().size(), buffer.data());
    // Bytes that are absent from the text, such as a mark or the odd last byte of a UTF-16LE file,
    // can only come back through Prefix or Suffix.
    return std::string(file.Prefix()) + std::string(buffer.data(), static_cast<std::size_t>(end - buffer.data())) +
           std::string(file.Suffix());
}

// Uses the same encoding as the marker file test: FF FE, then each unit low byte first.
std::string Utf16LittleEndian(std::u16string_view text) {
    std::string bytes = "\xFF\xFE";
    for (char16_t c : text) {
        bytes.push_back(static_cast<char>(c & 0xFF));
        bytes.push_back(static_cast<char>(c >> 8));
    }
    return bytes;
}

TEST(PageFile, ReadsThePageAsTheBrowserSerialisesItAndGivesBackTheFilesBytes) {
    struct Case {
        const char* name;
        std::string bytes;
        std::u16string text;  // what the marker reads
    };
    // In "x<y z</p>" the tag opened at <y runs to the closing >, so "</p>" lies inside it and only
    // the Y is upper-cased.
    const Case cases[] = {
        {"empty", "", u""},
        {"lower-case tags are read in upper case", "<p class=x>a</P><Br/>", u"<P class=x>a</P><BR/>"},
        {"text that only looks like a tag", "x<y z</p>", u"x<Y z</p>"},
        {"comments and script content are not tags", "<!-- <b> --><script>if(a<b)</script>",
         u"<!-- <b> --><SCRIPT>if(a<b)</SCRIPT>"},
        {"the marker's own links keep their case",
         "<a title='Ligar via corvane' href='tel://912345678'>912 345 678</a><a href=x>y</a>",
         u"<a title='Ligar via corvane' href='tel://912345678'>912 345 678</a><A href=x>y</A>"},
        {"UTF-8 mark", "\xEF\xBB\xBF<p>\xC3\xA9</p>", u"<P>\u00E9</P>"},
        {"characters of every length", "\x7F\xC2\x80\xE2\x82\xAC\xF0\x9F\x93\x9E", u"\x7F\u0080\u20AC\U0001F4DE"},
        {"bytes that are no UTF-8 stay bytes", "\xFF<p>\xC0\x80\xED\xA0\x80\xF5\x80 1\xE2\x82",
         u"\xDCFF<P>\xDCC0\xDC80\xDCED\xDCA0\xDC80\xDCF5\xDC80 1\xDCE2\xDC82"},
        {"UTF-16LE behind its mark", Utf16LittleEndian(u"<p>\xD800 1</p>"), u"<P>\xD800 1</P>"},
        {"UTF-16LE with an odd last byte", Utf16LittleEndian(u"<b>") + "\x41", u"<B>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PageFile file;
        ASSERT_EQ(file.ReadBytes(c.bytes), PageFile::ReadResult::Read);
        EXPECT_EQ(Utf8(file.Text()), Utf8(c.text));
        // The UTF-8 comparison gives a readable message; this raw comparison is the one that
        // checks every code unit.
        EXPECT_TRUE(file.Text() == c.text);
        EXPECT_EQ(BytesBack(file), c.bytes);
    }
}

TEST(PageFile, AnyBytesComeBackUnchanged) {
    relaystrip::test::PageGenerator random(31);
    // The pieces include lone lead and continuation bytes, an encoded surrogate, both marks and
    // halves of a four-byte character, so random joins yield valid, invalid and mark-led inputs
    // alike.
    constexpr std::string_view kPieces[] = {
        "<",        ">",        "<p ",          "</P>",         "a",        "Z",   " ", "\xC3", "\xA9", "\xE2\x82\xAC",
        "\xF0\x9F", "\x93\x9E", "\xED\xA0\x80", "\xEF\xBB\xBF", "\xFF\xFE", "\x80"};
    for (int round = 0; round < 500; ++round) {
        std::string bytes;
        // Takes 0 to 59 pieces, so the empty file is among the inputs.
        for (std::uint32_t pieces = random.Below(60); pieces > 0; --pieces) {
            bytes += kPieces[random.Below(std::size(kPieces))];
        }
        PageFile file;
        ASSERT_EQ(file.ReadBytes(bytes), PageFile::ReadResult::Read);
        ASSERT_EQ(BytesBack(file), bytes) << "round " << round;
    }
}

TEST(PageFile, ReadsAStreamInPiecesAsItReadsTheWholeFile) {
    // Characters of two, three and four bytes fall across every boundary of the pieces
    // the stream is read in; without a size the text grows as it goes.
    std::string bytes = "<HTML><BODY>";
    // Each repetition carries two-, three- and four-byte characters and ends with a stray FF byte;
    // over 3 MiB of them force many read pieces.
    while (bytes.size() < 3 * 1024 * 1024) {
        bytes += "<td>\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x93\x9E 912 345 678</td>\xFF";
    }
    PageFile whole;
    ASSERT_EQ(whole.ReadBytes(bytes), PageFile::ReadResult::Read);
    // Runs once with no size hint and once with the exact byte count; both must equal the single
    // ReadBytes of the same bytes.
    for (std::size_t hint : {std::size_t{0}, bytes.size()}) {
        SCOPED_TRACE(hint);
        std::istringstream in(bytes);
        PageFile streamed;
        ASSERT_EQ(streamed.Read(in, hint), PageFile::ReadResult::Read);
        EXPECT_TRUE(streamed.Text() == whole.Text());
        EXPECT_TRUE(BytesBack(streamed) == bytes);
    }
}

// A stream whose reading fails part of the way, as a file on a failing disk does.
class FailingBuffer : public std::streambuf {
protected:
    // The first call serves the four bytes "<p>1". Any later call, made when the reader wants
    // more, throws, and Read must report that as Unreadable.
    int_type underflow() override {
        if (m_served) {
            throw std::ios_base::failure("read error");
        }
        m_served = true;
        setg(m_data, m_data, m_data + sizeof m_data);
        return traits_type::to_int_type(m_data[0]);
    }

private:
    char m_data[4] = {'<', 'p', '>', '1'};
    bool m_served = false;
};

TEST(PageFile, RefusesPagesTooLargeAndStreamsThatFail) {
    std::istringstream large(std::string(4096, 'x'));
    PageFile file;
    // With 4095 passed as the third argument, 4096 bytes are refused as TooLarge.
    EXPECT_EQ(file.Read(large, 0, 4095), PageFile::ReadResult::TooLarge);
    std::istringstream small("x");
    // A size hint above kMaxBytes is refused even though the stream holds a single byte.
    EXPECT_EQ(file.Read(small, PageFile::kMaxBytes + 1), PageFile::ReadResult::TooLarge);

    FailingBuffer failing;
    std::istream broken(&failing);
    EXPECT_EQ(file.Read(broken), PageFile::ReadResult::Unreadable);
}

}  // namespace
