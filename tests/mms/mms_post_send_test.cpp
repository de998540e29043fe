// The composer's MMS send end to end against the dev service: what the service stores,
// the request's headers, every outcome's box and log record, and the rules the flow is
// built from.
#include "messaging/mms_post_send.h"

#include <gtest/gtest.h>

#include "devservice/mms_decoder.h"
#include "imaging/picture.h"
#include "messaging/mms_send_request.h"
#include "messaging/picture_attachment.h"
#include "platform/text/accent_fold.h"
#include "tests/imaging/picture_samples.h"
#include "tests/login/service_account.h"
#include "tests/sms/sms_test_support.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace relaystrip::test;
using Lines = std::vector<std::string>;
using imaging::PictureType;

// The sender address the service must store: the account's user number with the +351 prefix, the
// account's domain, and the type suffix the encoder appends.
constexpr char kFrom[] = "+351912345678@sms.corvane.example/TYPE=EMAIL";

// Every test starts from login option 2 and the saved user and password, loaded into a fresh
// session and settings before the composer is used.
class MmsPostSendTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(s.service.Started()) << s.service.Error();
        s.SaveLoginOption(u"2");
        s.SaveCredentials(kUser16, kPassword16);
        // Load comes after the saves because the session and settings take their starting values
        // from the registry when they are made.
        s.Load();
    }
    // Reapplies profile 1 to the process-wide text table, which OutcomesOfTheAnswer changes with
    // Set, so later tests start from the profile again.
    void TearDown() override { TextTable::Instance().ApplyProfile(1); }

    // Built anew for each send from the composer view, the recording UI passed for two parameters,
    // and an account view over the current session and settings, so a send after a fresh Load uses
    // the new session.
    ComposerContext Context() { return ComposerContext{composerShared, s.uiShared, s.uiShared, s.Account()}; }

    void Compose(std::u16string recipients, std::u16string subject, std::u16string text) {
        composer.TypeRecipients(std::move(recipients));
        composer.SetSubject(std::move(subject));
        composer.SetText(std::move(text));
    }

    // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
    // returns a value; a failed write still marks the test failed.
    std::filesystem::path WritePicture(const std::string& name, const imaging::Bytes& bytes) {
        const auto path = dir / name;
        EXPECT_TRUE(imaging::WriteFileBytes(path, bytes));
        return path;
    }

    // The composer view writes to the UI's log, so this is one ordered record of recipient lines,
    // message boxes and composer state changes.
    Lines Transcript() const { return s.ui.Log()->Lines(); }

    std::string SentBox() const {
        return BoxLine("information", u"application.name", u"CorvaneToolbar.mmsSent.messageBox");
    }

    ServiceAccount s;
    // Made with the UI's log so its actions interleave with the message boxes in Transcript().
    std::shared_ptr<platform::ui::RecordingComposerView> composerShared =
        std::make_shared<platform::ui::RecordingComposerView>(s.ui.Log());
    platform::ui::RecordingComposerView& composer = *composerShared;
    TempDir dir;
    // Starts with no picture; tests that never add one send without a picture part.
    PictureAttachment picture{s.uiShared, {}, TextTable::Instance()};
};

