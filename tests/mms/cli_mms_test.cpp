// relaystrip-cli shrink-picture and send-mms, run in-process.
#include <gtest/gtest.h>

#include <sstream>

#include "cli/command.h"
#include "imaging/picture.h"
#include "tests/imaging/picture_samples.h"
#include "tests/login/service_account.h"
#include "tests/sms/sms_test_support.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace relaystrip::test;
using imaging::PictureType;

// Exit code and everything the command wrote to its two output streams, captured so a test can
// check them after the run.
struct CliRun {
    int code;
    std::string out;
    std::string err;
};

// Runs the command in-process with an empty input stream and returns the exit code together with
// the text of both output streams, copied out before the streams go out of scope.
CliRun Cli(const std::vector<std::string>& args) {
    std::istringstream in;
    std::ostringstream out;
    std::ostringstream err;
    const int code = relaystrip::cli::Run(args, in, out, err, false);
    return CliRun{code, out.str(), err.str()};
}

// A 1024x768 BMP comes out as a 320x240 JPEG, and the single line on standard output names the
// output path, the size, the frame count, the byte count read back from disk and the part name
// with its content type.
TEST(CliShrinkPicture, WritesThePreparedPictureAndSaysWhatItIs) {
    const TempDir dir;
    const auto in = dir / "scan.bmp";
    ASSERT_TRUE(imaging::WriteFileBytes(in, SamplePicture(PictureType::Bmp, 1024, 768)));
    const auto out = dir / "scan.jpg";
    const CliRun run = Cli({"shrink-picture", in.string(), out.string()});
    ASSERT_EQ(run.code, 0) << run.err;
    const imaging::Picture written = imaging::Picture::FromFile(out);
    ASSERT_TRUE(written.IsValid());
    EXPECT_EQ(written.Type(), PictureType::Jpeg);
    EXPECT_EQ(run.out, out.string() + ": 320x240, 1 frame, " + std::to_string(std::filesystem::file_size(out)) +
                           " bytes, part img.jpg (image/jpeg)\n");

    // A GIF signature followed by only two more bytes is refused with exit code 1 and a message on
    // standard error, and no output file is left behind.
    const auto broken = dir / "broken.gif";
    ASSERT_TRUE(imaging::WriteFileBytes(broken, imaging::Bytes{'G', 'I', 'F', '8', '9', 'a', 1, 0}));
    const CliRun refused = Cli({"shrink-picture", broken.string(), (dir / "x").string()});
    EXPECT_EQ(refused.code, 1);
    EXPECT_NE(refused.err.find("cannot be read"), std::string::npos) << refused.err;
    EXPECT_FALSE(std::filesystem::exists(dir / "x"));

    // Too few or too many paths, or an unknown option, are usage errors with exit code 2, kept
    // apart from the code 1 of a file that cannot be read.
    for (const auto& args : std::vector<std::vector<std::string>>{{"shrink-picture"},
                                                                  {"shrink-picture", "a"},
                                                                  {"shrink-picture", "a", "b", "c"},
                                                                  {"shrink-picture", "--x", "b"}}) {
        EXPECT_EQ(Cli(args).code, 2);
    }
}

// ServiceAccount's constructor already added the account and wrote the service address to the
// Server setting; SetUp adds the saved user and password the command uses.
class CliSendMms : public ::testing::Test {
protected:
    void SetUp() override {
        // Stops the test at once if the service could not start and prints why, instead of failing
        // later on a connection error.
        ASSERT_TRUE(s.service.Started()) << s.service.Error();
        s.SaveCredentials(kUser16, kPassword16);
    }
    ServiceAccount s;
    TempDir dir;
};

// The subject keeps its accents as UTF-8 while the text part is accent-folded, the picture goes as
// part img.png, and exactly one sent-log record of kind MMS is written.
TEST_F(CliSendMms, SendsSubjectTextAndPicture) {
    const auto picture = dir / "pic.png";
    ASSERT_TRUE(imaging::WriteFileBytes(picture, SamplePicture(PictureType::Png, 1024, 768)));
    const CliRun run =
        Cli({"send-mms", "--to", "912000001", "--subject", "Olá", "--text", "Até já", "--picture", picture.string()});
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.out, "information: " + Utf8Text(u"application.name") + ": " +
                           Utf8Text(u"CorvaneToolbar.mmsSent.messageBox") + "\n");
    const auto outbox = s.service.Outbox().mms;
    ASSERT_EQ(outbox.size(), 1u);
    EXPECT_EQ(outbox[0].subject, "Ol\xC3\xA1");
    ASSERT_EQ(outbox[0].parts.size(), 2u);
    EXPECT_EQ(outbox[0].parts[0].data, "Ate ja");
    EXPECT_EQ(outbox[0].parts[1].name, "img.png");
    ASSERT_EQ(SentLogReadAll(TextTable::Instance()).size(), 1u);
    EXPECT_EQ(SentLogSplit(SentLogReadAll(TextTable::Instance())[0])[1], "MMS");
}

// A missing picture file gives 1 with the image-processing caption; no recipient option, or the
// option without a value, gives 2; a recipient with no content gives 1; a name instead of a number
// gives 1 with "not sent".
TEST_F(CliSendMms, NothingIsSentWhenThePictureOrTheCommandLineIsWrong) {
    const CliRun missing = Cli({"send-mms", "--to", "912000001", "--picture", (dir / "none.png").string()});
    EXPECT_EQ(missing.code, 1);
    EXPECT_NE(missing.err.find(Utf8Text(u"CorvaneToolbar.sendSMS.imageProcessor.caption")), std::string::npos)
        << missing.err;
    EXPECT_EQ(Cli({"send-mms", "--text", "x"}).code, 2);
    EXPECT_EQ(Cli({"send-mms", "--to"}).code, 2);
    EXPECT_EQ(Cli({"send-mms", "--to", "912000001"}).code, 1) << "an empty MMS needs a confirmation";
    const CliRun badRecipient = Cli({"send-mms", "--to", "Anabela", "--text", "x"});
    EXPECT_EQ(badRecipient.code, 1);
    EXPECT_NE(badRecipient.err.find("not sent"), std::string::npos) << badRecipient.err;
    EXPECT_TRUE(s.service.Outbox().mms.empty());
    // The last request the service saw must not be a send, so none of the refused commands above
    // got as far as sending.
    EXPECT_EQ(s.service.LastRequest().find("sendmms"), std::string::npos) << "only log-in checks reached the service";
}

}  // namespace
