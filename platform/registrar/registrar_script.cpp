/*
 * Parses registrar script text into a Script tree, and decodes script file bytes into UTF-16.
 * ParseScript creates a Parser; Parse reads root names, and Body reads each brace block
 * recursively. Name and TypedValue read key names, val entries and typed data, and Expand replaces
 * %NAME% references from the replacements as each token is used. Tokens come from Next, with a
 * one-token pushback in m_peeked that Peek and Body use to look ahead. Fail records only the first
 * error and every reader stops once m_result is set, so the caller gets the first problem's code
 * and line.
 */
#include "platform/registrar/registrar_script.h"

#include <cstdint>
#include <string>

#include "platform/codepage/codepage.h"
#include "platform/com/hresult.h"
#include "platform/text/ascii_case.h"

namespace platform::registrar {

namespace {

using platform::text::EqualsIgnoringAsciiCase;

// Scripts nest a few levels; the limit keeps a hostile script from exhausting the stack.
constexpr int kMaxDepth = 64;

// Lowers ASCII letters only; every other character passes unchanged.
char16_t LowerAscii(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c; }

bool IsSpace(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\f' || c == u'\v'; }

// Widens each byte to one char16_t, which suits ASCII text such as the digits from to_string.
std::u16string Ascii(std::string_view text) { return std::u16string(text.begin(), text.end()); }

std::u16string Number(std::size_t n) { return Ascii(std::to_string(n)); }

struct Token {
    std::u16string text;  // as written, quotes removed
    // A quoted token never matches a keyword or brace, so '{' written in quotes is an ordinary
    // name.
    bool quoted = false;
    // The line where the token starts, used in error messages.
    std::size_t line = 0;
};

class Parser {
public:
    Parser(std::u16string_view text, const Replacements& replacements, std::u16string& error)
        : m_text(text), m_replacements(replacements), m_error(error) {}

    HRESULT Parse(Script& script) {
        script.roots.clear();
        Token token;
        while (Next(token)) {
            std::optional<registry::Root> root;
            if (!token.quoted) {
                // Quoted text is never a root; unquoted text is parsed as a root name by the
                // registry library, from UTF-8.
                root = registry::ParseRoot(codepage::Utf16ToUtf8(token.text));
            }
            if (!root) {
                return Fail(kRegistrarSyntaxError, token.line, u"a root key (HKCR, HKCU, HKLM, HKU) expected");
            }
            ScriptRoot item{*root, {}};
            // The root's own body is NoRemove, so unregistering never deletes the root key itself.
            item.body.flag = KeyFlag::NoRemove;
            if (!Expect(u"{")) {
                return m_result;
            }
            if (!Body(item.body, 1)) {
                return m_result;
            }
            script.roots.push_back(std::move(item));
        }
        // The result is S_OK when the text ran out after complete roots, or the recorded failure
        // when Next stopped on a bad token.
        return m_result;
    }

private:
    // Reads the next token; false at the end of the text or on a bad token (m_result says).
    bool Next(Token& token) {
        // A token pushed back by Peek or Body comes out first, unchanged.
        if (m_hasPeeked) {
            token = std::move(m_peeked);
            m_hasPeeked = false;
            return true;
        }
        while (m_pos < m_text.size() && IsSpace(m_text[m_pos])) {
            // Newlines are counted while skipping, so each token carries its line number.
            m_line += m_text[m_pos] == u'\n';
            ++m_pos;
        }
        // After any failure no more tokens are produced, so every caller unwinds.
        if (m_pos >= m_text.size() || m_result != com::S_OK) {
            return false;
        }
        token = Token{};
        token.line = m_line;
        if (m_text[m_pos] == u'\'') {
            token.quoted = true;
            ++m_pos;
            while (true) {
                if (m_pos >= m_text.size()) {
                    Fail(kRegistrarSyntaxError, token.line, u"a quoted text is not closed");
                    return false;
                }
                char16_t c = m_text[m_pos++];
                // A doubled quote inside quotes stands for one quote: 'it''s' gives it's.
                if (c == u'\'') {
                    if (m_pos < m_text.size() && m_text[m_pos] == u'\'') {
                        ++m_pos;
                    } else {
                        break;
                    }
                }
                // Newlines inside quoted text still advance the line count.
                m_line += c == u'\n';
                token.text += c;
            }
        } else {
            // Unquoted tokens end only at whitespace, so braces and "=" need spaces around them:
            // "Key{" is one token named "Key{".
            while (m_pos < m_text.size() && !IsSpace(m_text[m_pos])) {
                token.text += m_text[m_pos++];
            }
        }
        return true;
    }

    bool Peek(Token& token) {
        if (!m_hasPeeked) {
            // Nothing is stored on false, which may mean the end of the text or an error now in
            // m_result.
            if (!Next(m_peeked)) {
                return false;
            }
            m_hasPeeked = true;
        }
        // Returns a copy and keeps the token, so the next Next returns it.
        token = m_peeked;
        return true;
    }

    static bool Is(const Token& token, std::u16string_view word) {
        return !token.quoted && EqualsIgnoringAsciiCase(token.text, word);
    }

    bool Expect(std::u16string_view word) {
        Token token;
        if (!Next(token)) {
            // End of text is reported here only if Next did not already record a failure.
            if (m_result == com::S_OK) {
                Fail(kRegistrarSyntaxError, m_line,
                     u"'" + std::u16string(word) + u"' expected at the end of the script");
            }
            return false;
        }
        if (!Is(token, word)) {
            Fail(kRegistrarSyntaxError, token.line, u"'" + std::u16string(word) + u"' expected");
            return false;
        }
        return true;
    }

    HRESULT Fail(HRESULT code, std::size_t line, std::u16string_view what) {
        // The first failure wins: later calls change neither the code nor the message.
        if (m_result == com::S_OK) {
            m_result = code;
            m_error = u"line " + Number(line) + u": " + std::u16string(what);
        }
        return m_result;
    }

    // The entries of a block up to its closing brace.
    bool Body(ScriptKey& key, int depth) {
        // The root body is depth 1, so at most 64 levels of braces are accepted.
        if (depth > kMaxDepth) {
            Fail(kRegistrarSyntaxError, m_line, u"keys nested too deeply");
            return false;
        }
        Token token;
        while (true) {
            if (!Next(token)) {
                if (m_result == com::S_OK) {
                    Fail(kRegistrarSyntaxError, m_line, u"'}' missing at the end of the script");
                }
                return false;
            }
            if (Is(token, u"}")) {
                return true;
            }
            // An unquoted "val" always starts a value, so a key with that name must be quoted.
            if (Is(token, u"val")) {
                ScriptValue value;
                // A val entry takes a name, which may be empty, then "=", then a type and its
                // data.
                if (!Name(value.name, false) || !Expect(u"=") || !TypedValue(value.value)) {
                    return false;
                }
                key.values.push_back(std::move(value));
                continue;
            }
            ScriptKey sub;
            if (Is(token, u"NoRemove")) {
                sub.flag = KeyFlag::NoRemove;
            } else if (Is(token, u"ForceRemove")) {
                sub.flag = KeyFlag::ForceRemove;
            } else if (Is(token, u"Delete")) {
                sub.flag = KeyFlag::Delete;
            } else {
                // A token that is not a flag is pushed back, so Name reads it as the key's name.
                m_hasPeeked = true;  // the token is the key's name
                m_peeked = std::move(token);
            }
            if (!Name(sub.name, true)) {
                return false;
            }
            Token after;
            // Peek returning false at the end of the text is not an error here; the loop's next
            // Next reports the missing '}'.
            if (Peek(after) && Is(after, u"=")) {
                Next(after);
                registry::Value value;
                if (!TypedValue(value)) {
                    return false;
                }
                sub.defaultValue = std::move(value);
            }
            // Peek can fail on a bad token and set m_result; this check stops the parse on it.
            if (m_result != com::S_OK) {
                return false;
            }
            if (Peek(after) && Is(after, u"{")) {
                Next(after);
                if (!Body(sub, depth + 1)) {
                    return false;
                }
            }
            if (m_result != com::S_OK) {
                return false;
            }
            // A key with neither "=" nor "{" is still added, so registering creates it empty.
            key.subKeys.push_back(std::move(sub));
        }
    }

    bool Name(std::u16string& name, bool isKey) {
        Token token;
        if (!Next(token)) {
            if (m_result == com::S_OK) {
                Fail(kRegistrarSyntaxError, m_line, u"a name expected at the end of the script");
            }
            return false;
        }
        // Unquoted punctuation cannot be a name, while a quoted '{' can.
        if (!token.quoted && (token.text == u"{" || token.text == u"}" || token.text == u"=")) {
            Fail(kRegistrarSyntaxError, token.line, u"a name expected before '" + token.text + u"'");
            return false;
        }
        if (!Expand(token, name)) {
            return false;
        }
        // Only key names must be non-empty; an empty value name addresses the default value, as
        // SetValues does with u"".
        if (isKey && name.empty()) {
            Fail(kRegistrarSyntaxError, token.line, u"a key name is empty");
            return false;
        }
        return true;
    }

    bool TypedValue(registry::Value& value) {
        Token type;
        Token data;
        // Both the type token and the data token are read before the type is checked.
        if (!Next(type) || !Next(data)) {
            if (m_result == com::S_OK) {
                Fail(kRegistrarSyntaxError, m_line, u"a value expected at the end of the script");
            }
            return false;
        }
        std::u16string text;
        if (!data.quoted && (data.text == u"{" || data.text == u"}" || data.text == u"=")) {
            Fail(kRegistrarSyntaxError, data.line, u"a value expected before '" + data.text + u"'");
            return false;
        }
        // Replacement happens before the type's conversion, so %NAME% can supply a number or hex
        // bytes.
        if (!Expand(data, text)) {
            return false;
        }
        if (Is(type, u"s")) {
            value = registry::Value::String(text);
        } else if (Is(type, u"e")) {
            value = registry::Value::String(text, registry::kRegExpandSz);
        } else if (Is(type, u"d")) {
            std::optional<std::uint32_t> number = ParseNumber(text);
            if (!number) {
                Fail(kRegistrarBadValue, data.line, u"'" + text + u"' is not a number");
                return false;
            }
            value = registry::Value::Dword(*number);
        } else if (Is(type, u"b")) {
            std::optional<std::vector<std::uint8_t>> bytes = ParseHexBytes(text);
            if (!bytes) {
                Fail(kRegistrarBadValue, data.line, u"'" + text + u"' is not a row of hex bytes");
                return false;
            }
            value = registry::Value::Binary(std::move(*bytes));
        } else if (Is(type, u"m")) {
            std::vector<std::u16string> texts;
            std::size_t start = 0;
            while (true) {
                // Splits on the two characters backslash and zero, not on a NUL: 'a\0b' gives "a"
                // and "b", and 'a\0' gives "a" and an empty string.
                std::size_t end = text.find(u"\\0", start);
                texts.push_back(text.substr(start, end == std::u16string::npos ? std::u16string::npos : end - start));
                if (end == std::u16string::npos) {
                    break;
                }
                start = end + 2;
            }
            value = registry::Value::MultiString(texts);
        } else {
            Fail(kRegistrarSyntaxError, type.line, u"unknown value type '" + type.text + u"' (s, e, d, b or m)");
            return false;
        }
        return true;
    }

    static std::optional<std::uint32_t> ParseNumber(std::u16string_view text) {
        unsigned base = 10;
        // "0x" alone has size 2, so it stays base 10 and its 'x' is rejected.
        if (text.size() > 2 && text[0] == u'0' && (text[1] == u'x' || text[1] == u'X')) {
            base = 16;
            text.remove_prefix(2);
        }
        if (text.empty()) {
            return std::nullopt;
        }
        std::uint64_t number = 0;
        for (char16_t c : text) {
            unsigned digit;
            if (c >= u'0' && c <= u'9') {
                digit = c - u'0';
            } else if (base == 16 && LowerAscii(c) >= u'a' && LowerAscii(c) <= u'f') {
                digit = LowerAscii(c) - u'a' + 10;
            } else {
                return std::nullopt;
            }
            number = number * base + digit;
            // Checking after each digit keeps the 64-bit total small: 4294967295 passes, and
            // 4294967296 fails on its last digit.
            if (number > 0xFFFFFFFFull) {
                return std::nullopt;
            }
        }
        return static_cast<std::uint32_t>(number);
    }

    static std::optional<std::vector<std::uint8_t>> ParseHexBytes(std::u16string_view text) {
        // Each byte takes two hex digits: "0aFF" gives 0x0A 0xFF, an odd length like "abc" is
        // rejected, and empty text gives no bytes.
        if (text.size() % 2 != 0) {
            return std::nullopt;
        }
        std::vector<std::uint8_t> bytes;
        for (std::size_t i = 0; i < text.size(); i += 2) {
            int high = HexValue(text[i]);
            int low = HexValue(text[i + 1]);
            if (high < 0 || low < 0) {
                return std::nullopt;
            }
            bytes.push_back(static_cast<std::uint8_t>(high * 16 + low));
        }
        return bytes;
    }

    static int HexValue(char16_t c) {
        c = LowerAscii(c);
        if (c >= u'0' && c <= u'9') {
            return c - u'0';
        }
        if (c >= u'a' && c <= u'f') {
            return c - u'a' + 10;
        }
        return -1;
    }

    // The token's text with its %NAME% references replaced.
    bool Expand(const Token& token, std::u16string& out) {
        out.clear();
        const std::u16string& text = token.text;
        std::size_t pos = 0;
        while (pos < text.size()) {
            std::size_t open = text.find(u'%', pos);
            if (open == std::u16string::npos) {
                out.append(text, pos);
                break;
            }
            out.append(text, pos, open - pos);
            std::size_t close = text.find(u'%', open + 1);
            if (close == std::u16string::npos) {
                Fail(kRegistrarSyntaxError, token.line, u"a % without its closing %");
                return false;
            }
            std::u16string_view name(text.data() + open + 1, close - open - 1);
            // "%%" stands for one percent sign: "50%%" expands to "50%".
            if (name.empty()) {
                out += u'%';
            } else {
                const std::u16string* value = Lookup(name);
                if (value == nullptr) {
                    // An unknown name fails the parse with DISP_E_EXCEPTION rather than the syntax
                    // code.
                    Fail(com::DISP_E_EXCEPTION, token.line, u"no value for %" + std::u16string(name) + u"%");
                    return false;
                }
                out += *value;
            }
            // Scanning resumes after the closing %, so an inserted value is never scanned for
            // further references.
            pos = close + 1;
        }
        return true;
    }

    // The first entry that matches, ignoring ASCII case, wins.
    const std::u16string* Lookup(std::u16string_view name) const {
        for (const auto& [key, value] : m_replacements) {
            if (EqualsIgnoringAsciiCase(key, name)) {
                return &value;
            }
        }
        return nullptr;
    }

    // A view and references, so the text, replacements and error string must outlive the parser.
    std::u16string_view m_text;
    const Replacements& m_replacements;
    std::u16string& m_error;
    std::size_t m_pos = 0;
    // Lines count from 1.
    std::size_t m_line = 1;
    HRESULT m_result = com::S_OK;
    Token m_peeked;
    bool m_hasPeeked = false;
};

}  // namespace

HRESULT ParseScript(std::u16string_view text, const Replacements& replacements, Script& script, std::u16string& error) {
    error.clear();
    Parser parser(text, replacements, error);
    HRESULT result = parser.Parse(script);
    // A failed parse leaves no partial roots in script.
    if (com::Failed(result)) {
        script.roots.clear();
    }
    return result;
}

// Accepts only shortest-form UTF-8 for Unicode scalar values; lead bytes C0, C1 and F5 to FF fail
// at once.
bool IsWellFormedUtf8(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        auto b = static_cast<unsigned char>(bytes[i]);
        std::size_t length;
        char32_t cp;
        if (b < 0x80) {
            ++i;
            continue;
        } else if (b >= 0xC2 && b <= 0xDF) {
            length = 2;
            cp = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            length = 3;
            cp = b & 0x0F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            length = 4;
            cp = b & 0x07;
        } else {
            return false;
        }
        // A sequence cut off by the end of the bytes fails.
        if (i + length > bytes.size()) {
            return false;
        }
        for (std::size_t k = 1; k < length; ++k) {
            auto c = static_cast<unsigned char>(bytes[i + k]);
            if ((c & 0xC0) != 0x80) {
                return false;
            }
            cp = (cp << 6) | (c & 0x3F);
        }
        // Overlong 3- and 4-byte forms, surrogates and code points above 0x10FFFF fail: ED A0 80
        // decodes to 0xD800 and is rejected.
        if ((length == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
            (length == 4 && (cp < 0x10000 || cp > 0x10FFFF))) {
            return false;
        }
        i += length;
    }
    return true;
}

std::u16string DecodeScriptBytes(std::string_view bytes) {
    // A leading FF FE is the UTF-16 little-endian byte-order mark; each unit that follows is read
    // low byte first.
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
        static_cast<unsigned char>(bytes[1]) == 0xFE) {
        std::u16string text;
        // An odd trailing byte is dropped.
        for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
            text += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                          (static_cast<unsigned char>(bytes[i + 1]) << 8));
        }
        return text;
    }
    // A UTF-8 byte-order mark is removed before conversion.
    if (bytes.starts_with("\xEF\xBB\xBF")) {
        return codepage::Utf8ToUtf16(bytes.substr(3));
    }
    // Text without a byte-order mark is read as UTF-8 when it is well formed, and otherwise in the
    // ANSI code page.
    return IsWellFormedUtf8(bytes) ? codepage::Utf8ToUtf16(bytes) : codepage::AnsiToUtf16(bytes);
}

}  // namespace platform::registrar
