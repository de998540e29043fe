// The m-send-req encoder byte for byte: the worked example, the integer and text
// encodings, the size rule and the requests that cannot be encoded.
#include "messaging/mms_send_request.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>

#include "messaging/mms_wsp.h"
#include "service/wsp_content_types.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Builds bytes from int literals so a table can mix hex values, small numbers and character
// literals; each value keeps only its low eight bits.
Bytes B(std::initializer_list<int> values) {
    Bytes out;
    for (int v : values) out.push_back(static_cast<std::uint8_t>(v));
    return out;
}

void Append(Bytes& out, std::string_view text) { out.insert(out.end(), text.begin(), text.end()); }
void Append(Bytes& out, const Bytes& more) { out.insert(out.end(), more.begin(), more.end()); }

// One "XX " group per byte, so a mismatched encoding prints as readable bytes; buf holds two
// digits, the space and the terminator.
std::string Hex(const Bytes& bytes) {
    std::string out;
    char buf[4];
    for (std::uint8_t b : bytes) {
        std::snprintf(buf, sizeof buf, "%02X ", b);
        out += buf;
    }
    return out;
}

// A fixed transaction id makes the encoding repeatable byte for byte; the default From and To are
// those of the worked example.
MmsSendRequest Request(std::string_view from = "user@d", std::string_view to = "+351912345678@d") {
    MmsSendRequest request;
    request.SetTransactionId("4100");
    request.SetFrom(from);
    request.AddTo(to);
    return request;
}

// A failed Encode marks the test failed and yields an empty vector.
Bytes Encoded(MmsSendRequest& request) {
    auto bytes = request.Encode();
    EXPECT_TRUE(bytes);
    return bytes.value_or(Bytes{});
}

// The full encoding of a one-part text message with a subject.
TEST(MmsSendRequest, WorkedExampleTextPart) {
    MmsSendRequest request = Request();
    request.SetSubject("S");
    request.AddPart("text/plain", MmsPart::kCharsetUtf8, "Hi", 2);

    Bytes expected = B({0x8C, 0x80, 0x98});
    Append(expected, "4100");
    // From: value-length 19 = token + 17 address bytes + terminator.
    Append(expected, B({0x00, 0x8D, 0x90, 0x89, 19, 0x80}));
    Append(expected, "user@d/TYPE=EMAIL");
    Append(expected, B({0x00, 0x97}));
    Append(expected, "+351912345678@d/TYPE=EMAIL");
    Append(expected, B({0x00, 0x96, 'S', 0x00, 0x8A, 0x80, 0x84, 0xA3, 0x01}));
    Append(expected, B({0x19, 0x02, 0x0B, 0x83, 0x85, 0x41, 0x30, 0x2E, 0x74, 0x78, 0x74, 0x00, 0x81, 0xEA, 0xAE,
                        0x0B, 0x81, 0x86, 0x22, 0x41, 0x30, 0x2E, 0x74, 0x78, 0x74, 0x22, 0x00, 0x48, 0x69}));
    Append(expected, B({0x00, 0x00}));  // the two bytes the size rule adds per part

    // EncodedSize must equal the whole expected length, the two trailing zero bytes included.
    EXPECT_EQ(request.EncodedSize(), static_cast<long>(expected.size()));
    EXPECT_EQ(Hex(Encoded(request)), Hex(expected));
    // Encoding gave the unnamed text part its default name.
    EXPECT_EQ(request.Part(0).Name(), "A0.txt");
}

// Only the end of the encoding is compared: the part count, the text part, the picture part and
// two zero bytes per part.
TEST(MmsSendRequest, PicturePartAfterTheTextPart) {
    MmsSendRequest request = Request();
    request.AddPart("text/plain", MmsPart::kCharsetUtf8, " ", 1);
    const Bytes picture = B({0x89, 'P', 'N', 'G', 1, 2, 3});
    request.AddPart("image/png", 0, picture.data(), picture.size()).SetName("img.png");
    const Bytes bytes = Encoded(request);

    Bytes tail = B({0x02,                            // two parts
                    0x19, 0x01, 0x0B, 0x83, 0x85});  // text part, data " "
    Append(tail, "A0.txt");
    Append(tail, B({0x00, 0x81, 0xEA, 0xAE, 0x0B, 0x81, 0x86, 0x22}));
    Append(tail, "A0.txt");
    Append(tail, B({0x22, 0x00, 0x20}));
    // Picture: value-length 7 + 3, image/png 0x20 | 0x80, no Charset parameter.
    Append(tail, B({0x19, 0x07, 0x0A, 0xA0, 0x85}));
    Append(tail, "img.png");
    Append(tail, B({0x00, 0xAE, 0x0C, 0x81, 0x86, 0x22}));
    Append(tail, "img.png");
    Append(tail, B({0x22, 0x00}));
    Append(tail, picture);
    Append(tail, B({0, 0, 0, 0}));
    ASSERT_GE(bytes.size(), tail.size());
    // Compares the last tail.size() bytes, so the headers before the parts play no part in this
    // test.
    EXPECT_EQ(Hex(Bytes(bytes.end() - static_cast<std::ptrdiff_t>(tail.size()), bytes.end())), Hex(tail));
}

