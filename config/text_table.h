#pragma once

#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

// The process-wide table from key to text: configuration values ("Toolbar." keys) and
// the user-visible texts alike. Keys are UTF-8, values bytes in the 8-bit code page.
class TextTable {
public:
    static constexpr std::size_t kMaxKeyBytes = 255;
    static constexpr std::size_t kMaxTextCharacters = 1023;

    // Created on first call, filled with the built-in texts.
    static TextTable& Instance();

    // The text of a key for display: code page to UTF-16, at most 1023 characters, and
    // the two-character sequences "\n" and "\r" turned into line breaks. A missing key
    // is inserted with the empty value and yields the empty text.
    std::u16string Get(std::u16string_view key);

    // Writes a key's stored value (code-page bytes), replacing the old one.
    void Set(std::string_view keyUtf8, std::string_view valueAnsi);
    void Set(std::u16string_view key, std::u16string_view value);

    // Writes the configuration values of operator profile 1 or 2; other numbers do nothing.
    void ApplyProfile(int profile);

    // Numeric and switch readings of a configuration key: leading decimal digits (0 when
    // none), and "true" compared exactly or ignoring case as each reader needs.
    long GetNumber(std::u16string_view key);
    bool GetSwitch(std::u16string_view key);             // exactly "true"
    bool GetSwitchIgnoringCase(std::u16string_view key);  // "true" in any case

    bool Contains(std::string_view keyUtf8) const;

    // Reads the language file of a display name ("Português (PT)", ...) from the
    // "languages" folder of the installation folder (user setting Path), then applies
    // profile 1 so that no file can change a configuration value. An unknown name or a
    // missing folder or file reads nothing.
    void LoadLanguage(std::u16string_view displayName);

    // Parses one language file into the table; a file that cannot be opened reads as empty.
    void ReadFile(const std::filesystem::path& path);
    // The same for a file's bytes: one entry "key=text" per line, see the .cpp for the rules.
    void ReadLanguageText(std::string_view content);

    TextTable();  // an empty table with the built-in texts; tests may make their own

private:
    mutable std::mutex m_mutex;  // the table is read from window and worker threads
    std::map<std::string, std::string, std::less<>> m_entries;
};
