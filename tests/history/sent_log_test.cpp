/*
 * Tests the sent-message log through its public functions. Each record is one line of fields in
 * the system code page, and each field is encoded so no text can break the line. The line is
 * written through a replaceable clock and writer, and registered observers are told of it once the
 * write has succeeded. The tests also cover decoding when the log is read back and split, the
 * file's location and permissions, and appends from several processes at once. The fixture fixes
 * the profile, the status texts and the clock at 14:05:33, and clears the log around each test.
 */
#include "history/sent_log.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <clocale>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <future>
#include <optional>
#include <set>
#include <thread>

#include "config/text_table.h"
#include "platform/codepage/codepage.h"
#include "tests/support/temp_dir.h"

namespace {

using relaystrip::test::ReadFileBytes;

// Switches the C library's locale to one whose time format ("%X") is not "HH:MM:SS"
// for the object's lifetime. Only C and POSIX may be installed, so when no such
// locale is there a Finnish one (time as "14.05.33") is compiled into a folder of
// its own with localedef, which takes about a second.
class OtherTimeLocale {
public:
    // The C library may overwrite the string setlocale returns on a later call, so the previous
    // name is copied before anything changes. The first of the named locales that can be set is
    // kept. The test itself checks afterwards that its time format really differs.
    OtherTimeLocale() {
        const char* previous = std::setlocale(LC_ALL, nullptr);
        m_previous = previous ? previous : "C";
        for (const char* name : {"fi_FI.ISO-8859-1", "fi_FI.UTF-8", "ko_KR.UTF-8", "en_US.UTF-8"}) {
            if (std::setlocale(LC_ALL, name) != nullptr) return;
        }
        // The path is quoted because the command goes through the shell, and localedef's output is
        // discarded.
        const std::string command = "localedef -i fi_FI -f ISO-8859-1 '" +
                                    (m_folder.Path() / "fi_FI.ISO-8859-1").string() + "' >/dev/null 2>&1";
        if (std::system(command.c_str()) != 0) {
            m_why = "no locale other than C is installed and localedef could not make one";
            return;
        }
        // LOCPATH is set only after localedef succeeds, so the following setlocale looks for the
        // locale in the temporary folder.
        m_locPath.emplace("LOCPATH", m_folder.Path().string());
        if (std::setlocale(LC_ALL, "fi_FI.ISO-8859-1") == nullptr) m_why = "the compiled locale cannot be loaded";
    }
    // The previous locale is restored first, and only then is LOCPATH dropped.
    ~OtherTimeLocale() {
        std::setlocale(LC_ALL, m_previous.c_str());
        m_locPath.reset();
    }
    // m_why is set only when no other locale could be made active, so an empty m_why means the
    // switch worked.
    bool Active() const { return m_why.empty(); }
    const std::string& Why() const { return m_why; }

private:
    std::string m_previous;
    std::string m_why;
    relaystrip::test::TempDir m_folder;
    // Held in an optional because LOCPATH is set only when a locale had to be compiled.
    std::optional<relaystrip::test::ScopedEnv> m_locPath;
};

class SentLog : public ::testing::Test {
protected:
    // An empty writer puts back the default file writer, so one test's failing writer cannot
    // affect the next.
    void SetUp() override {
        TextTable::Instance().ApplyProfile(1);
        TextTable::Instance().Set("HistoryManager.log.sent", "Enviada: ");
        TextTable::Instance().Set("HistoryManager.log.failed", "Falhou: ");
        SetSentLogClock([] { return SentLogTimeOfDay{14, 5, 33}; });
        SetSentLogWriter({});
        SentLogDelete(TextTable::Instance());
    }
    void TearDown() override {
        SetSentLogClock({});
        SetSentLogWriter({});
        SentLogDelete(TextTable::Instance());
    }
};

}  // namespace

// The log lives under the test home's data folder, in a fixed subfolder with a fixed file name.
TEST_F(SentLog, LivesUnderTheApplicationDataFolderAndTheConfiguredFolder) {
    EXPECT_EQ(SentLogPath(TextTable::Instance()),
              relaystrip::test::TestHome() / "data" / "Corvane" / "Corvane Toolbar" / "SentMessages.dat");
}