// A full send with three recipient forms, an accented subject and text, and a 1024x768 PNG
// picture.
TEST_F(MmsPostSendTest, SubjectTextAndPictureReachTheServiceAndTheLog) {
    const auto png = WritePicture("holiday.png", SamplePicture(PictureType::Png, 1024, 768));
    ASSERT_TRUE(picture.AddFromFile(png));
    composer.SetHasPicture(true);
    // The display name and the parentheses around the first number are dropped, and every
    // recipient ends with a semicolon in the recipients line.
    Compose(u"Ana (912000001);00351912000002;+351912000003", u"Férias", u"Olá, João!");
    // Clears the lines made while composing, so the transcript holds only what the send did.
    s.ui.Log()->Clear();

    ASSERT_EQ(MmsPostSend(Context(), picture), ComposerSendResult::Sent);
    EXPECT_EQ(Transcript(), (Lines{"composer recipients: 912000001;00351912000002;+351912000003;", SentBox(),
                                   "composer send enabled", "composer close"}));

    const auto outbox = s.service.Outbox().mms;
    ASSERT_EQ(outbox.size(), 1u);
    const devservice::MmsRecord& mms = outbox[0];
    EXPECT_EQ(mms.from, kFrom);
    // A nine-digit number gets +351 in front, a number starting 00351 is kept as typed, and a +351
    // number is unchanged; each gets the account domain and the type suffix.
    EXPECT_EQ(mms.to, (std::vector<std::string>{"+351912000001@sms.corvane.example/TYPE=EMAIL",
                                                "00351912000002@sms.corvane.example/TYPE=EMAIL",
                                                "+351912000003@sms.corvane.example/TYPE=EMAIL"}));
    EXPECT_EQ(mms.subject, "F\xC3\xA9rias");
    // No transaction id was set, so the request's own random one is used, a multiple of 100 (see
    // TransactionIdIsARandomMultipleOfOneHundred).
    const long id = std::stol(mms.transactionId);
    EXPECT_EQ(id % 100, 0);
    ASSERT_EQ(mms.parts.size(), 2u);
    EXPECT_EQ(mms.parts[0].name, "A0.txt");
    EXPECT_EQ(mms.parts[0].contentType, "text/plain");
    EXPECT_EQ(mms.parts[0].charset, 106);
    // The text part is accent-folded, "Olá, João!" becoming "Ola, Joao!", while the subject above
    // keeps its accents.
    EXPECT_EQ(mms.parts[0].data, "Ola, Joao!");
    EXPECT_EQ(mms.parts[1].name, "img.png");
    EXPECT_EQ(mms.parts[1].contentType, "image/png");
    // The attachment keeps a prepared send copy apart from the chosen file; comparing against it
    // shows the service got those bytes and not the 1024x768 original.
    const std::string sendCopy = ReadFileBytes(picture.SendCopy());
    EXPECT_EQ(mms.parts[1].data, sendCopy) << "the stored picture is the send copy, byte for byte";
    const imaging::Picture stored = imaging::Picture::FromBytes(
        std::span(reinterpret_cast<const std::uint8_t*>(mms.parts[1].data.data()), mms.parts[1].data.size()));
    ASSERT_TRUE(stored.IsValid());
    EXPECT_EQ(stored.Type(), PictureType::Png);
    // The 1024x768 picture arrives scaled to 320x240 and still a PNG.
    EXPECT_EQ(stored.Width(), 320);
    EXPECT_EQ(stored.Height(), 240);

    // Each expected line is searched for on its own, so header order and other headers do not
    // matter; the login carries the +351 prefix and the password goes as saved.
    const std::string request = s.service.LastRequest();
    for (const char* line :
         {"POST /mcg/mcg?action=sendmms HTTP/1.0\r\n", "login: +351912345678@sms.corvane.example\r\n",
          "password: s3cret\r\n", "Expect: 100-continue\r\n", "Content-Type: application/vnd.wap.mms-message \r\n"}) {
        // On a miss, prints the missing line and the start of the request.
        EXPECT_NE(request.find(line), std::string::npos) << line << " in\n" << request.substr(0, 400);
    }

    const Lines log = SentLogReadAll(TextTable::Instance());
    ASSERT_EQ(log.size(), 1u);
    // The third field is the status, the fourth the recipients as shown in the composer, then
    // text, subject and the preview path.
    const auto fields = SentLogSplit(log[0]);
    ASSERT_EQ(fields.size(), 7u) << log[0];
    EXPECT_EQ(fields[1], "MMS");
    EXPECT_EQ(fields[2], "Enviada: ");
    EXPECT_EQ(fields[3], "912000001;00351912000002;+351912000003;");
    // The log keeps the accents the text part drops, one byte per character rather than UTF-8.
    EXPECT_EQ(fields[4], "Ol\xE1, Jo\xE3o!") << "the log keeps the text as typed";
    EXPECT_EQ(fields[5], "F\xE9rias");
    EXPECT_EQ(fields[6], picture.Preview().string());
}