// Values up to 30 fit a one-byte value-length; from 31 on, 0x1F comes first, then the uintvar. A
// uintvar holds seven bits per byte with the high bit set on all but the last: 130 = 1 × 128 + 2
// gives 0x81 0x02.
TEST(MmsWsp, UintvarAndValueLength) {
    struct Case {
        std::uint32_t value;
        Bytes uintvar;
        Bytes valueLength;
    };
    const Case cases[] = {
        {0, B({0x00}), B({0x00})},
        {30, B({0x1E}), B({0x1E})},
        {31, B({0x1F}), B({0x1F, 0x1F})},
        {40, B({0x28}), B({0x1F, 0x28})},
        {127, B({0x7F}), B({0x1F, 0x7F})},
        {128, B({0x81, 0x00}), B({0x1F, 0x81, 0x00})},
        {130, B({0x81, 0x02}), B({0x1F, 0x81, 0x02})},
        {16383, B({0xFF, 0x7F}), B({0x1F, 0xFF, 0x7F})},
        {16384, B({0x81, 0x80, 0x00}), B({0x1F, 0x81, 0x80, 0x00})},
        {0xFFFFFFFF, B({0x8F, 0xFF, 0xFF, 0xFF, 0x7F}), B({0x1F, 0x8F, 0xFF, 0xFF, 0xFF, 0x7F})},
    };
    for (const Case& c : cases) {
        // Eight bytes hold the longest form, six bytes for 0xFFFFFFFF; the writers return the end
        // pointer, which sets the real length.
        Bytes u(8), v(8);
        u.resize(static_cast<std::size_t>(mms::WriteUintvar(u.data(), c.value) - u.data()));
        v.resize(static_cast<std::size_t>(mms::WriteValueLength(v.data(), c.value) - v.data()));
        EXPECT_EQ(u, c.uintvar) << c.value;
        EXPECT_EQ(v, c.valueLength) << c.value;
        // The length functions must agree with what the writers produced.
        EXPECT_EQ(mms::UintvarLength(c.value), c.uintvar.size()) << c.value;
        EXPECT_EQ(mms::ValueLengthSize(c.value), c.valueLength.size()) << c.value;
    }
}

TEST(MmsWsp, ContentTypeTableAndReverseLookUp) {
    // Every code from 1 up maps back through the reverse look-up; code 0 is left out, since 0 is
    // also what unknown, empty and wrongly cased texts give.
    ASSERT_EQ(wsp::kWellKnownContentTypeCount, 55u);
    for (std::size_t code = 1; code < wsp::kWellKnownContentTypeCount; ++code) {
        EXPECT_EQ(mms::WellKnownContentType(wsp::WellKnownContentTypeAt(code)), code);
    }
    struct Case {
        const char* text;
        int code;
    };
    const Case cases[] = {{"text/plain", 0x03},
                          {"image/gif", 0x1D},
                          {"image/jpeg", 0x1E},
                          {"image/png", 0x20},
                          {"image/*", 0x1C},
                          {"application/vnd.wap.multipart.mixed", 0x23},
                          {"application/vnd.wap.multipart.related", 0x33},
                          {"application/vnd.wap.connectivity-wbxml", 0x36},
                          {"*/*", 0x00},
                          {"Text/Plain", 0x00},
                          {"image/bmp", 0x00},
                          {"", 0x00}};
    for (const Case& c : cases) EXPECT_EQ(mms::WellKnownContentType(c.text), c.code) << c.text;

    EXPECT_EQ(mms::ContentTypeText(0x00), "*/*");
    EXPECT_EQ(mms::ContentTypeText(0x03), "text/plain");
    EXPECT_EQ(mms::ContentTypeText(0x1D), "image/gif");
    EXPECT_EQ(mms::ContentTypeText(0x1E), "image/jpeg");
    EXPECT_EQ(mms::ContentTypeText(0x23), "application/vnd.wap.multipart.mixed");
    // Only some codes have a text; the rest, including 0x20, which the reverse look-up does find,
    // and codes past the table, give an empty string.
    for (int code : {0x01, 0x1C, 0x20, 0x33, 0x36, 0x37, 0x7F}) {
        EXPECT_EQ(mms::ContentTypeText(static_cast<std::uint8_t>(code)), "") << code;
    }
}

