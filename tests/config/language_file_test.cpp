/*
 * Tests how a TextTable reads language files and which file gets chosen. A table of single-line
 * cases fixes the parsing rules and is run both from memory and from a file on disk. Further tests
 * map a profile preference to a display name and a display name to a file code. A fixture
 * installation folder then shows ChooseLanguage and LoadLanguage picking the file, with profile
 * values winning over it and earlier entries surviving. The last tests feed hostile content and a
 * stored fuzz corpus through the parser.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "config/language.h"
#include "config/text_table.h"
#include "fuzz/language/language_fuzz_entry.h"
#include "platform/codepage/codepage.h"
#include "tests/config/settings_hive.h"
#include "tests/support/corpus_replay.h"
#include "tests/support/temp_dir.h"
#include "tests/support/temp_dir.h"

namespace {

using relaystrip::test::SettingsHive;
using relaystrip::test::TempDir;
using relaystrip::test::WriteFileBytes;

// Contains is checked first because Get reads an absent key as empty, so nullopt tells "not
// stored" apart from a stored text. The result goes back to code-page bytes so it compares byte
// for byte with the file content.
std::optional<std::string> StoredValue(TextTable& table, const std::string& key) {
    if (!table.Contains(key)) {
        return std::nullopt;
    }
    return platform::codepage::Utf16ToAnsi(table.Get(platform::codepage::Utf8ToUtf16(key)));
}

struct LineCase {
    const char* name;
    std::string content;
    std::string key;
    std::optional<std::string> value;  // nullopt: the key is not in the table
};

// Worked limits: a 255-byte key is stored, but at 256 bytes the line is dropped and its 255-byte
// prefix is not stored either. A 1500-character text keeps its first 1023. Backslash followed by n
// becomes one line feed, while a lone carriage return inside a text is kept.
const LineCase kLineCases[] = {
    {"comment line", "# comment=x\n", "# comment", std::nullopt},
    {"line without equals", "noequals\n", "noequals", std::nullopt},
    {"equals first", "=x\n", "", std::nullopt},
    {"empty text", "key=\n", "key", std::nullopt},
    {"empty line then entry", "\n\nafter=1\n", "after", "1"},
    {"further equals belong to the text", "a=b=c\n", "a", "b=c"},
    {"blank before equals is part of the key", "loginform.login.button =x\n", "loginform.login.button ", "x"},
    {"blanks around the text are kept", "k= spaced \n", "k", " spaced "},
    {"hash inside a key has no meaning", "x#y=z\n", "x#y", "z"},
    {"CR LF line end", "crlf=value\r\nnext=2\r\n", "crlf", "value"},
    {"carriage return inside a text stays", "cr=a\rb\n", "cr", "a\rb"},
    {"last line without line feed", "first=1\nlast=yes", "last", "yes"},
    {"later line replaces earlier", "dup=1\ndup=2\n", "dup", "2"},
    {"code-page bytes kept as they are", "pt=Configura\xE7\xF5" "es\n", "pt", "Configura\xE7\xF5" "es"},
    {"escaped line break shown on two lines", "two=Linha1\\nLinha2\n", "two", "Linha1\nLinha2"},
    {"key of 255 bytes", std::string(255, 'k') + "=ok\n", std::string(255, 'k'), "ok"},
    {"key of 256 bytes is not supported", std::string(256, 'k') + "=no\n", std::string(255, 'k'), std::nullopt},
    {"text cut at 1023 characters", "long=" + std::string(1500, 't') + "\n", "long", std::string(1023, 't')},
};

// A fresh table per case keeps one case's entries from answering another case's key.
TEST(LanguageFile, LineRules) {
    for (const LineCase& c : kLineCases) {
        TextTable table;
        table.ReadLanguageText(c.content);
        EXPECT_EQ(StoredValue(table, c.key), c.value) << c.name;
    }
}

TEST(LanguageFile, ReadFileAppliesTheSameRules) {
    TempDir folder;
    for (const LineCase& c : kLineCases) {
        TextTable table;
        // One file name in one temporary folder is overwritten for each case.
        WriteFileBytes(folder / "case.lang", c.content);
        table.ReadFile(folder / "case.lang");
        EXPECT_EQ(StoredValue(table, c.key), c.value) << c.name;
    }
}

// The file's "&Entrar" replaces the built-in text exactly as written, and the escaped line break
// turns into a real one.
TEST(LanguageFile, FileLineReplacesBuiltInTextAndBreaksLines) {
    TempDir folder;
    WriteFileBytes(folder / "pt.lang", "loginform.login.button=&Entrar\nmultiline=Linha1\\nLinha2\n");
    TextTable table;
    ASSERT_EQ(table.Get(u"loginform.login.button"), u"Entrar");
    table.ReadFile(folder / "pt.lang");
    EXPECT_EQ(table.Get(u"loginform.login.button"), u"&Entrar");
    EXPECT_EQ(table.Get(u"multiline"), u"Linha1\nLinha2");
}

// Neither a missing path nor a folder throws or clears the table, so the built-in text remains.
TEST(LanguageFile, UnreadableFileReadsAsEmpty) {
    TempDir folder;
    TextTable table;
    table.ReadFile(folder / "absent.lang");
    table.ReadFile(folder.Path());  // a folder is not a language file
    EXPECT_EQ(table.Get(u"loginform.login.button"), u"Entrar");
}

TEST(LanguageChoice, DisplayNameFromPreference) {
    struct Case {
        std::u16string preference;
        std::u16string displayName;
    };
    // Preferences match with exact case. Capitalised Portuguese, German and Spanish names map to
    // their display names. Anything else, including lower case, "Deutsch", an unknown language and
    // an empty string, falls to English (UK). "English (US)" as a preference also gives English
    // (UK).
    const Case cases[] = {
        {u"Portuguese (Portugal)", u"Português (PT)"},
        {u"Portuguese", u"Português (PT)"},
        {u"Português", u"Português (PT)"},
        {u"German", u"Deutsch (DE)"},
        {u"Germany", u"Deutsch (DE)"},
        {u"Spanish (Spain)", u"Spanish (ES)"},
        {u"English", u"English (UK)"},
        {u"English (US)", u"English (UK)"},
        {u"english", u"English (UK)"},
        {u"portuguese", u"English (UK)"},
        {u"Deutsch", u"English (UK)"},
        {u"French", u"English (UK)"},
        {u"", u"English (UK)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LanguageDisplayName(c.preference), c.displayName) << platform::codepage::Utf16ToUtf8(c.preference);
    }
}

TEST(LanguageChoice, FileCodesOfTheFiveDisplayNames) {
    EXPECT_EQ(LanguageFileCode(u"English (US)"), "en_US");
    EXPECT_EQ(LanguageFileCode(u"English (UK)"), "en_UK");
    EXPECT_EQ(LanguageFileCode(u"Português (PT)"), "pt_PT");
    EXPECT_EQ(LanguageFileCode(u"Spanish (ES)"), "es_ES");
    EXPECT_EQ(LanguageFileCode(u"Deutsch (DE)"), "de_DE");
    // Only the exact display names have codes; a preference string or any case change gives
    // nullopt.
    EXPECT_EQ(LanguageFileCode(u"Portuguese"), std::nullopt);
    EXPECT_EQ(LanguageFileCode(u"english (uk)"), std::nullopt);
}

// An installation folder whose five files each say which one they are.
class InstalledLanguages : public SettingsHive {
protected:
    // Each file names itself in which.file and sets Toolbar.countryCode to +44. A test can then
    // tell which file was read and whether the profile's value beat it.
    void SetUp() override {
        std::filesystem::create_directories(m_install / "languages");
        for (const LanguageName& language : kLanguages) {
            WriteFileBytes(m_install / "languages" / (std::string(language.fileCode) + ".lang"),
                           "which.file=" + std::string(language.fileCode) + "\nToolbar.countryCode=+44\n");
        }
        CreateSettingsKey();
        Put(u"Path", platform::codepage::Utf8ToUtf16(m_install.string()));
    }

    // Built from the fixture's temporary folder and initialised before SetUp runs.
    std::filesystem::path m_install = m_folder / "install";
};

TEST_F(InstalledLanguages, PreferenceChoosesTheFile) {
    struct Case {
        std::u16string preference;
        std::string file;
    };
    const Case cases[] = {
        {u"Portuguese (Portugal)", "pt_PT"}, {u"Português", "pt_PT"}, {u"German", "de_DE"},
        {u"Spanish", "es_ES"},               {u"english", "en_UK"},   {u"", "en_UK"},
    };
    for (const Case& c : cases) {
        Put(u"DefaultLanguage", c.preference);
        TextTable table;
        ChooseLanguage(table);
        EXPECT_EQ(table.Get(u"which.file"), platform::codepage::Utf8ToUtf16(c.file))
            << platform::codepage::Utf16ToUtf8(c.preference);
    }
}

TEST_F(InstalledLanguages, ProfileWinsOverTheFile) {
    TextTable table;
    table.LoadLanguage(u"English (US)");
    EXPECT_EQ(table.Get(u"which.file"), u"en_US");
    // The file says +44 but the profile's +351 wins, and Toolbar.timeout comes from the profile
    // alone.
    EXPECT_EQ(table.Get(u"Toolbar.countryCode"), u"+351");
    EXPECT_EQ(table.Get(u"Toolbar.timeout"), u"5000L");
}

TEST_F(InstalledLanguages, PathWrittenWithBackslashesIsAFolder) {
    // The path is rewritten with backslashes and a trailing separator, and must still name the
    // installation folder.
    std::string withBackslashes = m_install.string() + "\\";
    for (char& c : withBackslashes) {
        if (c == '/') {
            c = '\\';
        }
    }
    Put(u"Path", platform::codepage::Utf8ToUtf16(withBackslashes));
    TextTable table;
    table.LoadLanguage(u"Deutsch (DE)");
    EXPECT_EQ(table.Get(u"which.file"), u"de_DE");
}

TEST_F(InstalledLanguages, NothingIsReadWithoutAFileButTheProfileIsApplied) {
    struct Case {
        const char* name;
        std::u16string displayName;
        std::optional<std::u16string> path;  // nullopt: no Path value
    };
    const Case cases[] = {
        {"unknown display name", u"Portuguese", std::nullopt},
        {"no installation folder value", u"English (UK)", std::u16string()},
        {"folder without languages", u"English (UK)", platform::codepage::Utf8ToUtf16(m_folder.Path().string())},
    };
    // The cases run in order on one hive. The first keeps SetUp's valid Path, so only the unknown
    // display name stops the read. The second deletes Path. The third points it at a folder with
    // no languages subfolder.
    for (const Case& c : cases) {
        if (c.path) {
            if (c.path->empty()) {
                platform::registry::DeleteValue(platform::registry::Root::CurrentUser, kSettingsKeyPath, u"Path");
            } else {
                Put(u"Path", *c.path);
            }
        }
        TextTable table;
        table.LoadLanguage(c.displayName);
        EXPECT_FALSE(table.Contains("which.file")) << c.name;
        EXPECT_EQ(table.Get(u"Toolbar.countryCode"), u"+351") << c.name;
        EXPECT_EQ(table.Get(u"loginform.login.button"), u"Entrar") << c.name;
    }
}

TEST_F(InstalledLanguages, EntriesFromAnEarlierFileAreKept) {
    WriteFileBytes(m_install / "languages" / "pt_PT.lang", "only.in.pt=sim\nwhich.file=pt_PT\n");
    TextTable table;
    table.LoadLanguage(u"Português (PT)");
    // The second load adds and replaces entries but does not clear the table.
    table.LoadLanguage(u"English (UK)");
    EXPECT_EQ(table.Get(u"which.file"), u"en_UK");
    EXPECT_EQ(table.Get(u"only.in.pt"), u"sim");
}

TEST(LanguageChoiceWithoutKey, LoadsEnglishUkFromNowhereAndKeepsBuiltInTexts) {
    relaystrip::test::TempDir folder;
    // The user hive is pointed at a fresh file in a temporary folder, so no settings key exists at
    // all.
    relaystrip::test::ScopedEnv userHive("ORLIX_USER_HIVE", (folder / "user.db").string());
    TextTable table;
    ChooseLanguage(table);
    EXPECT_EQ(table.Get(u"CorvaneToolbar.smsSent.messageBox"), u"Mensagem SMS enviada com sucesso!");
    EXPECT_EQ(table.Get(u"Toolbar.countryCode"), u"+351");
}

}  // namespace

namespace {

TEST(LanguageFile, HostileContentIsReadWithoutHarm) {
    std::string garbage;
    // 131 is odd, so each run of 256 consecutive bytes holds every byte value exactly once.
    for (int i = 0; i < 4096; ++i) {
        garbage.push_back(static_cast<char>((i * 131 + 7) % 256));
    }
    const std::string cases[] = {
        garbage,
        std::string(1 << 20, 'x') + "=" + std::string(1 << 20, 'y'),  // one huge line
        "k=" + std::string(1 << 20, 'v'),
        std::string(10000, '\n'),
        std::string(10000, '='),
        std::string("nul\0key=nul\0text\n", 18),
        "\r\n\r\n=\r\n#\r\n",
    };
    for (const std::string& content : cases) {
        TextTable table;
        table.ReadLanguageText(content);
        // Whatever the content, the built-in text must still be there afterwards.
        EXPECT_EQ(table.Get(u"loginform.login.button"), u"Entrar");
    }
    TextTable table;
    table.ReadLanguageText("k=" + std::string(1 << 20, 'v'));
    // A one-megabyte text is cut to exactly kMaxTextCharacters.
    EXPECT_EQ(table.Get(u"k").size(), TextTable::kMaxTextCharacters);
}

TEST(LanguageFileCorpus, ReplaysWithoutFault) {
    const auto folder = relaystrip::test::SourceDir() / "tests" / "data" / "corpus" / "language";
    // At least five corpus files must be replayed, so a missing or emptied folder fails instead of
    // passing with nothing run.
    EXPECT_GE(relaystrip::test::ReplayCorpus(folder, FuzzLanguageFileOnce), 5u);
}

}  // namespace