// One send per row, each with its own close-on-fail setting, service answer and fault; the sent
// log is emptied first so that row's single record can be checked.
TEST_F(MmsPostSendTest, OutcomesOfTheAnswer) {
    // closeOnFail is the value for Toolbar.messageCloseOnFail; refusalBox chooses the refusal box
    // over the connection box when the result is not Sent; status is the log record's third field.
    struct Case {
        const char* name;
        devservice::MmsAnswer answer;
        devservice::Fault fault;
        const char* closeOnFail;
        ComposerSendResult result;
        bool refusalBox;
        bool closes;
        const char* status;
    };
    const Case cases[] = {
        {"accepted", devservice::MmsAnswer::Accept, devservice::Fault::None, "false", ComposerSendResult::Sent, false,
         true, "Enviada: "},
        {"refused with 200", devservice::MmsAnswer::Refuse200, devservice::Fault::None, "false",
         ComposerSendResult::Refused, true, false, "Falhou: "},
        {"refused with 500 is a refusal, not a connection error", devservice::MmsAnswer::Refuse500,
         devservice::Fault::None, "true", ComposerSendResult::Refused, true, true, "Falhou: "},
        {"status 500 without X-Failed", devservice::MmsAnswer::Accept, devservice::Fault::Status500, "false",
         ComposerSendResult::Failed, false, true, "Falhou: "},
        {"200 with any body counts as sent", devservice::MmsAnswer::Accept, devservice::Fault::EmptyOk, "false",
         ComposerSendResult::Sent, false, true, "Enviada: "},
    };
    for (const Case& c : cases) {
        TextTable::Instance().Set("Toolbar.messageCloseOnFail", c.closeOnFail);
        s.service.SetMmsAnswer(kAccountLogin, c.answer, "9");
        s.service.SetFault(kAccountLogin, c.fault);
        SentLogDelete(TextTable::Instance());
        // Empty subject and text and no picture, so only the answer differs between rows.
        Compose(u"912000001", u"", u"");
        s.ui.Log()->Clear();

        EXPECT_EQ(MmsPostSend(Context(), picture), c.result) << c.name;
        Lines expected = {"composer recipients: 912000001;"};
        // Expected transcript: the recipients line, one box chosen by the result, send enabled
        // again, then a close only where the row says so; a refusal closes with close-on-fail
        // "true" and stays open with "false".
        if (c.result == ComposerSendResult::Sent) {
            expected.push_back(SentBox());
        } else if (c.refusalBox) {
            // "X-Failed: 9": the reason is the colon and blank, the 9 and CR cut off.
            expected.push_back(
                BoxLine("information", u"application.name", Utf8Text(u"CorvaneToolbar.smsFailed.messageBox") + ": "));
        } else {
            // A 500 without a reason header is a connection failure rather than a refusal, so it
            // gets the connection box.
            expected.push_back(ConnectionBoxLine());
        }
        expected.push_back("composer send enabled");
        if (c.closes) expected.push_back("composer close");
        EXPECT_EQ(Transcript(), expected) << c.name;
        const Lines log = SentLogReadAll(TextTable::Instance());
        ASSERT_EQ(log.size(), 1u) << c.name;
        // Every outcome writes exactly one record, and only the Sent rows have the "Enviada: "
        // status.
        EXPECT_EQ(SentLogSplit(log[0])[2], c.status) << c.name;
    }
}

