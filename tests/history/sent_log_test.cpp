#include "history/sent_log.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <set>

#include "config/text_table.h"
#include "tests/support/temp_dir.h"

namespace {

using relaystrip::test::ReadFileBytes;

class SentLog : public ::testing::Test {
protected:
    void SetUp() override {
        TextTable::Instance().ApplyProfile(1);
        TextTable::Instance().Set("HistoryManager.log.sent", "Enviada: ");
        TextTable::Instance().Set("HistoryManager.log.failed", "Falhou: ");
        SetSentLogClock([] { return std::string("14:05:33"); });
        SetSentLogWriter({});
        SentLogDelete();
    }
    void TearDown() override {
        SetSentLogClock({});
        SetSentLogWriter({});
        SentLogDelete();
    }
};

}  // namespace

TEST_F(SentLog, LivesUnderTheApplicationDataFolderAndTheConfiguredFolder) {
    EXPECT_EQ(SentLogPath(),
              relaystrip::test::TestHome() / "data" / "Corvane" / "Corvane Toolbar" / "SentMessages.dat");
}

TEST_F(SentLog, RecordLayouts) {
    struct Case {
        const char* name;
        std::u16string type, subject, message, recipients, image;
        bool sent;
        std::string line;
    };
    const std::vector<Case> cases = {
        {"sms sent", u"SMS", u"", u"Olá", u"912345678;", u"", true, "14:05:33|||SMS|||Enviada: |||912345678;|||Ol\xE1"},
        {"sms refused", u"SMS", u"", u"x", u"9;", u"", false, "14:05:33|||SMS|||Falhou: |||9;|||x"},
        {"empty message is one blank", u"SMS", u"", u"", u"9;", u"", true, "14:05:33|||SMS|||Enviada: |||9;||| "},
        {"line breaks become tags", u"SMS", u"", u"Hello\r\nWorld", u"9;", u"", true,
         "14:05:33|||SMS|||Enviada: |||9;|||Hello<BR><BR><BR><BR>World"},
        {"a lone line feed stays", u"SMS", u"", u"a\nb", u"9;", u"", true, "14:05:33|||SMS|||Enviada: |||9;|||a\nb"},
        {"mms with picture", u"MMS", u"Sub", u"Text", u"9;", u"/p/x_tmp.bak", true,
         "14:05:33|||MMS|||Enviada: |||9;|||Text|||Sub|||/p/x_tmp.bak"},
        {"mms without picture or subject", u"MMS", u"", u"", u"9;", u"", false,
         "14:05:33|||MMS|||Falhou: |||9;||| ||| |||"},
        {"other types use the sms layout", u"mms", u"S", u"T", u"9;", u"img", true,
         "14:05:33|||SMS|||Enviada: |||9;|||T"},
        {"separators inside fields are kept", u"SMS", u"", u"a|||b", u"9;", u"", true,
         "14:05:33|||SMS|||Enviada: |||9;|||a|||b"},
        {"characters outside the code page become ?", u"SMS", u"", u"€ ✓", u"9;", u"", true,
         "14:05:33|||SMS|||Enviada: |||9;|||\x80 ?"},
    };
    for (const Case& c : cases) {
        SentLogDelete();
        SentLogAppend(c.type, c.subject, c.message, c.recipients, c.image, c.sent);
        EXPECT_EQ(ReadFileBytes(SentLogPath()), c.line + "\r\n") << c.name;
    }
}

TEST_F(SentLog, ReadAllGivesLinesInOrderWithoutLineEnds) {
    EXPECT_TRUE(SentLogReadAll().empty());
    SentLogAppend(u"SMS", u"", u"one", u"1;", u"", true);
    SentLogAppend(u"SMS", u"", u"two", u"2;", u"", false);
    auto lines = SentLogReadAll();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "14:05:33|||SMS|||Enviada: |||1;|||one");
    EXPECT_EQ(lines[1], "14:05:33|||SMS|||Falhou: |||2;|||two");
}

TEST_F(SentLog, ReadAllKeepsEmptyLinesAndALastLineWithoutEnd) {
    std::filesystem::create_directories(SentLogPath().parent_path());
    relaystrip::test::WriteFileBytes(SentLogPath(), "a\r\n\r\nb\nc");
    EXPECT_EQ(SentLogReadAll(), (std::vector<std::string>{"a", "", "b", "c"}));
}

TEST_F(SentLog, StatusFollowsTheLanguageAtTheTimeOfWriting) {
    SentLogAppend(u"SMS", u"", u"a", u"1;", u"", true);
    TextTable::Instance().Set("HistoryManager.log.sent", "Sent: ");
    SentLogAppend(u"SMS", u"", u"b", u"1;", u"", true);
    auto lines = SentLogReadAll();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(SentLogSplit(lines[0])[2], "Enviada: ");
    EXPECT_EQ(SentLogSplit(lines[1])[2], "Sent: ");
}

