#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

class TextTable;

namespace clicktocall {

// How many characters of the text in front of a number the keyword rules look at.
inline constexpr std::size_t kKeywordWindowLength = 20;

// The characters that are not spaces, from `start` down to position 1, the nearest
// last, at most kKeywordWindowLength of them, lower-cased. Position 0 never counts.
std::u16string KeywordWindow(std::u16string_view text, std::size_t start);

// Lower case for the keyword window: ASCII and the Latin-1 letters (the word lists are
// kept in the 8-bit code page, which has no other letters with a case pair).
char16_t LowerCaseForKeywords(char16_t c);

// A comma-separated word list: a list without a comma is one word, even when empty (and
// the empty word is found in every window); otherwise the empty pieces are dropped.
std::vector<std::u16string> SplitWordList(std::u16string_view list);

// The black/white list decision for one number, read from the configuration each time
// it is asked. The split lists are kept while the configured texts stay the same.
class KeywordRules {
public:
    explicit KeywordRules(TextTable& config);

    // True when the number whose keyword window this is may be marked.
    bool Allows(std::u16string_view window);

private:
    TextTable& m_config;
    std::u16string m_listText;
    std::vector<std::u16string> m_words;
    bool m_haveWords = false;
};

}  // namespace clicktocall
