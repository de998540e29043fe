#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Splits a text at a delimiter. Callers take NextToken while HasMoreTokens is true; the
// text after the last delimiter is handed out as a final token even when it is empty,
// and a text without any delimiter yields no token at all.
class CToken {
public:
    explicit CToken(std::u16string_view text);

    virtual std::u16string NextToken();
    virtual bool HasMoreTokens();
    virtual ~CToken() = default;

    void SetDelimiter(std::u16string_view delimiter);

private:
    // An empty delimiter is treated as never found: searching for it would "match" at
    // every position and a caller's loop would never end.
    std::size_t FindDelimiter() const;

    std::u16string m_source;
    std::u16string m_remaining;
    std::u16string m_delimiter = u" ";
    std::int32_t m_started = 0;
    std::int32_t m_lastPending = 0;
};