TEST_F(SentLog, DeleteThenSendCreatesTheFolderAndOneLine) {
    SentLogAppend(u"SMS", u"", u"a", u"1;", u"", true);
    std::filesystem::remove_all(SentLogPath().parent_path());
    SentLogDelete();  // missing file and folder are no error
    SentLogAppend(u"SMS", u"", u"b", u"1;", u"", true);
    EXPECT_EQ(SentLogReadAll().size(), 1u);
}

TEST_F(SentLog, TheFileIsPrivateToTheUser) {
    SentLogAppend(u"SMS", u"", u"a", u"1;", u"", true);
    auto perms = std::filesystem::status(SentLogPath()).permissions();
    EXPECT_EQ(perms & (std::filesystem::perms::group_all | std::filesystem::perms::others_all),
              std::filesystem::perms::none);
}

TEST_F(SentLog, RealClockWritesTheTimeOfDay) {
    SetSentLogClock({});
    SentLogAppend(u"SMS", u"", u"a", u"1;", u"", true);
    std::string time = SentLogSplit(SentLogReadAll().at(0)).at(0);
    ASSERT_EQ(time.size(), 8u) << time;
    EXPECT_EQ(time[2], ':');
    EXPECT_EQ(time[5], ':');
}

TEST(SentLogSplit, EverySeparatorCharacterSplitsAndEmptyPiecesDrop) {
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        {"t|||SMS|||s|||9;|||m", {"t", "SMS", "s", "9;", "m"}},
        {"t|||MMS|||s|||9;|||m|||sub|||img", {"t", "MMS", "s", "9;", "m", "sub", "img"}},
        {"t|||MMS|||s|||9;|||m||| |||", {"t", "MMS", "s", "9;", "m", " "}},
        {"t|||SMS|||s|||9;|||a|b", {"t", "SMS", "s", "9;", "a", "b"}},
        {"", {}},
        {"||||", {}},
        {"plain", {"plain"}},
    };
    for (const auto& [line, pieces] : cases) {
        EXPECT_EQ(SentLogSplit(line), pieces) << line;
    }
}

TEST_F(SentLog, AFailingWriteIsSilentAndTellsNoObserver) {
    int calls = 0;
    int id = AddSentLogObserver([&](const SentLogEntry&) { ++calls; });
    SetSentLogWriter([](const std::filesystem::path&, std::string_view) { return false; });
    SentLogAppend(u"SMS", u"", u"lost", u"1;", u"", true);
    SetSentLogWriter({});
    SentLogAppend(u"SMS", u"", u"kept", u"1;", u"", true);
    RemoveSentLogObserver(id);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(SentLogReadAll().size(), 1u);
}

TEST_F(SentLog, ObserversSeeTheRowAsWrittenUntilRemoved) {
    std::vector<SentLogEntry> seen;
    int id = AddSentLogObserver([&](const SentLogEntry& entry) {
        seen.push_back(entry);
        EXPECT_EQ(SentLogReadAll().size(), seen.size());  // the record is already in the file
    });
    SentLogAppend(u"SMS", u"", u"a\r\nb", u"1;", u"", false);
    RemoveSentLogObserver(id);
    SentLogAppend(u"SMS", u"", u"c", u"1;", u"", true);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].time, u"14:05:33");
    EXPECT_EQ(seen[0].type, u"SMS");
    EXPECT_EQ(seen[0].status, u"Falhou: ");
    EXPECT_EQ(seen[0].recipients, u"1;");
    EXPECT_EQ(seen[0].message, u"a<BR><BR><BR><BR>b");
}

// Several processes append at once: every line must come out whole.
TEST_F(SentLog, AppendsFromSeveralProcessesNeverMixInsideALine) {
    constexpr int kProcesses = 4;
    constexpr int kRecords = 200;
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            std::u16string message(1500, static_cast<char16_t>(u'a' + p));
            for (int i = 0; i < kRecords; ++i) {
                SentLogAppend(u"SMS", u"", message, u"1;", u"", true);
            }
            _exit(0);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    auto lines = SentLogReadAll();
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(kProcesses * kRecords));
    std::set<std::string> distinct(lines.begin(), lines.end());
    EXPECT_EQ(distinct.size(), static_cast<std::size_t>(kProcesses));
    for (const std::string& line : distinct) {
        auto pieces = SentLogSplit(line);
        ASSERT_EQ(pieces.size(), 5u);
        EXPECT_EQ(pieces[4].size(), 1500u);
        EXPECT_EQ(pieces[4].find_first_not_of(pieces[4][0]), std::string::npos);
    }
}
