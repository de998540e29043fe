#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "cli/command.h"
#include "clicktocall/softphone.h"
#include "config/text_table.h"
#include "platform/codepage/codepage.h"
#include "service/login_session.h"
#include "tests/clicktocall/softphone_stand_in.h"
#include "tests/login/service_account.h"
#include "tests/support/temp_dir.h"

namespace {

using relaystrip::test::ReadFileBytes;
using relaystrip::test::SourceDir;

struct CliRun {
    int code = 0;
    std::string out;
    std::string err;
};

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

std::string Page(const std::string& name) { return (SourceDir() / "tests" / "data" / "pages" / name).string(); }

TEST(CliMark, WritesTheMarkedPage) {
    struct Case {
        std::vector<std::string> args;
        std::string expectedFile;
    };
    const Case cases[] = {
        {{"mark", Page("contact_page.html")}, "contact_page.marked.html"},
        // Already marked and not declared compatible: left as it is.
        {{"mark", Page("number_comments.html")}, "number_comments.html"},
        {{"mark", "--compatible", Page("number_comments.html")}, "number_comments.refreshed.html"},
        {{"mark", Page("fax_keyword.html")}, "fax_keyword.html"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        CliRun run = Cli(c.args);
        EXPECT_EQ(run.code, 0) << run.err;
        EXPECT_EQ(run.out, ReadFileBytes(Page(c.expectedFile)));
    }
}

TEST(CliMark, ReadsStandardInputAndRefusesBadCommandLines) {
    CliRun piped = Cli({"mark", "-"}, "\xEF\xBB\xBF<p>Tel: 912 345 678</p>");
    EXPECT_EQ(piped.code, 0);
    EXPECT_EQ(piped.out, "<P>Tel: <a title='Ligar via corvane' href='tel://912345678'>912 345 678</a></P>");

    EXPECT_EQ(Cli({"mark"}).code, 2);
    EXPECT_EQ(Cli({"mark", "a.html", "b.html"}).code, 2);
    EXPECT_EQ(Cli({"mark", "--fast", "a.html"}).code, 2);
    CliRun missing = Cli({"mark", Page("no_such_page.html")});
    EXPECT_EQ(missing.code, 1);
    EXPECT_NE(missing.err.find("cannot read"), std::string::npos);
}

class CliCallTest : public ::testing::Test {
protected:
    void SetUp() override {
        relaystrip::test::ResetToolbarHives();
        relaystrip::test::UnregisterSoftphone();
    }
    void TearDown() override { relaystrip::test::UnregisterSoftphone(); }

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
        ASSERT_EQ(run.code, 0) << run.err;
        relaystrip::test::Record record = softphone.Read();
        std::vector<std::string> expected = c.arguments;
        for (std::string& argument : expected) {
            if (std::size_t at = argument.find("DOMAIN"); at != std::string::npos) {
                argument.replace(at, 6, Domain());
            }
        }
        EXPECT_EQ(record.arguments, expected);
        EXPECT_EQ(record.folder, softphone.CanonicalFolder());
    }
}

TEST_F(CliCallTest, ReportsWhatKeptTheSoftphoneFromStarting) {
    CliRun tooShort = Cli({"call", "123"});
    EXPECT_EQ(tooShort.code, 1);
    EXPECT_NE(tooShort.out.find(platform::codepage::Utf16ToUtf8(
                  TextTable::Instance().Get(u"sendMessageForm.invalid.recipient.label"))),
              std::string::npos);

    CliRun notInstalled = Cli({"call", "--open"});
    EXPECT_EQ(notInstalled.code, 1);
    EXPECT_NE(notInstalled.err.find("not installed"), std::string::npos);

    relaystrip::test::TempDir empty;
    relaystrip::test::RegisterSoftphone(platform::codepage::Utf8ToUtf16(empty.Path().string() + "/"));
    CliRun cannotStart = Cli({"call", "912345678"});
    EXPECT_EQ(cannotStart.code, 1);
    EXPECT_NE(cannotStart.err.find("error: "), std::string::npos) << cannotStart.err;

    EXPECT_EQ(Cli({"call"}).code, 2);
    EXPECT_EQ(Cli({"call", "--open", "912345678"}).code, 2);
}

}  // namespace
