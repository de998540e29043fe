#include "config/text_table.h"

#include <fstream>
#include <optional>

#include "config/builtin_texts.h"
#include "config/language.h"
#include "config/profiles.h"
#include "config/settings_key.h"
#include "platform/codepage/codepage.h"
#include "platform/text/ascii_case.h"

namespace {

using platform::text::EqualsIgnoringAsciiCase;

std::u16string ExpandLineBreaks(std::u16string text) {
    // "\n" first, then "\r": a text holding "\\n" therefore still yields a line feed.
    for (auto [from, to] : {std::pair{u'n', u'\n'}, std::pair{u'r', u'\r'}}) {
        std::u16string out;
        out.reserve(text.size());
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] == u'\\' && i + 1 < text.size() && text[i + 1] == from) {
                out += to;
                ++i;
            } else {
                out += text[i];
            }
        }
        text = std::move(out);
    }
    return text;
}

std::string KeyBytes(std::u16string_view key) {
    std::string utf8 = platform::codepage::Utf16ToUtf8(key);
    if (utf8.size() > TextTable::kMaxKeyBytes) {
        utf8.resize(TextTable::kMaxKeyBytes);
    }
    return utf8;
}

}  // namespace

TextTable& TextTable::Instance() {
    static TextTable table;  // thread-safe creation on first use
    return table;
}

TextTable::TextTable() { FillBuiltInTexts(*this); }

std::u16string TextTable::Get(std::u16string_view key) {
    std::string stored;
    {
        std::lock_guard lock(m_mutex);
        auto [it, inserted] = m_entries.try_emplace(KeyBytes(key));
        stored = it->second;
    }
    std::u16string text = platform::codepage::AnsiToUtf16(stored);
    if (text.size() > kMaxTextCharacters) {
        text.resize(kMaxTextCharacters);
    }
    return ExpandLineBreaks(std::move(text));
}

void TextTable::Set(std::string_view keyUtf8, std::string_view valueAnsi) {
    std::string key(keyUtf8.substr(0, kMaxKeyBytes));
    std::lock_guard lock(m_mutex);
    m_entries.insert_or_assign(std::move(key), std::string(valueAnsi));
}

void TextTable::Set(std::u16string_view key, std::u16string_view value) {
    Set(KeyBytes(key), platform::codepage::Utf16ToAnsi(value));
}

long TextTable::GetNumber(std::u16string_view key) {
    long number = 0;
    for (char16_t c : Get(key)) {
        if (c < u'0' || c > u'9') {
            break;
        }
        if (number > (__LONG_MAX__ - 9) / 10) {
            break;  // a value this long is not a number any reader can use
        }
        number = number * 10 + (c - u'0');
    }
    return number;
}

bool TextTable::GetSwitch(std::u16string_view key) { return Get(key) == u"true"; }

bool TextTable::GetSwitchIgnoringCase(std::u16string_view key) { return EqualsIgnoringAsciiCase(Get(key), u"true"); }

bool TextTable::Contains(std::string_view keyUtf8) const {
    std::lock_guard lock(m_mutex);
    return m_entries.find(keyUtf8) != m_entries.end();
}

namespace {

// One line of a language file, without its line feed. Returns false for the lines that
// add nothing: empty, a comment, no "=", "=" first, or nothing after the first "=".
bool ParseLanguageLine(std::string_view line, std::string_view& key, std::string_view& text) {
    if (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);  // the file is read as text: CR LF ends a line like LF
    }
    if (line.empty() || line.front() == '#') {
        return false;
    }
    std::size_t equals = line.find('=');
    if (equals == std::string_view::npos || equals == 0 || equals + 1 == line.size()) {
        return false;
    }
    key = line.substr(0, equals);
    text = line.substr(equals + 1);
    // Nothing is trimmed: blanks around "=" belong to the key or the text.
    return key.size() <= TextTable::kMaxKeyBytes;  // a longer key could only alias another
}

}  // namespace

void TextTable::ReadLanguageText(std::string_view content) {
    while (!content.empty()) {
        std::size_t end = content.find('\n');
        std::string_view line = content.substr(0, end);
        content = end == std::string_view::npos ? std::string_view() : content.substr(end + 1);
        std::string_view key;
        std::string_view text;
        if (ParseLanguageLine(line, key, text)) {
            // Texts are single-byte code-page text, so bytes are characters here.
            Set(key, text.substr(0, kMaxTextCharacters));
        }
    }
}

void TextTable::ReadFile(const std::filesystem::path& path) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        return;
    }
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return;
    }
    std::string line;
    while (std::getline(file, line)) {
        std::string_view key;
        std::string_view text;
        if (ParseLanguageLine(line, key, text)) {
            Set(key, text.substr(0, kMaxTextCharacters));
        }
    }
}

void TextTable::LoadLanguage(std::u16string_view displayName) {
    std::u16string installPath = ReadSetting(u"Path");
    std::optional<std::string_view> code = LanguageFileCode(displayName);
    if (code && !installPath.empty()) {
        ReadFile(LanguageFilePath(installPath, *code));
    }
    ApplyProfile(kStartupProfile);
}
