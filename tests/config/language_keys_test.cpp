// Every language key the code asks for must have a text wherever the toolbar may find
// it: in both built-in sets (as far as each set carries such keys) and in all five
// language files.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "config/builtin_texts.h"
#include "config/language.h"
#include "config/profiles.h"
#include "platform/codepage/codepage.h"
#include "tests/config/language_key_list.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// The groups of the language keys; configuration keys share none of them except the
// login page address, which the profiles own.
constexpr const char* kKeyPrefixes[] = {
    "application.", "contactsForm.",   "loginform.",     "CorvaneToolbar.", "sendMessageForm.",
    "settingsForm.", "HistoryManager.", "historyForm.", "helpForm.",       "updateForm.",
};

bool IsKeyCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.';
}

// Whole string literals that begin with a key prefix, with the file they were seen in.
void CollectKeys(const std::string& source, const std::string& where, std::map<std::string, std::string>& keys) {
    for (const char* prefix : kKeyPrefixes) {
        std::string opening = std::string("\"") + prefix;
        for (std::size_t at = source.find(opening); at != std::string::npos; at = source.find(opening, at + 1)) {
            std::size_t end = at + 1;
            while (end < source.size() && IsKeyCharacter(source[end])) {
                ++end;
            }
            if (end >= source.size() || source[end] != '"' || source[end - 1] == '.') {
                continue;  // not a whole key (a prefix joined to something at run time)
            }
            keys.emplace(source.substr(at + 1, end - at - 1), where);
        }
    }
}

std::map<std::string, std::string> KeysUsedInTheCode() {
    std::map<std::string, std::string> keys;
    const fs::path root = relaystrip::test::SourceDir();
    auto options = fs::directory_options::follow_directory_symlink | fs::directory_options::skip_permission_denied;
    for (auto it = fs::recursive_directory_iterator(root, options); it != fs::recursive_directory_iterator(); ++it) {
        const fs::path relative = it->path().lexically_relative(root);
        const std::string top = relative.begin()->string();
        // Tests use made-up keys on purpose; build trees hold copies.
        if (it->is_directory() && (top == "build" || top.starts_with("build-") || top == "tests" || top[0] == '.')) {
            it.disable_recursion_pending();
            continue;
        }
        const std::string extension = it->path().extension().string();
        if (it->is_regular_file() && (extension == ".cpp" || extension == ".h")) {
            CollectKeys(relaystrip::test::ReadFileBytes(it->path()), relative.string(), keys);
        }
    }
    for (std::string_view configKey : ProfileKeys()) {
        keys.erase(std::string(configKey));
    }
    return keys;
}

// The keys a language file gives a text, read the plain way: key before the first "=".
std::set<std::string> KeysOfFile(const fs::path& path) {
    std::set<std::string> keys;
    std::string content = relaystrip::test::ReadFileBytes(path);
    std::size_t start = 0;
    while (start < content.size()) {
        std::size_t end = content.find('\n', start);
        std::string line = content.substr(start, end == std::string::npos ? std::string::npos : end - start);
        start = end == std::string::npos ? content.size() : end + 1;
        std::size_t equals = line.find('=');
        if (!line.empty() && line[0] != '#' && equals != std::string::npos && equals > 0 && equals + 1 < line.size()) {
            keys.insert(line.substr(0, equals));
        }
    }
    return keys;
}

std::set<std::string> KeysOf(std::span<const BuiltInText> set) {
    std::set<std::string> keys;
    for (const BuiltInText& text : set) {
        keys.emplace(text.key);
    }
    return keys;
}

fs::path LanguageFolder() { return relaystrip::test::SourceDir() / "resources" / "languages"; }

TEST(LanguageKeys, EveryKeyUsedInTheCodeHasItsTexts) {
    const std::map<std::string, std::string> used = KeysUsedInTheCode();
    // The built-in tables alone name every listed key, so the scan cannot come back empty.
    ASSERT_GE(used.size(), relaystrip::test::ListedLanguageKeys().size());

    const std::set<std::string> portuguese = KeysOf(PortugueseBuiltInTexts());
    const std::set<std::string> english = KeysOf(EnglishBuiltInTexts());
    // Keys the English set leaves to the language files, and the one key no set carries.
    const std::set<std::string> notInEnglish = {"application.name",          "updateForm.window.title",
                                                "updateForm.mandatory.label", "updateForm.optional.label",
                                                "updateForm.install.button", "updateForm.cancel.button"};
    std::map<std::string, std::set<std::string>> files;
    for (const LanguageName& language : kLanguages) {
        files[std::string(language.fileCode)] = KeysOfFile(LanguageFolder() / (std::string(language.fileCode) + ".lang"));
    }

    for (const auto& [key, where] : used) {
        const bool fileOnly = key == relaystrip::test::kMaxRecipientsKey;
        if (!fileOnly) {
            EXPECT_TRUE(portuguese.count(key)) << key << " (used in " << where << ") has no Portuguese built-in text";
            if (!notInEnglish.count(key)) {
                EXPECT_TRUE(english.count(key)) << key << " (used in " << where << ") has no English built-in text";
            }
        }
        for (const auto& [code, keys] : files) {
            EXPECT_TRUE(keys.count(key)) << key << " (used in " << where << ") is missing from " << code << ".lang";
        }
    }
}

TEST(LanguageKeys, FilesAreCompleteAndWindows1252) {
    std::set<std::string> expected(relaystrip::test::ListedLanguageKeys().begin(),
                                   relaystrip::test::ListedLanguageKeys().end());
    expected.insert(relaystrip::test::kMaxRecipientsKey);
    expected.insert(relaystrip::test::AddedLanguageKeys().begin(), relaystrip::test::AddedLanguageKeys().end());
    for (const LanguageName& language : kLanguages) {
        const fs::path path = LanguageFolder() / (std::string(language.fileCode) + ".lang");
        EXPECT_EQ(KeysOfFile(path), expected) << path;
        const std::string bytes = relaystrip::test::ReadFileBytes(path);
        const std::u16string text = platform::codepage::AnsiToUtf16(bytes);
        // UTF-8 read as Windows-1252 shows up as "Ã" followed by another letter.
        EXPECT_EQ(text.find(u'Ã'), std::u16string::npos) << path << " looks like UTF-8";
        EXPECT_EQ(platform::codepage::Utf16ToAnsi(text), bytes) << path;
    }
}

}  // namespace
