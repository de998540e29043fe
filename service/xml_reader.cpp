#include "service/xml_reader.h"

#include <array>
#include <cstring>
#include <vector>

namespace service_xml {

// A piece of the document's buffer; offsets keep the tree small for large answers.
struct Span {
    std::uint32_t offset = 0;
    std::uint32_t length = 0;
};

struct Attr {
    Span name;
    Span value;
    bool hasValue = false;
};

struct Node {
    Span name;
    std::uint32_t attrBegin = 0, attrCount = 0;
    std::uint32_t childBegin = 0, childCount = 0;
    std::uint32_t textBegin = 0, textCount = 0;
    std::uint32_t rawBegin = 0, rawCount = 0;
    bool isDeclaration = false;
};

// One parsed text: the decoded bytes live in `buffer` and every view points into it.
// A node's children, texts and raw sections sit in one contiguous run of the shared
// lists, so lookups by position are constant time.
struct Document {
    std::string buffer;
    std::vector<Node> nodes;
    std::vector<Attr> attributes;
    std::vector<std::uint32_t> children;
    std::vector<Span> texts;
    std::vector<Span> raws;

    std::string_view View(Span span) const { return {buffer.data() + span.offset, span.length}; }
};

}  // namespace service_xml

namespace {

using service_xml::Attr;
using service_xml::Document;
using service_xml::Node;
using service_xml::Span;

inline bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

constexpr auto kLowerTable = [] {
    std::array<unsigned char, 256> table{};
    for (int i = 0; i < 256; ++i) table[i] = static_cast<unsigned char>((i >= 'A' && i <= 'Z') ? i - 'A' + 'a' : i);
    return table;
}();

inline char LowerAscii(char c) {
    return static_cast<char>(kLowerTable[static_cast<unsigned char>(c)]);
}

// Names are compared on every lookup of a large answer, so the common exact match is
// tried first.
bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i] != b[i] && LowerAscii(a[i]) != LowerAscii(b[i])) return false;
    }
    return true;
}

bool StartsWithIgnoringCase(const char* p, const char* end, std::string_view prefix) {
    if (static_cast<std::size_t>(end - p) < prefix.size()) return false;
    return EqualsIgnoringCase(std::string_view(p, prefix.size()), prefix);
}