// With nothing typed and no picture the text part still goes, holding a single blank, and no
// subject is stored.
TEST_F(MmsPostSendTest, EmptySubjectAndTextGoAsNoSubjectAndOneBlank) {
    Compose(u"912000001", u"", u"");
    ASSERT_EQ(MmsPostSend(Context(), picture), ComposerSendResult::Sent);
    const auto outbox = s.service.Outbox().mms;
    ASSERT_EQ(outbox.size(), 1u);
    EXPECT_EQ(outbox[0].subject, "");
    ASSERT_EQ(outbox[0].parts.size(), 1u) << "no picture held, no picture part";
    EXPECT_EQ(outbox[0].parts[0].data, " ");
    // 0x96 is the byte before the subject text in mms_send_request_test's worked example; with no
    // picture in this request, its absence anywhere shows no subject header was written.
    EXPECT_EQ(s.service.LastRequest().find(std::string("\x96", 1)), std::string::npos);
}

// The file is overwritten with a truncated PNG signature after AddFromFile succeeded, so the
// picture fails only when the send reads it.
TEST_F(MmsPostSendTest, APictureThatCannotBeReadAtSendIsLeftOut) {
    const auto png = WritePicture("photo.png", SamplePicture(PictureType::Png, 640, 480));
    ASSERT_TRUE(picture.AddFromFile(png));
    imaging::WriteFileBytes(png, imaging::Bytes{0x89, 'P', 'N', 'G'});  // spoiled after it was chosen
    Compose(u"912000001", u"s", u"t");
    s.ui.Log()->Clear();
    // The send still succeeds: an error box with the image caption comes before the sent box, and
    // the message goes with its text part alone.
    ASSERT_EQ(MmsPostSend(Context(), picture), ComposerSendResult::Sent);
    EXPECT_EQ(Transcript(),
              (Lines{"composer recipients: 912000001;",
                     BoxLine("error", u"application.name", u"CorvaneToolbar.sendSMS.imageProcessor.caption"), SentBox(),
                     "composer send enabled", "composer close"}));
    ASSERT_EQ(s.service.Outbox().mms.size(), 1u);
    EXPECT_EQ(s.service.Outbox().mms[0].parts.size(), 1u);
}

// Each unreachable-service case from the shared list runs with a picture held, checking that
// nothing typed or attached is lost.
TEST_F(MmsPostSendTest, AServiceThatCannotBeReachedKeepsTheComposerOpenWithItsContent) {
    const auto png = WritePicture("photo.png", SamplePicture(PictureType::Png, 640, 480));
    ASSERT_TRUE(picture.AddFromFile(png));
    composer.SetHasPicture(true);
    for (const UnreachableService& c : UnreachableServices(kAccountLogin)) {
        // The Server setting is rewritten and Load called again so a fresh session and settings
        // start from the new address.
        WriteToolbarSetting(u"Server", c.server(s.service));
        s.Load();
        SentLogDelete(TextTable::Instance());
        Compose(u"912000001", u"Férias", u"Olá");
        s.ui.Log()->Clear();

        EXPECT_EQ(MmsPostSend(Context(), picture), ComposerSendResult::NotReached) << c.name;
        EXPECT_EQ(Transcript(), (Lines{"composer recipients: 912000001;", ConnectionBoxLine(), "composer send enabled"}))
            << c.name;
        EXPECT_FALSE(composer.Closed()) << c.name;
        EXPECT_EQ(composer.Subject(), u"Férias") << c.name;
        EXPECT_EQ(composer.Text(), u"Olá") << c.name;
        EXPECT_TRUE(picture.HasPicture()) << c.name;
        const Lines log = SentLogReadAll(TextTable::Instance());
        ASSERT_EQ(log.size(), 1u) << c.name;
        EXPECT_EQ(SentLogSplit(log[0])[2], "Falhou: ") << c.name;
        // Clears the fault and releases any stalled connections the case left, so the next case
        // starts against a normal service.
        s.service.SetFault(kAccountLogin, devservice::Fault::None);
        s.service.ReleaseStalls();
    }
    // No case may have left a stored MMS.
    EXPECT_TRUE(s.service.Outbox().mms.empty());
}