TEST(MmsSendRequest, EdgeCasesOfTheHeaders) {
    {  // No subject header for an empty subject.
        MmsSendRequest request = Request();
        request.SetSubject("");
        request.AddPart("text/plain", MmsPart::kCharsetUtf8, " ", 1);
        const Bytes bytes = Encoded(request);
        // Ten bytes come before From; From adds its token, a one-byte value-length and the
        // address-present token (3), then 17 address bytes and a terminator (18), so To starts at
        // 31.
        const std::size_t to = 10 + 3 + 18;  // after the From header
        ASSERT_EQ(bytes[to], 0x97);
        // To is one token byte, 26 address bytes and a terminator, 28 in all, so the next header
        // sits at to + 28.
        EXPECT_EQ(bytes[to + 1 + 27], 0x8A) << "message class follows the To header directly";
    }
    {  // 130 bytes of text: DataLen is the two-byte uintvar 0x81 0x02.
        MmsSendRequest request = Request();
        const std::string text(130, 'a');
        request.AddPart("text/plain", MmsPart::kCharsetUtf8, text.data(), text.size());
        const Bytes bytes = Encoded(request);
        // The part header with the two-byte DataLen, looked for anywhere in the output.
        const Bytes marker = B({0x19, 0x81, 0x02, 0x0B, 0x83});
        EXPECT_NE(std::search(bytes.begin(), bytes.end(), marker.begin(), marker.end()), bytes.end());
    }
    {  // A subject starting with a byte of 128 or more is quoted.
        MmsSendRequest request = Request();
        request.SetSubject("\xC3\x89xito");
        request.AddPart("text/plain", MmsPart::kCharsetUtf8, "x", 1);
        const Bytes bytes = Encoded(request);
        // A 0x7F quote byte goes before the subject text, and EncodedSize counts it as well.
        const Bytes marker = B({0x96, 0x7F, 0xC3, 0x89, 'x', 'i', 't', 'o', 0x00});
        EXPECT_NE(std::search(bytes.begin(), bytes.end(), marker.begin(), marker.end()), bytes.end());
        EXPECT_EQ(request.EncodedSize(), static_cast<long>(bytes.size()));
    }
}

// The From value-length counts the Address-present token, the address text (with its
// quote byte when it has one) and the terminator, so the value ends exactly where the
// To header starts.
TEST(MmsSendRequest, FromValueLengthCountsTokenAddressAndTerminator) {
    struct Case {
        const char* name;
        std::string address;  // "/TYPE=EMAIL" (11 bytes) is added by the encoder
        Bytes valueLength;
        std::size_t length;
    };
    const Case cases[] = {
        {"worked example", "user@d", B({19}), 19},                               // 1 + 17 + 1
        {"longest short form", std::string(15, 'a') + "@c", B({30}), 30},        // 1 + 28 + 1
        {"shortest long form", std::string(16, 'a') + "@c", B({0x1F, 31}), 31},  // 1 + 29 + 1
        {"forty characters", "abcdefghijklmnopqrstuvwxyz@cc", B({0x1F, 0x2A}), 42},
        {"quoted first byte", "\xC3\xA9@d", B({0x12}), 18},  // 1 + quote + 15 + 1
    };
    for (const Case& c : cases) {
        MmsSendRequest request = Request(c.address);
        request.AddPart("text/plain", MmsPart::kCharsetUtf8, "x", 1);
        const Bytes bytes = Encoded(request);
        EXPECT_EQ(request.EncodedSize(), static_cast<long>(bytes.size())) << c.name;
        // Expected start of the From header: its token, the value-length bytes and the
        // address-present token.
        Bytes header = B({0x89});
        Append(header, c.valueLength);
        header.push_back(0x80);
        // The value begins after the From token at offset 10 and the value-length bytes; for the
        // worked example, 12 + 19 - 1 = 30 holds the terminator and To's token is at 31.
        const std::size_t valueStart = 10 + 1 + c.valueLength.size();
        // Both indexes below are checked to lie inside the output first.
        ASSERT_GT(bytes.size(), valueStart + c.length) << c.name;
        EXPECT_EQ(Hex(Bytes(bytes.begin() + 10, bytes.begin() + 10 + static_cast<std::ptrdiff_t>(header.size()))),
                  Hex(header))
            << c.name;
        EXPECT_EQ(bytes[valueStart + c.length - 1], 0x00) << c.name;
        EXPECT_EQ(bytes[valueStart + c.length], 0x97) << c.name;
    }
}