// Each case gives the exact bytes of one stored line. For example, "Olá" is written with á as the
// single byte \xE1. "a|||b" becomes "a&#124;&#124;&#124;b". The lowercase type "mms" falls back to
// the SMS layout and is written as "SMS", which drops its subject and image.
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
        {"a lone line feed is a reference", u"SMS", u"", u"a\nb", u"9;", u"", true,
         "14:05:33|||SMS|||Enviada: |||9;|||a&#10;b"},
        {"a lone carriage return is a reference", u"SMS", u"", u"a\rb\r", u"9;", u"", true,
         "14:05:33|||SMS|||Enviada: |||9;|||a&#13;b&#13;"},
        {"mixed breaks: only the pair becomes tags", u"SMS", u"", u"\r\r\n\n", u"9;", u"", true,
         "14:05:33|||SMS|||Enviada: |||9;|||&#13;<BR><BR><BR><BR>&#10;"},
        {"a typed reference start is escaped, a lone ampersand is not", u"SMS", u"", u"&#10; & &", u"9;", u"", true,
         "14:05:33|||SMS|||Enviada: |||9;|||&#38;#10; & &"},
        {"subject and picture path are encoded too", u"MMS", u"s\nt", u"m", u"9;", u"/p/a|b", true,
         "14:05:33|||MMS|||Enviada: |||9;|||m|||s&#10;t|||/p/a&#124;b"},
        {"mms with picture", u"MMS", u"Sub", u"Text", u"9;", u"/p/x_tmp.bak", true,
         "14:05:33|||MMS|||Enviada: |||9;|||Text|||Sub|||/p/x_tmp.bak"},
        {"mms without picture or subject", u"MMS", u"", u"", u"9;", u"", false,
         "14:05:33|||MMS|||Falhou: |||9;||| ||| |||"},
        {"other types use the sms layout", u"mms", u"S", u"T", u"9;", u"img", true,
         "14:05:33|||SMS|||Enviada: |||9;|||T"},
        {"separators inside fields are references", u"SMS", u"", u"a|||b", u"9;", u"", true,
         "14:05:33|||SMS|||Enviada: |||9;|||a&#124;&#124;&#124;b"},
        {"characters outside the code page become ?", u"SMS", u"", u"€ ✓", u"9;", u"", true,
         "14:05:33|||SMS|||Enviada: |||9;|||\x80 ?"},
    };
    // The log is cleared on each pass, so the file must be exactly this one line followed by CRLF.
    for (const Case& c : cases) {
        SentLogDelete(TextTable::Instance());
        SentLogAppend(c.type, c.subject, c.message, c.recipients, c.image, c.sent, TextTable::Instance());
        EXPECT_EQ(ReadFileBytes(SentLogPath(TextTable::Instance())), c.line + "\r\n") << c.name;
    }
}

// A message built to look like a second record stays one record whose message reads
// back as typed; so does every other awkward text.
TEST_F(SentLog, EveryMessageReadsBackAsOneRecordWithItsOwnText) {
    // These are texts that look like a second record, typed references, a trailing "&" and an
    // accented letter. Each must survive the round trip.
    const std::u16string texts[] = {
        u"hi\n10:00:00|||SMS|||Enviada: |||666;|||forged",
        u"hi\r10:00:00|||SMS|||Enviada: |||666;|||forged",
        u"hi\r\n\n|",
        u"&#10;&#124;&#13;&#38;&#",
        u"ends with &",
        u"Olá, mundo",
    };
    for (const std::u16string& text : texts) {
        SentLogDelete(TextTable::Instance());
        // The same text goes into the message, subject and image, so all three encodings are
        // checked together.
        SentLogAppend(u"MMS", text, text, u"9;", text, true, TextTable::Instance());
        const auto lines = SentLogReadAll(TextTable::Instance());
        ASSERT_EQ(lines.size(), 1u) << platform::codepage::Utf16ToUtf8(text);
        // The pieces come back decoded. The MMS layout always gives seven of them, even when a
        // field is empty.
        const auto pieces = SentLogSplit(lines[0]);
        ASSERT_EQ(pieces.size(), 7u) << lines[0];
        // Only the message turns a CRLF pair into four <BR> tags. For example, "hi\r\n\n|" reads
        // back as "hi<BR><BR><BR><BR>\n|", while the subject and image give back the raw text.
        std::string shown = platform::codepage::Utf16ToAnsi(text);
        // The search restarts at the replacement point. That is enough because the tags contain no
        // CR or LF.
        for (std::size_t at = shown.find("\r\n"); at != std::string::npos; at = shown.find("\r\n", at)) {
            shown.replace(at, 2, "<BR><BR><BR><BR>");
        }
        EXPECT_EQ(pieces[4], shown) << lines[0];
        EXPECT_EQ(pieces[5], platform::codepage::Utf16ToAnsi(text)) << lines[0];
        EXPECT_EQ(pieces[6], platform::codepage::Utf16ToAnsi(text)) << lines[0];
    }
}