TEST_F(MmsPostSendTest, AMessageThatCannotBeEncodedSaysSoAndStaysOpen) {
    // A subject holding U+0000 cannot go in a header text, which ends at the first zero.
    Compose(u"912000001", std::u16string(u"a\0b", 3), u"t");
    // Count taken before the send; an equal count afterwards shows no request at all was made.
    const std::size_t requests = s.service.RequestCount();
    s.ui.Log()->Clear();

    EXPECT_EQ(MmsPostSend(Context(), picture), ComposerSendResult::NotEncoded);
    EXPECT_EQ(Transcript(), (Lines{"composer recipients: 912000001;",
                                   BoxLine("error", u"application.name", u"CorvaneToolbar.mmsNotEncoded.messageBox"),
                                   "composer send enabled"}));
    EXPECT_FALSE(composer.Closed());
    EXPECT_EQ(s.service.RequestCount(), requests);
    // A message that was never encoded leaves no log record, unlike a refusal or an unreachable
    // service.
    EXPECT_TRUE(SentLogReadAll(TextTable::Instance()).empty());
}

// An empty list, a name and a three-digit number are each stopped before encoding: no request, no
// log record, and the composer stays open.
TEST_F(MmsPostSendTest, RecipientProblemsStopBeforeAnythingIsEncoded) {
    const std::size_t requests = s.service.RequestCount();
    for (const std::u16string& recipients : {std::u16string(u""), std::u16string(u"Anabela"), std::u16string(u"123")}) {
        Compose(recipients, u"s", u"t");
        EXPECT_EQ(MmsPostSend(Context(), picture), ComposerSendResult::Stopped);
        EXPECT_FALSE(composer.Closed());
    }
    EXPECT_EQ(s.service.RequestCount(), requests);
    EXPECT_TRUE(SentLogReadAll(TextTable::Instance()).empty());
}

// MmsRecipientAddress takes the number, the country prefix and the domain; a number starting with
// + or with 00351 is kept, while 351912345678 lacks the + and so gets +351 in front like a
// national number.
TEST(MmsPostSendRules, RecipientAddresses) {
    struct Case {
        const char16_t* number;
        const char16_t* expected;
    };
    const Case cases[] = {{u"912345678", u"+351912345678@d"},
                          {u"00351912345678", u"00351912345678@d"},
                          {u"+351912345678", u"+351912345678@d"},
                          {u"+34612345678", u"+34612345678@d"},
                          {u"351912345678", u"+351351912345678@d"}};  // only the full code with "+" counts
    for (const Case& c : cases) EXPECT_EQ(MmsRecipientAddress(c.number, u"+351", u"d"), c.expected);
    // An address with an @ is given the email type and encoded with the /TYPE=EMAIL suffix.
    EXPECT_EQ(MmsAddress("+351912345678@d").Encoded(), "+351912345678@d/TYPE=EMAIL");
}

// Only a, e, i, o and u with a grave, acute, tilde or circumflex lose the mark; ç, ñ and letters
// with a diaeresis are kept, and an empty string stays empty.
TEST(MmsPostSendRules, AccentedVowelsLoseTheirAccentOnly) {
    struct Case {
        const char16_t* typed;
        const char16_t* sent;
    };
    const Case cases[] = {
        {u"Olá, João!", u"Ola, Joao!"},
        {u"àáãâ ÀÁÃÂ ìíî ÌÍÎ èéê ÈÉÊ òóõô ÒÓÕÔ ùúû ÙÚÛ", u"aaaa AAAA iii III eee EEE oooo OOOO uuu UUU"},
        {u"ção ñ ü ë ï ÿ", u"çao ñ ü ë ï ÿ"},
        {u"", u""}};
    for (const Case& c : cases) EXPECT_EQ(platform::text::AccentFold(c.typed), c.sent);
}

