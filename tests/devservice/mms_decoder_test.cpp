/*
 * Feeds DecodeMmsSendRequest hand-built m-send-req bytes. The inputs cover the exact layout the
 * sample builders write, the general header forms, both From value-length conventions, and inputs
 * that must be refused with an error. It also checks that every truncation and thousands of
 * randomly damaged copies decode without crashing and without invented sizes, and it replays a
 * fuzz corpus through the fuzz entry point. Bytes spells messages out byte by byte from integer
 * lists.
 */
#include "devservice/mms_decoder.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "fuzz/devservice_mms/mms_fuzz_entry.h"
#include "tests/devservice/mms_samples.h"
#include "tests/support/corpus_replay.h"
#include "tests/support/temp_dir.h"

namespace {

using devservice::DecodeMmsSendRequest;
using devservice::test::SamplePart;
using devservice::test::SendRequest;

// Each int is narrowed to a char, so the values 0x80 to 0xFF end up as single raw bytes.
std::string Bytes(std::initializer_list<int> values) {
    std::string out;
    for (int v : values) out += static_cast<char>(v);
    return out;
}

TEST(MmsDecoder, ReadsTheWorkedExamplePart) {
    // The text part 'Hi' exactly as the toolbar encodes it, behind minimal headers.
    const std::string part = Bytes({0x19, 0x02, 0x0B, 0x83, 0x85, 0x41, 0x30, 0x2E, 0x74, 0x78, 0x74, 0x00, 0x81,
                                    0xEA, 0xAE, 0x0B, 0x81, 0x86, 0x22, 0x41, 0x30, 0x2E, 0x74, 0x78, 0x74, 0x22,
                                    0x00, 0x48, 0x69});
    // Pins PartBytes to hand-written bytes, so the helper the other tests rely on is itself
    // checked against a fixed encoding.
    EXPECT_EQ(devservice::test::PartBytes({"text/plain", 0x03, "A0.txt", "Hi"}), part);
    // The two zero bytes after the part match what SendRequest appends for a single part.
    const std::string message = Bytes({0x8C, 0x80, 0x98}) + "4100" + Bytes({0x00, 0x8D, 0x90, 0x97}) + "1@d" +
                                Bytes({0x00, 0x84, 0xA3, 0x01}) + part + Bytes({0x00, 0x00});
    std::string error;
    const auto mms = DecodeMmsSendRequest(message, &error);
    ASSERT_TRUE(mms) << error;
    EXPECT_EQ(mms->transactionId, "4100");
    EXPECT_EQ(mms->version, 0x10);
    ASSERT_EQ(mms->parts.size(), 1u);
    EXPECT_EQ(mms->parts[0].name, "A0.txt");
    EXPECT_EQ(mms->parts[0].contentType, "text/plain");
    EXPECT_EQ(mms->parts[0].charset, 106);
    EXPECT_EQ(mms->parts[0].data, "Hi");
}

TEST(MmsDecoder, ReadsAWholeMessageWithPicture) {
    // 10 + 5000 = 5010 bytes, with NUL bytes inside, so the part data must be taken by its length
    // and not cut at a zero byte.
    const std::string png = Bytes({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00}) + std::string(5000, 'p');
    const std::string text(130, 't');  // makes DataLen the two-byte uintvar 0x81 0x02
    const std::string message =
        SendRequest("12300", "+351912345678@sms.corvane.example/TYPE=EMAIL",
                    {"+351913000000@sms.corvane.example/TYPE=EMAIL", "00351914000000@sms.corvane.example/TYPE=EMAIL"},
                    "Ol\xC3\xA1", {{"text/plain", 0x03, "A0.txt", text}, {"image/png", 0x20, "img.png", png}});
    // Confirms the 130-byte text really produced the two-byte length, so the multi-byte path is
    // exercised.
    ASSERT_NE(message.find(Bytes({0x81, 0x02})), std::string::npos);
    std::string error;
    const auto mms = DecodeMmsSendRequest(message, &error);
    ASSERT_TRUE(mms) << error;
    EXPECT_EQ(mms->messageType, 0x80);
    EXPECT_EQ(mms->from, "+351912345678@sms.corvane.example/TYPE=EMAIL");  // 45 characters: long value-length
    EXPECT_EQ(mms->to, (std::vector<std::string>{"+351913000000@sms.corvane.example/TYPE=EMAIL",
                                                 "00351914000000@sms.corvane.example/TYPE=EMAIL"}));
    EXPECT_EQ(mms->subject, "Ol\xC3\xA1");
    EXPECT_EQ(mms->messageClass, 0x80);
    EXPECT_EQ(mms->contentType, "application/vnd.wap.multipart.mixed");
    ASSERT_EQ(mms->parts.size(), 2u);
    EXPECT_EQ(mms->parts[0].data, text);
    EXPECT_EQ(mms->parts[1].name, "img.png");
    EXPECT_EQ(mms->parts[1].contentType, "image/png");
    // PartBytes adds a charset only for text/plain, so the image part has none and reads as 0.
    EXPECT_EQ(mms->parts[1].charset, 0);
    EXPECT_EQ(mms->parts[1].data, png);
}

TEST(MmsDecoder, ReadsTheStandardFormsToo) {
    // A From whose value-length covers token, text and terminator; a subject with a
    // charset; a content-type in the general form with a Name parameter and no
    // disposition; a Content-ID header.
    std::string message = Bytes({0x8C, 0x80, 0x98}) + "7" + Bytes({0x00, 0x8D, 0x90, 0x89, 0x06, 0x80}) + "a@b" +
                          Bytes({0x00, 0x00}) /* one byte of padding inside the declared length */;
    message += Bytes({0x97}) + "x@y" + Bytes({0x00});
    message += Bytes({0x96, 0x05, 0xEA}) + "Sub" + Bytes({0x00});
    message += Bytes({0x8F, 0x81, 0x84, 0xA3, 0x01});
    const std::string headers = Bytes({0x08, 0x9E, 0x85}) + "p.jpg" + Bytes({0x00, 0xC0, 0x22}) + "<c1>" + Bytes({0x00});
    // Lengths are written with Uintvar directly because this part's headers follow a different
    // layout from PartBytes.
    message += devservice::test::Uintvar(headers.size()) + devservice::test::Uintvar(3) + headers + "JPG";
    std::string error;
    const auto mms = DecodeMmsSendRequest(message, &error);
    ASSERT_TRUE(mms) << error;
    EXPECT_EQ(mms->from, "a@b");
    EXPECT_EQ(mms->to, std::vector<std::string>{"x@y"});
    EXPECT_EQ(mms->subject, "Sub");
    ASSERT_EQ(mms->parts.size(), 1u);
    EXPECT_EQ(mms->parts[0].contentType, "image/jpeg");
    EXPECT_EQ(mms->parts[0].name, "p.jpg");
    EXPECT_EQ(mms->parts[0].contentId, "<c1>");
    EXPECT_EQ(mms->parts[0].data, "JPG");
}

// The From value-length as the encapsulation standard counts it (token, address and
// terminator) and as earlier clients wrote it (the address text alone): both read the
// same From and lose no recipient.
TEST(MmsDecoder, AcceptsBothFromValueLengths) {
    // The first address is 14 bytes, short enough for the one-byte value length. The second is 28
    // + 13 = 41 bytes, which forces the long form beyond 30. The third begins with a 0x7F byte.
    const std::string addresses[] = {"a@b/TYPE=EMAIL", std::string(28, 'x') + "@d/TYPE=EMAIL", "\x7F\xC3\xA9@d"};
    for (const std::string& address : addresses) {
        // The third address is expected to come back without its leading 0x7F byte.
        const std::string sent = address.front() == '\x7F' ? address.substr(1) : address;
        const std::string oldForm = SendRequest("1", address, {"c@d/TYPE=EMAIL", "e@f/TYPE=EMAIL"}, "",
                                                {{"text/plain", 3, "A0.txt", " "}});
        // Rebuilds the From header as SendRequest writes it, to locate it in the message.
        const std::string oldHeader = Bytes({0x89}) + devservice::test::ValueLength(address.size()) + Bytes({0x80});
        const std::size_t at = oldForm.find(oldHeader);
        ASSERT_NE(at, std::string::npos) << address;
        std::string standardForm = oldForm;
        // Adds 2 to the length, for the token byte written before the address and the NUL that
        // Text appends after it.
        standardForm.replace(at, oldHeader.size(),
                             Bytes({0x89}) + devservice::test::ValueLength(address.size() + 2) + Bytes({0x80}));
        for (const std::string& message : {oldForm, standardForm}) {
            std::string error;
            const auto mms = DecodeMmsSendRequest(message, &error);
            ASSERT_TRUE(mms) << error;
            EXPECT_EQ(mms->from, sent);
            // Both recipients must survive. A decoder that skips the wrong number of bytes after
            // From would lose or garble the first one.
            EXPECT_EQ(mms->to, (std::vector<std::string>{"c@d/TYPE=EMAIL", "e@f/TYPE=EMAIL"}));
            EXPECT_EQ(mms->messageClass, 0x80);
            ASSERT_EQ(mms->parts.size(), 1u);
        }
    }
}

TEST(MmsDecoder, RefusesWhatIsNotAUsableSendRequest) {
    // A minimal valid message; each refusal case below is derived from it.
    const std::string good = SendRequest("1", "a@b/TYPE=EMAIL", {"c@d/TYPE=EMAIL"}, "", {{"text/plain", 3, "A0.txt", " "}});
    struct Case {
        const char* name;
        std::string bytes;
    };
    std::string notSend = good;
    // Byte 1 is the value after the leading header byte in SendRequest's output; changing it makes
    // the message some other type.
    notSend[1] = static_cast<char>(0x81);
    std::string longPart = good;
    longPart[longPart.find(Bytes({0x84, 0xA3, 0x01})) + 4] = 0x7F;  // HeadersLen beyond the end
    const Case cases[] = {
        {"empty", ""},
        {"not m-send-req", notSend},
        {"no recipient", SendRequest("1", "a@b", {}, "", {})},
        {"no content type", good.substr(0, good.find(Bytes({0x84, 0xA3})))},
        {"part runs past the end", longPart},
        {"huge part count", good.substr(0, good.find(Bytes({0x84, 0xA3})) + 2) + Bytes({0x8F, 0xFF, 0xFF, 0x7F})},
    };
    // Every case must both fail and explain why.
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(DecodeMmsSendRequest(c.bytes, &error)) << c.name;
        EXPECT_FALSE(error.empty()) << c.name;
    }
}