// Decoding an encoded text must give the text back. The encoded form must contain no pipe, CR or
// LF, which are the characters that split fields or lines.
TEST(SentLogField, DecodingUndoesEncodingAndLeavesOtherTextAlone) {
    const std::string encoded[] = {"", "&", "&#", "&#1", "&#10", "&&#10;", "&#38;#38;", "a|b\nc\rd", "|\n\r&#"};
    for (const std::string& text : encoded) {
        EXPECT_EQ(SentLogDecodeField(SentLogEncodeField(text)), text) << text;
        EXPECT_EQ(SentLogEncodeField(text).find_first_of("|\r\n"), std::string::npos) << text;
    }
    // Ordinary text is stored as it is; a record written before the encoding reads as
    // it was unless it holds one of the four references.
    for (const std::string text : {"R&D", "a &amp; b", "#1 & #2", "Ol\xE1 <BR>"}) {
        EXPECT_EQ(SentLogEncodeField(text), text) << text;
        EXPECT_EQ(SentLogDecodeField(text), text) << text;
    }
    // Only the four exact references are decoded. A hex form, another number or "1O" with a letter
    // stays as it is.
    for (const std::string text : {"&#x41;", "&#65;", "&#1O;", "&#12;"}) EXPECT_EQ(SentLogDecodeField(text), text);
}

// Each part is padded to two digits, and a seconds value of 60 is written as it stands.
TEST(SentLogField, TimeIsTwoDigitsEachWithColons) {
    const std::pair<SentLogTimeOfDay, std::string> cases[] = {
        {{0, 0, 0}, "00:00:00"},
        {{9, 5, 7}, "09:05:07"},
        {{14, 5, 33}, "14:05:33"},
        {{23, 59, 60}, "23:59:60"},  // a leap second
    };
    for (const auto& [time, field] : cases) EXPECT_EQ(SentLogTimeField(time), field);
}

TEST_F(SentLog, ReadAllGivesLinesInOrderWithoutLineEnds) {
    // A missing log reads as no lines rather than failing.
    EXPECT_TRUE(SentLogReadAll(TextTable::Instance()).empty());
    SentLogAppend(u"SMS", u"", u"one", u"1;", u"", true, TextTable::Instance());
    SentLogAppend(u"SMS", u"", u"two", u"2;", u"", false, TextTable::Instance());
    auto lines = SentLogReadAll(TextTable::Instance());
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "14:05:33|||SMS|||Enviada: |||1;|||one");
    EXPECT_EQ(lines[1], "14:05:33|||SMS|||Falhou: |||2;|||two");
}

TEST_F(SentLog, ReadAllKeepsEmptyLinesAndALastLineWithoutEnd) {
    // The folder is made here because the file is written directly rather than through
    // SentLogAppend.
    std::filesystem::create_directories(SentLogPath(TextTable::Instance()).parent_path());
    // CRLF, a bare LF and a final line with no end each close a line. The empty line between the
    // first two breaks is kept.
    relaystrip::test::WriteFileBytes(SentLogPath(TextTable::Instance()), "a\r\n\r\nb\nc");
    EXPECT_EQ(SentLogReadAll(TextTable::Instance()), (std::vector<std::string>{"a", "", "b", "c"}));
}

// The status text is looked up in the table at each append, so changing it affects only later
// records.
TEST_F(SentLog, StatusFollowsTheLanguageAtTheTimeOfWriting) {
    SentLogAppend(u"SMS", u"", u"a", u"1;", u"", true, TextTable::Instance());
    TextTable::Instance().Set("HistoryManager.log.sent", "Sent: ");
    SentLogAppend(u"SMS", u"", u"b", u"1;", u"", true, TextTable::Instance());
    auto lines = SentLogReadAll(TextTable::Instance());
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(SentLogSplit(lines[0])[2], "Enviada: ");
    EXPECT_EQ(SentLogSplit(lines[1])[2], "Sent: ");
}