// No X-Failed header, one at the very start of the text, or empty text gives nullopt; otherwise
// the reason is what follows the header name up to the line end, less its last character, so ": 9"
// gives ": " and a bare "X-Failed:" gives an empty string.
TEST(MmsPostSendRules, FailureReasonFromTheAnswerHeaders) {
    struct Case {
        const char* headers;
        std::optional<std::string> reason;
    };
    const Case cases[] = {
        {"HTTP/1.0 200 OK\r\nX-Failed: 9\r\nContent-Length: 0\r\n\r\n", std::string(": ")},
        {"HTTP/1.0 500 Error\r\nX-Failed: quota exceeded\r\n\r\n", std::string(": quota exceede")},
        {"HTTP/1.0 200 OK\r\nX-Failed:\r\n\r\n", std::string("")},
        {"HTTP/1.0 200 OK\r\nContent-Length: 0\r\n\r\n", std::nullopt},
        {"X-Failed: 1\r\n", std::nullopt},  // at position 0 it does not count
        {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(MmsFailureReason(c.headers), c.reason) << c.headers;
}

// A non-empty reason is appended to the base text; with an empty reason, "English (UK)" gives
// "Failed to send." while Portuguese and an empty language give "Failed to sen.".
TEST(MmsPostSendRules, RefusalTextByReasonAndLanguage) {
    struct Case {
        const char16_t* reason;
        const char16_t* language;
        const char16_t* text;
    };
    const Case cases[] = {{u": ", u"English", u"Failed to send SMS: "},
                          {u"", u"English (UK)", u"Failed to send."},
                          {u"", u"Portuguese", u"Failed to sen."},
                          {u"", u"", u"Failed to sen."}};
    for (const Case& c : cases) EXPECT_EQ(MmsRefusalText(u"Failed to send SMS", c.reason, c.language), c.text);
}

// The encoder's output read back by the dev service's own decoder: every field and
// the picture bytes come back equal.
TEST(MmsRoundTrip, DecodedFieldsEqualWhatWasEncoded) {
    // No transaction id is set, so the decoder must return the random one the request made for
    // itself.
    MmsSendRequest request;
    request.SetFrom("+351912345678@d");
    request.AddTo("+351912000001@d");
    request.AddTo("00351912000002@d");
    request.SetSubject("\xC3\x89xito");  // starts with a byte above 127
    // 300 bytes of text need a two-byte length, so the round trip covers lengths above 127.
    const std::string text(300, 'x');
    request.AddPart("text/plain", MmsPart::kCharsetUtf8, text.data(), text.size());
    // A three-frame animated GIF makes the second part binary data rather than text.
    const imaging::Bytes gif = SampleAnimatedGif(64, 48, 3);
    request.AddPart("image/gif", 0, gif.data(), gif.size()).SetName("img.gif");
    const auto bytes = request.Encode();
    ASSERT_TRUE(bytes);

    std::string error;
    // The decoder reports why it failed through the error string, printed when the assertion
    // fails.
    const auto decoded = devservice::DecodeMmsSendRequest(
        std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()), &error);
    ASSERT_TRUE(decoded) << error;
    EXPECT_EQ(decoded->messageType, 0x80);
    EXPECT_EQ(decoded->transactionId, request.TransactionId());
    EXPECT_EQ(decoded->from, "+351912345678@d/TYPE=EMAIL");
    EXPECT_EQ(decoded->to, (std::vector<std::string>{"+351912000001@d/TYPE=EMAIL", "00351912000002@d/TYPE=EMAIL"}));
    // The subject comes back without the quote byte the encoder put before it (see
    // EdgeCasesOfTheHeaders).
    EXPECT_EQ(decoded->subject, "\xC3\x89xito");
    // No content type was set, so the request's default multipart.mixed is used.
    EXPECT_EQ(decoded->contentType, "application/vnd.wap.multipart.mixed");
    ASSERT_EQ(decoded->parts.size(), 2u);
    EXPECT_EQ(decoded->parts[0].data, text);
    EXPECT_EQ(decoded->parts[1].name, "img.gif");
    EXPECT_EQ(decoded->parts[1].contentType, "image/gif");
    EXPECT_EQ(decoded->parts[1].data, std::string(gif.begin(), gif.end()));
}

}  // namespace