// Finds `closer` (ignoring case) in [p, end); end when absent. Closers are short and
// start with a character that is rare in running text, so a first-byte scan is linear.
const char* FindIgnoringCase(const char* p, const char* end, std::string_view closer) {
    const char first = closer.front();
    const bool letter = LowerAscii(first) != first || (first >= 'a' && first <= 'z');
    while (p < end) {
        const char* hit;
        if (!letter) {
            hit = static_cast<const char*>(std::memchr(p, first, static_cast<std::size_t>(end - p)));
            if (hit == nullptr) return end;
        } else {
            hit = p;
            while (hit < end && LowerAscii(*hit) != LowerAscii(first)) ++hit;
            if (hit == end) return end;
        }
        if (StartsWithIgnoringCase(hit, end, closer)) return hit;
        p = hit + 1;
    }
    return end;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Decodes the five named entities and numeric references in place (the result is
// never longer than the source). Returns the new end, or nullptr for an unknown entity.
char* DecodeEntities(char* begin, char* end) {
    char* amp = static_cast<char*>(std::memchr(begin, '&', static_cast<std::size_t>(end - begin)));
    if (amp == nullptr) return end;
    char* out = amp;
    const char* in = amp;
    struct Named {
        std::string_view name;
        char value;
    };
    static constexpr Named kNamed[] = {
        {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
    while (in < end) {
        if (*in != '&') {
            *out++ = *in++;
            continue;
        }
        bool matched = false;
        for (const Named& named : kNamed) {
            if (StartsWithIgnoringCase(in, end, named.name)) {
                *out++ = named.value;
                in += named.name.size();
                matched = true;
                break;
            }
        }
        if (matched) continue;
        if (end - in >= 3 && in[1] == '#') {
            const char* q = in + 2;
            const bool hex = (*q == 'x' || *q == 'X');
            if (hex) ++q;
            unsigned value = 0;
            const char* digitsStart = q;
            while (q < end) {
                const int digit = hex ? HexValue(*q) : ((*q >= '0' && *q <= '9') ? *q - '0' : -1);
                if (digit < 0) break;
                value = (value * (hex ? 16u : 10u) + static_cast<unsigned>(digit)) & 0xFFFFu;
                ++q;
            }
            if (q > digitsStart && q < end && *q == ';') {
                *out++ = static_cast<char>(value & 0xFFu);
                in = q + 1;
                continue;
            }
        }
        return nullptr;
    }
    return out;
}

class Parser {
public:
    explicit Parser(Document& doc) : m_doc(doc) {}

    // Returns the index of the node to hand out, or -1 when the text is rejected.
    long Run() {
        char* const base = m_doc.buffer.data();
        m_p = base;
        m_end = base + m_doc.buffer.size();

        // Room for a dense answer (an element every 16 bytes); pages never touched
        // cost nothing, and a denser text just grows the lists.
        const std::size_t expected = m_doc.buffer.size() / 16 + 4;
        m_doc.nodes.reserve(expected);
        m_doc.children.reserve(expected);
        m_doc.texts.reserve(expected);

        m_doc.nodes.emplace_back();  // the unnamed top node
        m_stack.push_back(0);
        EnsureScratch(0);

        bool anyToken = false;
        while (true) {
            SkipBlanks();
            if (m_p >= m_end) break;
            anyToken = true;
            if (*m_p == '<') {
                if (!Markup()) return -1;
                if (m_stopped) break;
            } else if (!TextPiece()) {
                return -1;
            }
        }
        if (!anyToken) return -1;
        while (!m_stack.empty()) CloseTop();

        const Node& top = m_doc.nodes[0];
        if (top.childCount == 1 && top.textCount == 0 && top.rawCount == 0 && top.attrCount == 0) {
            return m_doc.children[top.childBegin];
        }
        return 0;
    }

private:
    struct Scratch {
        std::vector<std::uint32_t> children;
        std::vector<Span> texts;
        std::vector<Span> raws;
    };

    void EnsureScratch(std::size_t depth) {
        if (m_scratch.size() <= depth) m_scratch.resize(depth + 1);
    }

    void SkipBlanks() {
        while (m_p < m_end && IsBlank(*m_p)) ++m_p;
    }

    Scratch& Current() { return m_scratch[m_stack.size() - 1]; }

    Span SpanOf(const char* begin, const char* end) const {
        return {static_cast<std::uint32_t>(begin - m_doc.buffer.data()), static_cast<std::uint32_t>(end - begin)};
    }
    Span SpanOf(std::string_view view) const { return SpanOf(view.data(), view.data() + view.size()); }

    // Moves the collected content of the innermost open element into the shared lists.
    void CloseTop() {
        Scratch& s = m_scratch[m_stack.size() - 1];
        Node& node = m_doc.nodes[m_stack.back()];
        if (!s.children.empty()) {
            node.childBegin = static_cast<std::uint32_t>(m_doc.children.size());
            node.childCount = static_cast<std::uint32_t>(s.children.size());
            m_doc.children.insert(m_doc.children.end(), s.children.begin(), s.children.end());
            s.children.clear();
        }
        if (s.texts.size() == 1) {
            node.textBegin = static_cast<std::uint32_t>(m_doc.texts.size());
            node.textCount = 1;
            m_doc.texts.push_back(s.texts.front());
            s.texts.clear();
        } else if (!s.texts.empty()) {
            node.textBegin = static_cast<std::uint32_t>(m_doc.texts.size());
            node.textCount = static_cast<std::uint32_t>(s.texts.size());
            m_doc.texts.insert(m_doc.texts.end(), s.texts.begin(), s.texts.end());
            s.texts.clear();
        }
        if (!s.raws.empty()) {
            node.rawBegin = static_cast<std::uint32_t>(m_doc.raws.size());
            node.rawCount = static_cast<std::uint32_t>(s.raws.size());
            m_doc.raws.insert(m_doc.raws.end(), s.raws.begin(), s.raws.end());
            s.raws.clear();
        }
        m_stack.pop_back();
    }

    bool TextPiece() {
        char* start = m_p;
        char* lt = static_cast<char*>(std::memchr(m_p, '<', static_cast<std::size_t>(m_end - m_p)));
        char* stop = lt ? lt : m_end;
        m_p = stop;
        while (stop > start && IsBlank(stop[-1])) --stop;
        char* decodedEnd = DecodeEntities(start, stop);
        if (decodedEnd == nullptr) return false;
        Current().texts.push_back(SpanOf(start, decodedEnd));
        return true;
    }

    bool RawSection() {
        struct Raw {
            std::string_view opener;
            std::string_view closer;
        };
        static constexpr Raw kRaws[] = {{"<![CDATA[", "]]>"},
                                        {"<!DOCTYPE", ">"},
                                        {"<PRE>", "</PRE>"},
                                        {"<Script>", "</Script>"},
                                        {"<!--", "-->"}};
        for (const Raw& raw : kRaws) {
            if (!StartsWithIgnoringCase(m_p, m_end, raw.opener)) continue;
            const char* contentStart = m_p + raw.opener.size();
            const char* closer = FindIgnoringCase(contentStart, m_end, raw.closer);
            Current().raws.push_back(SpanOf(contentStart, closer));
            if (closer == m_end) {
                m_p = m_end;  // an unterminated section runs to the end of the text
            } else {
                m_p = const_cast<char*>(closer) + raw.closer.size();
            }
            return true;
        }
        return false;
    }

    bool Markup() {
        // Raw sections open with "<!", "<P" or "<S" (any case); skip the table otherwise.
        const char next = m_p + 1 < m_end ? LowerAscii(m_p[1]) : '\0';
        if ((next == '!' || next == 'p' || next == 's') && RawSection()) return true;
        if (m_p + 1 < m_end && m_p[1] == '/') return EndTag();
        const bool declaration = (m_p + 1 < m_end && m_p[1] == '?');
        m_p += declaration ? 2 : 1;
        return StartTag(declaration);
    }

    // A word: up to a blank, "<", ">", "=" or "/>".
    std::string_view Word() {
        char* start = m_p;
        while (m_p < m_end) {
            const char c = *m_p;
            if (IsBlank(c) || c == '<' || c == '>' || c == '=') break;
            if (c == '/' && m_p + 1 < m_end && m_p[1] == '>') break;
            ++m_p;
        }
        return {start, static_cast<std::size_t>(m_p - start)};
    }

    bool EndTag() {
        m_p += 2;
        SkipBlanks();
        const std::string_view name = Word();
        SkipBlanks();
        if (m_p >= m_end) {
            m_stopped = true;  // the text ended inside the end tag: keep what was read
            return true;
        }
        if (*m_p != '>' || m_stack.size() < 2) return false;
        if (!EqualsIgnoringCase(name, m_doc.View(m_doc.nodes[m_stack.back()].name))) return false;
        ++m_p;
        CloseTop();
        return true;
    }

    // A quoted value when its closing quote comes before the next "<". A failed search
    // is remembered so that many lone quotes before one "<" cost linear time in total.
    bool QuotedValue(std::string_view& value) {
        const char quote = *m_p;
        const int q = (quote == '"') ? 0 : 1;
        if (m_noQuoteBefore[q] != nullptr && m_p < m_noQuoteBefore[q]) return false;
        char* lt = static_cast<char*>(std::memchr(m_p + 1, '<', static_cast<std::size_t>(m_end - m_p - 1)));
        char* limit = lt ? lt : m_end;
        char* close = static_cast<char*>(std::memchr(m_p + 1, quote, static_cast<std::size_t>(limit - m_p - 1)));
        if (close == nullptr) {
            m_noQuoteBefore[q] = limit;
            return false;
        }
        char* decodedEnd = DecodeEntities(m_p + 1, close);
        if (decodedEnd == nullptr) {
            m_entityError = true;
            return false;
        }
        value = std::string_view(m_p + 1, static_cast<std::size_t>(decodedEnd - m_p - 1));
        m_p = close + 1;
        return true;
    }

    bool StartTag(bool declaration) {
        SkipBlanks();
        const std::string_view name = Word();
        if (name.empty()) return false;
        if (m_stack.size() > static_cast<std::size_t>(kXmlMaxDepth)) return false;

        const auto index = static_cast<std::uint32_t>(m_doc.nodes.size());
        m_doc.nodes.emplace_back();
        Node& node = m_doc.nodes.back();
        node.name = SpanOf(name);
        node.isDeclaration = declaration;
        node.attrBegin = static_cast<std::uint32_t>(m_doc.attributes.size());
        Current().children.push_back(index);

        auto finishAttributes = [&] {
            m_doc.nodes[index].attrCount =
                static_cast<std::uint32_t>(m_doc.attributes.size()) - m_doc.nodes[index].attrBegin;
        };
        auto closeEmpty = [&] {
            finishAttributes();
            m_stack.push_back(index);
            EnsureScratch(m_stack.size() - 1);
            CloseTop();
        };

        while (true) {
            SkipBlanks();
            if (m_p >= m_end) {
                finishAttributes();
                m_stopped = true;
                return true;
            }
            const char c = *m_p;
            if (declaration && c == '?' && m_p + 1 < m_end && m_p[1] == '>') {
                m_p += 2;
                closeEmpty();
                return true;
            }
            if (c == '>') {
                ++m_p;
                if (declaration) {
                    closeEmpty();
                    return true;
                }
                finishAttributes();
                m_stack.push_back(index);
                EnsureScratch(m_stack.size() - 1);
                return true;
            }
            if (c == '/' && m_p + 1 < m_end && m_p[1] == '>') {
                m_p += 2;
                closeEmpty();
                return true;
            }
            if (c == '<' || c == '=' || c == '"' || c == '\'') return false;

            Attr attr;
            attr.name = SpanOf(Word());
            SkipBlanks();
            if (m_p < m_end && *m_p == '=') {
                ++m_p;
                SkipBlanks();
                if (m_p >= m_end) {
                    finishAttributes();
                    m_stopped = true;
                    return true;
                }
                std::string_view value;
                if (*m_p == '"' || *m_p == '\'') {
                    if (!QuotedValue(value)) {
                        if (m_entityError) return false;
                        value = PlainValue();
                        if (value.data() == nullptr) return false;
                    }
                } else {
                    value = PlainValue();
                    if (value.data() == nullptr) return false;
                }
                attr.value = SpanOf(value);
                attr.hasValue = true;
            }
            m_doc.attributes.push_back(attr);
        }
    }

    // A value written without quotes (or with a quote that is never closed).
    std::string_view PlainValue() {
        char* start = m_p;
        Word();
        if (m_p == start) return {};
        char* decodedEnd = DecodeEntities(start, m_p);
        if (decodedEnd == nullptr) return {};
        return {start, static_cast<std::size_t>(decodedEnd - start)};
    }

    Document& m_doc;
    char* m_p = nullptr;
    char* m_end = nullptr;
    std::vector<std::uint32_t> m_stack;
    std::vector<Scratch> m_scratch;
    char* m_noQuoteBefore[2] = {nullptr, nullptr};
    bool m_entityError = false;
    bool m_stopped = false;
};

}  // namespace

XmlElement XmlParse(std::string_view utf8) {
    if (utf8.substr(0, 3) == "\xEF\xBB\xBF") utf8.remove_prefix(3);  // a byte-order mark is no text
    if (utf8.empty() || utf8.size() > kXmlMaxInputBytes) return {};
    auto doc = std::make_shared<Document>();
    doc->buffer.assign(utf8.data(), utf8.size());
    const long node = Parser(*doc).Run();
    if (node < 0) return {};
    return XmlElement(std::move(doc), static_cast<std::uint32_t>(node));
}

std::string XmlElement::Name() const {
    return std::string(NameView());
}

std::string_view XmlElement::NameView() const {
    return m_document ? m_document->View(m_document->nodes[m_node].name) : std::string_view();
}

bool XmlElement::IsDeclaration() const {
    return m_document && m_document->nodes[m_node].isDeclaration;
}

XmlElement XmlElement::Child(std::string_view name, int* position) const {
    if (!m_document) return {};
    const Node& node = m_document->nodes[m_node];
    std::uint32_t start = 0;
    if (position != nullptr) {
        if (*position < 0) return {};
        start = static_cast<std::uint32_t>(*position);
    }
    for (std::uint32_t i = start; i < node.childCount; ++i) {
        const std::uint32_t child = m_document->children[node.childBegin + i];
        if (EqualsIgnoringCase(m_document->View(m_document->nodes[child].name), name)) {
            if (position != nullptr) *position = static_cast<int>(i + 1);
            return XmlElement(m_document, child);
        }
    }
    return {};
}

XmlElement XmlElement::ChildAt(int index) const {
    if (!m_document || index < 0) return {};
    const Node& node = m_document->nodes[m_node];
    if (static_cast<std::uint32_t>(index) >= node.childCount) return {};
    return XmlElement(m_document, m_document->children[node.childBegin + static_cast<std::uint32_t>(index)]);
}

std::optional<std::string_view> XmlElement::AttributeView(std::string_view name) const {
    if (!m_document) return std::nullopt;
    const Node& node = m_document->nodes[m_node];
    for (std::uint32_t i = 0; i < node.attrCount; ++i) {
        const Attr& attr = m_document->attributes[node.attrBegin + i];
        if (EqualsIgnoringCase(m_document->View(attr.name), name)) {
            if (!attr.hasValue) return std::nullopt;
            return m_document->View(attr.value);
        }
    }
    return std::nullopt;
}

std::optional<std::string> XmlElement::Attribute(std::string_view name) const {
    auto view = AttributeView(name);
    if (!view) return std::nullopt;
    return std::string(*view);
}

std::optional<std::string_view> XmlElement::TextView(int index) const {
    if (!m_document || index < 0) return std::nullopt;
    const Node& node = m_document->nodes[m_node];
    if (static_cast<std::uint32_t>(index) >= node.textCount) return std::nullopt;
    return m_document->View(m_document->texts[node.textBegin + static_cast<std::uint32_t>(index)]);
}

std::optional<std::string> XmlElement::Text(int index) const {
    auto view = TextView(index);
    if (!view) return std::nullopt;
    return std::string(*view);
}

std::optional<std::string> XmlElement::RawSection(int index) const {
    if (!m_document || index < 0) return std::nullopt;
    const Node& node = m_document->nodes[m_node];
    if (static_cast<std::uint32_t>(index) >= node.rawCount) return std::nullopt;
    return std::string(m_document->View(m_document->raws[node.rawBegin + static_cast<std::uint32_t>(index)]));
}

int XmlElement::ChildCount() const {
    return m_document ? static_cast<int>(m_document->nodes[m_node].childCount) : 0;
}

int XmlElement::TextCount() const {
    return m_document ? static_cast<int>(m_document->nodes[m_node].textCount) : 0;
}

int XmlElement::RawSectionCount() const {
    return m_document ? static_cast<int>(m_document->nodes[m_node].rawCount) : 0;
}

int XmlElement::AttributeCount() const {
    return m_document ? static_cast<int>(m_document->nodes[m_node].attrCount) : 0;
}
