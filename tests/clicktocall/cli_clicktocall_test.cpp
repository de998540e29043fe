#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "cli/command.h"
#include "clicktocall/softphone.h"
#include "config/text_table.h"
#include "fuzz/marker/marker_fuzz_entry.h"
#include "platform/codepage/codepage.h"
#include "service/login_session.h"
#include "tests/clicktocall/softphone_stand_in.h"
#include "tests/login/service_account.h"
#include "tests/support/temp_dir.h"

namespace {

using relaystrip::test::ReadFileBytes;
using relaystrip::test::SourceDir;

// Exit code and everything written to standard output and standard error during one run.
struct CliRun {
    int code = 0;
    std::string out;
    std::string err;
};

// Runs one command with input as the whole of standard input; the empty default gives a command
// that reads "-" an empty stream.
CliRun Cli(const std::vector<std::string>& args, const std::string& input = {}) {
    std::istringstream in(input);
    std::ostringstream out;
    std::ostringstream err;
    CliRun run;
    run.code = relaystrip::cli::Run(args, in, out, err);
    run.out = out.str();
    run.err = err.str();
    return run;
}

// Path of a test page. An empty name gives the pages folder itself, which the folder case uses as
// input that cannot be read.
std::string Page(const std::string& name) { return (SourceDir() / "tests" / "data" / "pages" / name).string(); }

// The page comes back as the file holds it, byte for byte, with only the call links put
// in (for a compatible page, around the text of its number comments).
TEST(CliMark, WritesThePageBackWithOnlyTheLinksPutIn) {
    // links is the count OnlyCallLinksInserted must report; expectedFile, when not empty, must
    // equal the whole output.
    struct Case {
        std::vector<std::string> args;
        std::size_t links;
        std::string expectedFile;  // when given, the whole output
    };
    const Case cases[] = {
        {{"mark", Page("contact_page.html")}, 5, "contact_page.marked.html"},
        {{"mark", Page("contact_page.marked.html")}, 0, ""},
        {{"mark", Page("fax_keyword.html")}, 0, ""},
        {{"mark", Page("lower_case_page_without_numbers.html")}, 0, ""},
        {{"mark", Page("text_that_looks_like_a_tag.html")}, 2, ""},
        // Already marked and not declared compatible: left as it is.
        {{"mark", Page("number_comments.html")}, 0, ""},
        {{"mark", "--compatible", Page("number_comments.html")}, 2, "number_comments.refreshed.html"},
        {{"mark", "--compatible", Page("number_comments.refreshed.html")}, 0, ""},
        {{"mark", Page("declared_compatible_page.html")}, 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        CliRun run = Cli(c.args);
        EXPECT_EQ(run.code, 0) << run.err;
        // The input is read back as raw bytes, so a run that inserts no links can be checked to
        // return the file unchanged, byte for byte.
        const std::string input = ReadFileBytes(c.args.back());
        std::size_t links = 0;
        EXPECT_TRUE(OnlyCallLinksInserted(input, run.out, &links)) << run.out;
        EXPECT_EQ(links, c.links);
        if (c.links == 0) {
            EXPECT_EQ(run.out, input);
        }
        if (!c.expectedFile.empty()) {
            EXPECT_EQ(run.out, ReadFileBytes(Page(c.expectedFile)));
        }
    }
}

TEST(CliMark, KeepsTheFilesEncodingAndEveryByteAroundTheLinks) {
    const std::string link = "<a title='Ligar via corvane' href='tel://912345678'>912 345 678</a>";
    auto utf16 = [](std::u16string_view text) {
        std::string bytes = "\xFF\xFE";
        for (char16_t c : text) {
            bytes += {static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
        }
        return bytes;
    };
    struct Case {
        const char* name;
        std::string input;
        std::string expected;
    };
    // The second case has bytes that are not valid UTF-8 on both sides of the number, and the
    // third ends with one byte that completes no code unit; each must come back unchanged around
    // the inserted link.
    const Case cases[] = {
        {"UTF-8 mark and lower-case tags", "\xEF\xBB\xBF<p>Tel: 912 345 678</p>", "\xEF\xBB\xBF<p>Tel: " + link + "</p>"},
        {"bytes that are no UTF-8", "<p>\xFF\xC3 912 345 678\xE2\x82</p>", "<p>\xFF\xC3 " + link + "\xE2\x82</p>"},
        {"UTF-16LE with an odd last byte", utf16(u"<p>\u00E9 912 345 678</p>") + "!",
         utf16(u"<p>\u00E9 <a title='Ligar via corvane' href='tel://912345678'>912 345 678</a></p>") + "!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // "-" as the file name makes the command read the page from the given input instead of a
        // file.
        CliRun piped = Cli({"mark", "-"}, c.input);
        EXPECT_EQ(piped.code, 0) << piped.err;
        EXPECT_EQ(piped.out, c.expected);
    }
}

TEST(CliMark, RefusesBadCommandLinesAndSaysWhatWentWrong) {
    // A missing file name, two file names and an unknown option are all refused with 2.
    EXPECT_EQ(Cli({"mark"}).code, 2);
    EXPECT_EQ(Cli({"mark", "a.html", "b.html"}).code, 2);
    EXPECT_EQ(Cli({"mark", "--fast", "a.html"}).code, 2);
    CliRun missing = Cli({"mark", Page("no_such_page.html")});
    EXPECT_EQ(missing.code, 1);
    EXPECT_NE(missing.err.find("cannot read"), std::string::npos);
    CliRun folder = Cli({"mark", Page("")});
    EXPECT_EQ(folder.code, 1);
    EXPECT_NE(folder.err.find("cannot read"), std::string::npos);

    // Standard output closed or full: the command must not claim success.
    std::istringstream in;
    // A stream built with no buffer has badbit set, so every write to it fails; Run must notice
    // this and return 1 instead of 0.
    std::ostream closedOut(nullptr);
    std::ostringstream err;
    EXPECT_EQ(relaystrip::cli::Run({"mark", Page("contact_page.html")}, in, closedOut, err), 1);
    EXPECT_NE(err.str().find("could not be written"), std::string::npos);
}

class CliCallTest : public ::testing::Test {
protected:
    // Each test starts with reset toolbar hives and no softphone registered; TearDown unregisters
    // again so later tests see none.
    void SetUp() override {
        relaystrip::test::ResetToolbarHives();
        relaystrip::test::UnregisterSoftphone();
    }
    void TearDown() override { relaystrip::test::UnregisterSoftphone(); }

    // The default domain the call arguments must carry, as UTF-8 so it can be compared with the
    // recorded arguments.
    static std::string Domain() {
        return platform::codepage::Utf16ToUtf8(LoginSession(TextTable::Instance()).DefaultDomain());
    }
};

TEST_F(CliCallTest, StartsTheSoftphoneAsTheStripWould) {
    relaystrip::test::StandInSoftphone softphone;
    relaystrip::test::RegisterSoftphone(softphone.RegisteredFolder());
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> arguments;  // "DOMAIN" stands for the default domain
    };
    const Case cases[] = {
        {{"call", "Ana (912345678)"}, {"tel://912345678@DOMAIN"}},
        {{"call", "--video", ""}, {"tel:// video"}},
        {{"call", "--open"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        CliRun run = Cli(c.args);
        // ASSERT stops the test here, since a failed run leaves no record to read.
        ASSERT_EQ(run.code, 0) << run.err;
        relaystrip::test::Record record = softphone.Read();
        std::vector<std::string> expected = c.arguments;
        for (std::string& argument : expected) {
            if (std::size_t at = argument.find("DOMAIN"); at != std::string::npos) {
                argument.replace(at, 6, Domain());
            }
        }
        EXPECT_EQ(record.arguments, expected);
        // The softphone must be started from its registered folder in canonical form.
        EXPECT_EQ(record.folder, softphone.CanonicalFolder());
    }
}

TEST_F(CliCallTest, ReportsWhatKeptTheSoftphoneFromStarting) {
    // A three-digit number is rejected with 1, and the localized invalid-recipient message goes to
    // standard output, not standard error.
    CliRun tooShort = Cli({"call", "123"});
    EXPECT_EQ(tooShort.code, 1);
    EXPECT_NE(tooShort.out.find(platform::codepage::Utf16ToUtf8(
                  TextTable::Instance().Get(u"sendMessageForm.invalid.recipient.label"))),
              std::string::npos);

    // No softphone is registered at this point, because SetUp unregistered it.
    CliRun notInstalled = Cli({"call", "--open"});
    EXPECT_EQ(notInstalled.code, 1);
    EXPECT_NE(notInstalled.err.find("not installed"), std::string::npos);

    // The registration points at an empty folder, so there is a registration but nothing to start;
    // the message only needs its error prefix.
    relaystrip::test::TempDir empty;
    relaystrip::test::RegisterSoftphone(platform::codepage::Utf8ToUtf16(empty.Path().string() + "/"));
    CliRun cannotStart = Cli({"call", "912345678"});
    EXPECT_EQ(cannotStart.code, 1);
    EXPECT_NE(cannotStart.err.find("error: "), std::string::npos) << cannotStart.err;

    // Usage errors return 2: call with nothing after it, and --open together with a number.
    EXPECT_EQ(Cli({"call"}).code, 2);
    EXPECT_EQ(Cli({"call", "--open", "912345678"}).code, 2);
}

}  // namespace