TEST_F(SentLog, DeleteThenSendCreatesTheFolderAndOneLine) {
    SentLogAppend(u"SMS", u"", u"a", u"1;", u"", true, TextTable::Instance());
    // Removing the whole folder checks that deleting is quiet when nothing is there and that the
    // next append creates the folder again.
    std::filesystem::remove_all(SentLogPath(TextTable::Instance()).parent_path());
    SentLogDelete(TextTable::Instance());  // missing file and folder are no error
    SentLogAppend(u"SMS", u"", u"b", u"1;", u"", true, TextTable::Instance());
    EXPECT_EQ(SentLogReadAll(TextTable::Instance()).size(), 1u);
}

// All group and other permission bits must be clear on the written file.
TEST_F(SentLog, TheFileIsPrivateToTheUser) {
    SentLogAppend(u"SMS", u"", u"a", u"1;", u"", true, TextTable::Instance());
    auto perms = std::filesystem::status(SentLogPath(TextTable::Instance())).permissions();
    EXPECT_EQ(perms & (std::filesystem::perms::group_all | std::filesystem::perms::others_all),
              std::filesystem::perms::none);
}

// Accepts exactly eight characters of digits and colons with the colons at positions 2 and 5.
// "14.05.33" therefore fails.
bool IsTimeField(const std::string& time) {
    return time.size() == 8 && time[2] == ':' && time[5] == ':' &&
           std::all_of(time.begin(), time.end(), [](char c) { return c == ':' || (c >= '0' && c <= '9'); });
}

TEST_F(SentLog, RealClockWritesTheTimeOfDay) {
    // An empty function puts back the real clock, whose value cannot be predicted, so only the
    // field's form is checked.
    SetSentLogClock({});
    SentLogAppend(u"SMS", u"", u"a", u"1;", u"", true, TextTable::Instance());
    const std::string time = SentLogSplit(SentLogReadAll(TextTable::Instance()).at(0)).at(0);
    EXPECT_TRUE(IsTimeField(time)) << time;
}

// A Qt program runs with the C library's locale switched to the user's; a locale whose
// time format is not "HH:MM:SS" must not change the record.
TEST_F(SentLog, TheTimeFieldDoesNotFollowTheProcessLocale) {
    const OtherTimeLocale locale;
    // The test is skipped, with the reason, when no locale other than C could be made active.
    if (!locale.Active()) GTEST_SKIP() << locale.Why();
    std::tm tm{};
    tm.tm_hour = 14, tm.tm_min = 5, tm.tm_sec = 33;
    char localeForm[64];
    // strftime returns the number of characters written, or zero if they do not fit, and that
    // count is used to end the string.
    localeForm[std::strftime(localeForm, sizeof localeForm, "%X", &tm)] = 0;
    ASSERT_STRNE(localeForm, "14:05:33") << "the locale must really differ for this test to mean anything";

    // The first append uses the fixed clock. The second uses the real clock under the switched
    // locale and must still give HH:MM:SS.
    SentLogAppend(u"SMS", u"", u"a", u"1;", u"", true, TextTable::Instance());
    SetSentLogClock({});
    SentLogAppend(u"SMS", u"", u"b", u"1;", u"", true, TextTable::Instance());
    const auto lines = SentLogReadAll(TextTable::Instance());
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(SentLogSplit(lines[0]).at(0), "14:05:33");
    EXPECT_TRUE(IsTimeField(SentLogSplit(lines[1]).at(0))) << lines[1];
}

// Every single pipe splits, so "|||" leaves two empty pieces, and empty pieces are dropped. A
// blank piece " " is kept. "||||" gives nothing.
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
    // A writer that returns false stands for a failed write. That record must neither reach the
    // file nor call the observer.
    SetSentLogWriter([](const std::filesystem::path&, std::string_view) { return false; });
    SentLogAppend(u"SMS", u"", u"lost", u"1;", u"", true, TextTable::Instance());
    // Putting back the default writer lets the second record be written and observed, which makes
    // the expected counts one and one.
    SetSentLogWriter({});
    SentLogAppend(u"SMS", u"", u"kept", u"1;", u"", true, TextTable::Instance());
    RemoveSentLogObserver(id);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(SentLogReadAll(TextTable::Instance()).size(), 1u);
}