TEST(MmsAddress, TypeByTheAtSignAndEncodedForm) {
    struct Case {
        MmsAddress address;
        std::uint8_t type;
        const char* encoded;
    };
    const Case cases[] = {
        {MmsAddress("912345678"), MmsAddress::kPlmn, "912345678/TYPE=PLMN"},
        {MmsAddress("a@b"), MmsAddress::kEmail, "a@b/TYPE=EMAIL"},
        {MmsAddress("10.0.0.1", MmsAddress::kIpv4), MmsAddress::kIpv4, "10.0.0.1/TYPE=IPv4"},
        {MmsAddress("raw", 9), 9, "raw"},
    };
    // Without a given type, an address with an @ is email and any other is PLMN; a given type
    // wins, and type 9 is encoded with no suffix.
    for (const Case& c : cases) {
        EXPECT_EQ(c.address.Type(), c.type);
        EXPECT_EQ(c.address.Encoded(), c.encoded);
    }
}

TEST(MmsPart, DefaultNamesByType) {
    struct Case {
        const char* type;
        const char* given;
        const char* name;
    };
    const Case cases[] = {{"text/plain", "", "A0.txt"},
                          {"image/jpeg", "", "A0.jpg"},
                          {"image/png", "", ""},
                          {"image/gif", "", ""},
                          {"image/jpeg", "img.jpg", "img.jpg"}};
    // SetName with an empty name picks a default by content type: A0.txt for text, A0.jpg for
    // JPEG, none for PNG or GIF; a given name is kept.
    for (const Case& c : cases) {
        MmsPart part(c.type, 0, {});
        EXPECT_EQ(part.Name(), "") << "no name before encoding";
        part.SetName(c.given);
        EXPECT_EQ(part.Name(), c.name) << c.type;
    }
}

// EncodedSize is always the encoding's length plus two bytes per part, whatever the
// request holds.
TEST(MmsSendRequest, SizeRuleMatchesTheEncoding) {
    // build fills the request; parts is its part count, whose two trailing zero bytes each are
    // checked at the end.
    struct Case {
        const char* name;
        void (*build)(MmsSendRequest&);
        std::size_t parts;
    };
    const Case cases[] = {
        {"NoParts", [](MmsSendRequest&) {}, 0},
        {"CcBccAndOptionalHeaders",
         [](MmsSendRequest& r) {
             r.AddCc("cc@x");
             r.AddBcc("bcc@x");
             r.SetPriority(0x81);
             r.SetSenderVisibility(0x80);
             r.SetDeliveryReport(0x80);
             r.SetReadReply(0x81);
             r.AddPart("text/plain", MmsPart::kCharsetUtf8, "abc", 3);
         },
         1},
        {"ContentIdForms",
         [](MmsSendRequest& r) {
             r.AddPart("image/gif", 0, "GIF", 3).SetContentId("<img1>");
             r.AddPart("image/jpeg", 0, "JPG", 3).SetContentId("pic.jpg");
         },
         2},
        {"TextContentTypeAndNoClass",
         [](MmsSendRequest& r) {
             r.SetContentType("application/x-custom");
             r.SetMessageClass(0);
             r.SetMessageType(0);
         },
         0},
        {"LongNameAndBigData",
         [](MmsSendRequest& r) {
             // 20000 bytes is above 16383, so the DataLen uintvar takes three bytes.
             const std::string data(20000, 'z');
             r.AddPart("image/*", 0, data.data(), data.size()).SetName(std::string(40, 'n') + ".jpg");
         },
         1},
    };
    for (const Case& c : cases) {
        MmsSendRequest request = Request();
        c.build(request);
        const long size = request.EncodedSize();
        ASSERT_GT(size, 0) << c.name;
        const Bytes bytes = Encoded(request);
        ASSERT_EQ(static_cast<long>(bytes.size()), size) << c.name;
        // Checks that the last 2 × parts bytes are zero.
        for (std::size_t i = 0; i < 2 * c.parts; ++i) EXPECT_EQ(bytes[bytes.size() - 1 - i], 0) << c.name;
    }
}