// Truncation first. Every prefix of a valid message must decode or be refused without a crash, and
// any part returned must fit within the prefix it came from.
TEST(MmsDecoder, SurvivesEveryTruncationAndRandomDamage) {
    const std::string good = SendRequest("4100", "912@d/TYPE=EMAIL", {"913@d/TYPE=EMAIL"}, "s",
                                         {{"text/plain", 3, "A0.txt", "hello"}, {"image/gif", 0x1D, "img.gif", "GIF89a"}});
    ASSERT_TRUE(DecodeMmsSendRequest(good));
    for (std::size_t n = 0; n < good.size(); ++n) {
        const auto mms = DecodeMmsSendRequest(good.substr(0, n));
        if (mms) {
            for (const auto& part : mms->parts) {
                EXPECT_LE(part.data.size(), n);
            }
        }
    }
    // A fixed seed makes any failing damage pattern reproducible.
    std::mt19937 random(20240611u);
    for (int round = 0; round < 3000; ++round) {
        std::string damaged = good;
        // 1 to 4 bytes are overwritten per round. Positions may repeat, and a byte may receive its
        // own value.
        const int flips = 1 + static_cast<int>(random() % 4);
        for (int i = 0; i < flips; ++i) damaged[random() % damaged.size()] = static_cast<char>(random() & 0xFF);
        const auto mms = DecodeMmsSendRequest(damaged);
        if (mms) {
            // A decoder that trusted a damaged part count would allocate or report more parts than
            // the input has bytes.
            EXPECT_LE(mms->parts.size(), damaged.size());
        }
    }
}

}  // namespace

namespace {

// Requires at least 5 replayed inputs, so a missing or emptied corpus folder fails the test
// instead of passing with nothing replayed.
TEST(MmsDecoderFuzzCorpus, ReplaysWithoutFault) {
    const auto replayed = relaystrip::test::ReplayCorpus(
        relaystrip::test::SourceDir() / "tests/data/corpus/devservice_mms", &FuzzMmsDecodeOnce);
    EXPECT_GE(replayed, 5u);
}

}  // namespace