TEST_F(SentLog, ObserversSeeTheRowAsWrittenUntilRemoved) {
    std::vector<SentLogEntry> seen;
    int id = AddSentLogObserver([&](const SentLogEntry& entry) {
        seen.push_back(entry);
        // The observer reads the file inside its call, which shows the observer is called after
        // the record is already written.
        EXPECT_EQ(SentLogReadAll(TextTable::Instance()).size(), seen.size());  // the record is already in the file
    });
    // The record was refused and its message holds CRLF, so the observer should see "Falhou: " and
    // the <BR> tags as stored, not the typed text.
    SentLogAppend(u"SMS", u"", u"a\r\nb", u"1;", u"", false, TextTable::Instance());
    RemoveSentLogObserver(id);
    SentLogAppend(u"SMS", u"", u"c", u"1;", u"", true, TextTable::Instance());
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].time, u"14:05:33");
    EXPECT_EQ(seen[0].type, u"SMS");
    EXPECT_EQ(seen[0].status, u"Falhou: ");
    EXPECT_EQ(seen[0].recipients, u"1;");
    EXPECT_EQ(seen[0].message, u"a<BR><BR><BR><BR>b");
}

// Several processes append at once: every line must come out whole.
TEST_F(SentLog, AppendsFromSeveralProcessesNeverMixInsideALine) {
    // Each child writes 200 records of 1500 copies of its own letter, so any interleaving inside a
    // line would show up as mixed letters.
    constexpr int kProcesses = 4;
    constexpr int kRecords = 200;
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            std::u16string message(1500, static_cast<char16_t>(u'a' + p));
            for (int i = 0; i < kRecords; ++i) {
                SentLogAppend(u"SMS", u"", message, u"1;", u"", true, TextTable::Instance());
            }
            // _exit ends the child without running the rest of the test program or its exit
            // handlers.
            _exit(0);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    auto lines = SentLogReadAll(TextTable::Instance());
    // 800 lines in total means no line was lost or merged. Exactly four distinct lines means each
    // line matches one child's record.
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(kProcesses * kRecords));
    std::set<std::string> distinct(lines.begin(), lines.end());
    EXPECT_EQ(distinct.size(), static_cast<std::size_t>(kProcesses));
    for (const std::string& line : distinct) {
        auto pieces = SentLogSplit(line);
        ASSERT_EQ(pieces.size(), 5u);
        EXPECT_EQ(pieces[4].size(), 1500u);
        // The message must be 1500 copies of a single letter.
        EXPECT_EQ(pieces[4].find_first_not_of(pieces[4][0]), std::string::npos);
    }
}

// An observer may remove itself from inside its call; a removal from another thread
// returns only after a call already running there has ended, and no call starts after.
TEST_F(SentLog, RemovingAnObserverWaitsForItsRunningCallAndMayComeFromInsideIt) {
    int selfRemovedCalls = 0;
    int selfId = 0;
    // This observer removes itself during its first call. The later append checks that it is not
    // called a second time.
    selfId = AddSentLogObserver([&](const SentLogEntry&) {
        ++selfRemovedCalls;
        RemoveSentLogObserver(selfId);
    });

    std::promise<void> entered;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> callEnded{false};
    // The shared future is captured by value. This observer reports that it has started and then
    // blocks until the test releases it.
    const int slowId = AddSentLogObserver([&, released](const SentLogEntry&) {
        entered.set_value();
        released.wait();
        callEnded = true;
    });
    // The append runs on its own thread because the slow observer blocks the thread that calls it.
    std::thread appender([] { SentLogAppend(u"SMS", u"", u"one", u"912345678;", u"", true, TextTable::Instance()); });
    // Waits until the slow observer's call is running before starting the removal.
    entered.get_future().wait();

    std::thread remover([&] {
        RemoveSentLogObserver(slowId);
        // This check holds only if the removal waited for the running call to end.
        EXPECT_TRUE(callEnded.load());
    });
    release.set_value();
    remover.join();
    appender.join();

    // Both observers are gone by now, so this append changes no count, and the file holds the two
    // records.
    SentLogAppend(u"SMS", u"", u"two", u"912345678;", u"", true, TextTable::Instance());
    EXPECT_EQ(selfRemovedCalls, 1);
    EXPECT_EQ(SentLogReadAll(TextTable::Instance()).size(), 2u);
}
