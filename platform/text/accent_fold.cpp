/*
 * Copies the text and replaces each UTF-16 unit found in a row's string with that row's plain
 * letter. Rows are tried in order until one matches, so a unit changes at most once.
 */
#include "platform/text/accent_fold.h"

namespace platform::text {

std::u16string AccentFold(std::u16string_view text) {
    struct Row {
        std::u16string_view from;
        char16_t to;
    };
    static constexpr Row kRows[] = {
        {u"àáãâ", u'a'}, {u"ÀÁÃÂ", u'A'}, {u"ìíî", u'i'},  {u"ÌÍÎ", u'I'}, {u"èéê", u'e'},
        {u"ÈÉÊ", u'E'},  {u"òóõô", u'o'}, {u"ÒÓÕÔ", u'O'}, {u"ùúû", u'u'}, {u"ÙÚÛ", u'U'},
    };
    std::u16string out(text);
    for (char16_t& c : out) {
        for (const Row& row : kRows) {
            // The lookup is one unit at a time. A precomposed accented letter folds, but a letter
            // followed by a separate combining mark keeps the mark.
            if (row.from.find(c) != std::u16string_view::npos) {
                c = row.to;
                break;
            }
        }
    }
    return out;
}

}  // namespace platform::text