TEST(MmsSendRequest, RequestsThatCannotBeEncoded) {
    MmsSendRequest noTransaction = Request();
    noTransaction.SetTransactionId("");
    // EncodedSize returns -1 for a request it cannot encode.
    EXPECT_EQ(noTransaction.EncodedSize(), -1);

    MmsSendRequest noFrom = Request("");
    EXPECT_EQ(noFrom.EncodedSize(), -1);
    EXPECT_FALSE(noFrom.Encode());

    MmsSendRequest noRecipient;
    noRecipient.SetFrom("a@b");
    EXPECT_EQ(noRecipient.EncodedSize(), -1);
    noRecipient.AddBcc("c@d");
    // A Bcc alone is enough of a recipient for sizing.
    EXPECT_GT(noRecipient.EncodedSize(), 0);

    MmsSendRequest emptyTo = Request("a@b", "");
    // An empty To text is sized but refused when encoding, so a positive size does not promise
    // that Encode works.
    EXPECT_GT(emptyTo.EncodedSize(), 0);
    EXPECT_FALSE(emptyTo.Encode());

    MmsSendRequest related = Request();
    related.SetContentType(MmsSendRequest::kMultipartRelated);
    // The multipart.related content type is refused by Encode.
    EXPECT_FALSE(related.Encode());

    // A header text ends at its first zero byte; one inside would leave the rest to be
    // read as headers.
    const std::string zero("x\0y", 3);
    const std::vector<std::pair<const char*, std::function<void(MmsSendRequest&)>>> zeroes = {
        {"subject", [&](MmsSendRequest& r) { r.SetSubject(zero); }},
        {"to", [&](MmsSendRequest& r) { r.AddTo(zero); }},
        {"cc", [&](MmsSendRequest& r) { r.AddCc(zero); }},
        {"part name",
         [&](MmsSendRequest& r) { r.AddPart("text/plain", MmsPart::kCharsetUtf8, "Hi", 2).SetName(zero); }},
        {"content id", [&](MmsSendRequest& r) { r.AddPart("image/jpeg", 0, "J", 1).SetContentId(zero); }},
    };
    // Each case puts the zero into one header text and must make Encode fail.
    for (const auto& [name, spoil] : zeroes) {
        MmsSendRequest request = Request();
        spoil(request);
        EXPECT_FALSE(request.Encode()) << name;
    }
    MmsSendRequest fromWithZero = Request(zero);
    EXPECT_FALSE(fromWithZero.Encode());
    MmsSendRequest zeroInData = Request();
    zeroInData.AddPart("text/plain", MmsPart::kCharsetUtf8, zero.data(), zero.size());
    EXPECT_TRUE(zeroInData.Encode()) << "part data is counted, not ended by a zero";

    MmsSendRequest small = Request();
    small.AddPart("text/plain", MmsPart::kCharsetUtf8, "Hi", 2);
    // One byte short of EncodedSize: encoding into the caller's buffer returns nullptr and sets
    // length to 0.
    Bytes buffer(static_cast<std::size_t>(small.EncodedSize()) - 1, 0xEE);
    std::size_t length = 0;
    EXPECT_EQ(small.Encode(buffer.data(), buffer.size(), length), nullptr);
    EXPECT_EQ(length, 0u);

    // A larger buffer is cleared whole and its capacity is the length posted.
    buffer.assign(buffer.size() + 11, 0xEE);
    // The buffer is now EncodedSize + 10 bytes; the buffer itself is returned, the length is the
    // whole buffer, and the last byte, set to 0xEE before, is now zero.
    EXPECT_EQ(small.Encode(buffer.data(), buffer.size(), length), buffer.data());
    EXPECT_EQ(length, buffer.size());
    EXPECT_EQ(buffer.back(), 0);
}

// Each default-constructed request draws its own id; 40 draws must give at least two different
// values, which a fixed id would not.
TEST(MmsSendRequest, TransactionIdIsARandomMultipleOfOneHundred) {
    std::set<std::string> seen;
    for (int i = 0; i < 40; ++i) {
        const MmsSendRequest request;
        const long id = std::stol(request.TransactionId());
        EXPECT_EQ(id % 100, 0);
        EXPECT_GE(id, 0);
        EXPECT_LE(id, 3276700);
        seen.insert(request.TransactionId());
    }
    EXPECT_GT(seen.size(), 1u);
}

// Changing the source string after AddPart leaves the part's data as it was when added.
TEST(MmsSendRequest, PartDataIsCopiedWhenAdded) {
    MmsSendRequest request = Request();
    std::string text = "before";
    request.AddPart("text/plain", MmsPart::kCharsetUtf8, text.data(), text.size());
    text = "AFTER!";
    EXPECT_EQ(std::string(request.Part(0).Data().begin(), request.Part(0).Data().end()), "before");
}

}  // namespace
