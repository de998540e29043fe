/*
 * Decides from the text just before a number whether that number may be marked. KeywordWindow
 * gathers the lower-cased non-space characters in front of it, and SplitWordList turns a
 * configured comma list into words. KeywordRules::Allows reads the mode and list on each call,
 * keeping the split words until the list text changes.
 */
#include "clicktocall/keyword_rules.h"

#include <algorithm>

#include "config/text_table.h"
#include "platform/text/ascii_case.h"

namespace clicktocall {

namespace {

using platform::text::EqualsIgnoringAsciiCase;

}  // namespace

char16_t LowerCaseForKeywords(char16_t c) {
    if (c >= u'A' && c <= u'Z') {
        return static_cast<char16_t>(c + 32);
    }
    // Latin-1 capitals 0xC0 to 0xDE move 32 up to their small letters; 0xD7, the multiplication
    // sign, has no case.
    if (c >= 0x00C0 && c <= 0x00DE && c != 0x00D7) {
        return static_cast<char16_t>(c + 32);
    }
    return c;
}

std::u16string KeywordWindow(std::u16string_view text, std::size_t start) {
    char16_t window[kKeywordWindowLength];
    std::size_t filled = 0;
    if (start < text.size()) {
        // Walking down from `start` itself and filling the buffer from its back puts the nearest
        // character last, and i >= 1 keeps position 0 out: for "call: 0123" from position 5 the
        // window is "all:".
        for (std::size_t i = start; i >= 1 && filled < kKeywordWindowLength; --i) {
            if (text[i] != u' ') {
                window[kKeywordWindowLength - 1 - filled] = LowerCaseForKeywords(text[i]);
                ++filled;
            }
        }
    }
    return std::u16string(window + (kKeywordWindowLength - filled), filled);
}

std::vector<std::u16string> SplitWordList(std::u16string_view list) {
    if (list.find(u',') == std::u16string_view::npos) {
        return {std::u16string(list)};
    }
    std::vector<std::u16string> words;
    std::size_t pieceStart = 0;
    while (pieceStart <= list.size()) {
        std::size_t comma = list.find(u',', pieceStart);
        std::size_t pieceEnd = comma == std::u16string_view::npos ? list.size() : comma;
        if (pieceEnd > pieceStart) {
            words.emplace_back(list.substr(pieceStart, pieceEnd - pieceStart));
        }
        if (comma == std::u16string_view::npos) {
            break;
        }
        pieceStart = comma + 1;
    }
    return words;
}

KeywordRules::KeywordRules(TextTable& config) : m_config(config) {}

bool KeywordRules::Allows(std::u16string_view window) {
    // Any mode other than "black", an empty one included, uses the whitelist.
    const bool blackMode = EqualsIgnoringAsciiCase(m_config.Get(u"Toolbar.parsing.type"), u"black");
    std::u16string listText = m_config.Get(blackMode ? u"Toolbar.parsing.blacklist" : u"Toolbar.parsing.whitelist");
    if (!m_haveWords || listText != m_listText) {
        m_words = SplitWordList(listText);
        m_listText = std::move(listText);
        m_haveWords = true;
    }
    const bool wordNear = std::any_of(m_words.begin(), m_words.end(), [&](const std::u16string& word) {
        // Words are compared as configured, so a word with capitals never matches letters of the
        // lower-cased window.
        return window.find(word) != std::u16string_view::npos;
    });
    return blackMode ? !wordNear : wordNear;
}

}  // namespace clicktocall
