/*
 * Checks the code page and folder helpers: Windows-1252 bytes to UTF-16 and back, UTF-8 conversion
 * that replaces ill-formed input, XDG-based folder lookup with HOME defaults, joining
 * backslash-style relative paths under a base, and folder creation with an exact mode. The path
 * tests change HOME, XDG variables and the umask only for their own duration, through scoped
 * objects or an explicit restore.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/codepage/codepage.h"
#include "platform/paths/paths.h"
#include "tests/support/temp_dir.h"

namespace cp = platform::codepage;
using relaystrip::test::ScopedEnv;

// Bytes 0x80 to 0x9F map to the code page's own characters, such as 0x80 to U+20AC; the five
// unassigned ones map to the C1 control of the same value; the NUL case is built with an explicit
// length so the literal does not end at the NUL.
TEST(Codepage, Windows1252BothWays) {
    struct Case {
        std::string ansi;
        std::u16string text;
    } cases[] = {
        {"plain", u"plain"},
        {"\x80\x9F\xA0\xE9\xFF", u"\u20AC\u0178\u00A0\u00E9\u00FF"},
        {"\x81\x8D\x8F\x90\x9D", u"\u0081\u008D\u008F\u0090\u009D"},  // unassigned bytes keep their value
        {std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(cp::AnsiToUtf16(c.ansi), c.text);
        EXPECT_EQ(cp::Utf16ToAnsi(c.text), c.ansi);
    }
    // Characters the code page cannot hold, a surrogate pair counting as one.
    EXPECT_EQ(cp::Utf16ToAnsi(u"\u4E2D\U0001F600\xD800x"), "???x");
    // Every byte value must come back unchanged, which holds only because unassigned bytes map to
    // their own code point rather than to '?'.
    for (int b = 0; b < 256; ++b) {
        // For b at 128 or above the cast may give a negative char, but the byte pattern stays b.
        std::string byte(1, static_cast<char>(b));
        EXPECT_EQ(cp::Utf16ToAnsi(cp::AnsiToUtf16(byte)), byte) << b;
    }
}

TEST(Codepage, Utf8RoundTripsAndReplacesIllFormedInput) {
    const std::u16string text = u"Caf\u00e9 \u20AC \U0001F600";
    EXPECT_EQ(cp::Utf8ToUtf16(cp::Utf16ToUtf8(text)), text);
    // U+00E9 needs two UTF-8 bytes, C3 A9.
    EXPECT_EQ(cp::Utf16ToUtf8(u"\u00e9"), "\xC3\xA9");
    // Each ill-formed sequence becomes a single U+FFFD; in the last case a three-byte lead with
    // only one continuation is replaced once and the following 'x' is kept.
    struct Case {
        std::string utf8;
        std::u16string text;
    } bad[] = {
        {"\xC3", u"\uFFFD"},              // cut short
        {"\xC0\x80", u"\uFFFD"},          // overlong
        {"\xED\xA0\x80", u"\uFFFD"},      // an encoded surrogate
        {"\xF4\x90\x80\x80", u"\uFFFD"},  // past U+10FFFF
        {"\xFFok", u"\uFFFDok"},
        {"\xE2\x82x", u"\uFFFDx"},
    };
    for (const auto& c : bad) {
        EXPECT_EQ(cp::Utf8ToUtf16(c.utf8), c.text);
    }
    // A lone surrogate becomes '?' in UTF-8, not U+FFFD; the literal is split because a hex escape
    // keeps consuming hex digits, so "\xDC00b" would swallow the 'b'.
    EXPECT_EQ(cp::Utf16ToUtf8(u"a\xDC00"
                              u"b\xD800"),
              "a?b?");
}

// An absolute XDG_DATA_HOME is used as given, a relative XDG_CONFIG_HOME is ignored in favour of
// HOME/.config, and an empty XDG_DATA_HOME falls back to HOME/.local/share.
TEST(Paths, FoldersComeFromXdgVariablesWithHomeDefaults) {
    relaystrip::test::TempDir home;
    ScopedEnv homeVar("HOME", home.Path().string());
    {
        ScopedEnv data("XDG_DATA_HOME", "/srv/data");
        ScopedEnv config("XDG_CONFIG_HOME", "relative/ignored");
        EXPECT_EQ(platform::paths::AppDataFolder(), "/srv/data");
        EXPECT_EQ(platform::paths::ConfigFolder(), home.Path() / ".config");
    }
    ScopedEnv data("XDG_DATA_HOME", "");
    EXPECT_EQ(platform::paths::AppDataFolder(), home.Path() / ".local" / "share");
}

// Both slash kinds separate, repeated separators collapse, "." and ".." parts are dropped so the
// result never leaves the base, and an empty path yields the base itself.
TEST(Paths, WindowsStyleFoldersStayUnderTheirBase) {
    struct Case {
        const char16_t* relative;
        const char* expected;
    } cases[] = {
        {u"\\Corvane\\Corvane Toolbar\\", "/base/Corvane/Corvane Toolbar"},
        {u"Corvane/Sub\\\\Deeper", "/base/Corvane/Sub/Deeper"},
        {u"..\\..\\etc", "/base/etc"},
        {u"", "/base"},
        {u"\\.\\", "/base"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::paths::JoinWindowsStyle("/base", c.relative), std::filesystem::path(c.expected));
    }
}

// The umask of 077 would strip 0755 down to 0700, so seeing 0755 on both folders shows the mode is
// set exactly; the second call with 0700 must succeed without changing folders that already exist.
TEST(Paths, CreatedFoldersGetExactlyTheirModeAndExistingOnesAreLeftAlone) {
    relaystrip::test::TempDir dir;
    const mode_t oldMask = ::umask(077);
    std::error_code error;
    EXPECT_TRUE(platform::paths::CreateFolders(dir / "a" / "b", std::filesystem::perms(0755), error));
    EXPECT_TRUE(platform::paths::CreateFolders(dir / "a" / "b", std::filesystem::perms(0700), error));
    ::umask(oldMask);
    EXPECT_FALSE(error);
    for (const auto& folder : {dir / "a", dir / "a" / "b"}) {
        struct stat info {};
        ASSERT_EQ(::stat(folder.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0755u) << folder;
    }

    // A path that goes through a regular file fails with not_a_directory.
    relaystrip::test::WriteFileBytes(dir / "file", "x");
    EXPECT_FALSE(platform::paths::CreateFolders(dir / "file" / "c", std::filesystem::perms(0700), error));
    EXPECT_EQ(error, std::errc::not_a_directory);
}
