/*
 * Cuts a text into tokens one call at a time: each NextToken takes the text before the next
 * delimiter off m_remaining, and m_lastPending holds back the rest for one final call.
 */
#include "config/token.h"

CToken::CToken(std::u16string_view text) : m_source(text), m_remaining(text) {}

void CToken::SetDelimiter(std::u16string_view delimiter) { m_delimiter = delimiter; }

std::size_t CToken::FindDelimiter() const {
    if (m_delimiter.empty()) {
        return std::u16string::npos;
    }
    return m_remaining.find(m_delimiter);
}

bool CToken::HasMoreTokens() { return FindDelimiter() != std::u16string::npos || m_lastPending == 1; }

std::u16string CToken::NextToken() {
    if (m_lastPending == 1) {
        m_lastPending = 0;
        return m_remaining;
    }
    std::size_t position = FindDelimiter();
    m_started = 1;
    std::u16string token;
    if (position != std::u16string::npos) {
        token = m_remaining.substr(0, position);
        // Only the delimiter's first character is dropped after the token.
        m_remaining.erase(0, position + 1);
    }
    // For "a b" this call returns "a", leaves "b" and marks it pending for the next call.
    if (FindDelimiter() == std::u16string::npos) {
        m_lastPending = 1;
    }
    return token;
}
