#include "service/xml_reader.h"

#include <array>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

using service_xml::Attr;
using service_xml::Document;
using service_xml::Node;
using service_xml::Span;

// Byte classes, so that the scanners test one table entry per byte.
constexpr unsigned char kBlank = 1;     // blank, tab, carriage return, line feed
constexpr unsigned char kWordStop = 2;  // ends a word: a blank, "<", ">", "=" or "/" (of "/>")

constexpr auto kClass = [] {
    std::array<unsigned char, 256> table{};
    for (const char c : {' ', '\t', '\r', '\n'}) table[static_cast<unsigned char>(c)] = kBlank | kWordStop;
    for (const char c : {'<', '>', '=', '/'}) table[static_cast<unsigned char>(c)] = kWordStop;
    return table;
}();

inline bool IsBlank(char c) {
    return (kClass[static_cast<unsigned char>(c)] & kBlank) != 0;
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

// The first "<" at or after p, or end when there is none; sets `amp` when an "&" comes
// before it, so that texts without entities skip decoding. Sixteen bytes a step where
// the processor allows it.
inline char* FindLessThan(char* p, char* end, bool& amp) {
#if defined(__SSE2__)
    const __m128i lessThan = _mm_set1_epi8('<');
    const __m128i ampersand = _mm_set1_epi8('&');
    while (end - p >= 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const auto ltMask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, lessThan)));
        const auto ampMask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, ampersand)));
        if (ltMask != 0) {
            const unsigned before = (ltMask & (0u - ltMask)) - 1u;  // the bits below the first "<"
            if ((ampMask & before) != 0) amp = true;
            return p + __builtin_ctz(ltMask);
        }
        if (ampMask != 0) amp = true;
        p += 16;
    }
#endif
    for (; p < end; ++p) {
        if (*p == '<') return p;
        if (*p == '&') amp = true;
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

// Raw sections: everything up to the closer is kept as it is, unparsed.
struct RawKind {
    std::string_view opener;
    std::string_view closer;
};
constexpr RawKind kCdata{"<![CDATA[", "]]>"};
constexpr RawKind kDoctype{"<!DOCTYPE", ">"};
constexpr RawKind kComment{"<!--", "-->"};
constexpr RawKind kPre{"<PRE>", "</PRE>"};
constexpr RawKind kScript{"<Script>", "</Script>"};

class Parser {
public:
    explicit Parser(Document& doc) : m_doc(doc), m_base(doc.buffer.data()) {}

    // Returns the index of the node to hand out, or -1 when the text is rejected.
    long Run() {
        m_p = m_base;
        m_end = m_base + m_doc.buffer.size();

        // Room for a dense answer (an element every 16 bytes); pages never touched
        // cost nothing, and a denser text just grows the lists.
        const std::size_t expected = m_doc.buffer.size() / 16 + 4;
        m_doc.nodes.reserve(expected);
        m_doc.children.reserve(expected);
        m_doc.texts.reserve(expected);

        m_doc.nodes.emplace_back();  // the unnamed top node
        m_open.push_back({0, 0, 0, 0});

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
        m_doc.complete = !m_stopped && !m_unterminatedRaw && m_open.size() == 1;
        while (!m_open.empty()) CloseTop();

        const Node& top = m_doc.nodes[0];
        if (top.childCount == 1 && top.textCount == 0 && top.rawCount == 0 && top.attrCount == 0) {
            return m_doc.children[top.childBegin];
        }
        return 0;
    }

private:
    // An element whose content is being read, with where its content starts in the
    // pending lists (shared by all open elements, innermost last).
    struct Open {
        std::uint32_t node;
        std::uint32_t childMark, textMark, rawMark;
    };

    // The scanners work on locals: a store through a char pointer could alias the
    // members, which would keep them in memory on every step.
    void SkipBlanks() {
        char* p = m_p;
        char* const end = m_end;
        while (p < end && IsBlank(*p)) ++p;
        m_p = p;
    }

    Span SpanOf(const char* begin, const char* end) const {
        return {static_cast<std::uint32_t>(begin - m_base), static_cast<std::uint32_t>(end - begin)};
    }
    Span SpanOf(std::string_view view) const { return SpanOf(view.data(), view.data() + view.size()); }

    template <typename T>
    static void MoveRun(std::vector<T>& pending, std::uint32_t mark, std::vector<T>& shared, std::uint32_t& begin,
                        std::uint32_t& count) {
        begin = static_cast<std::uint32_t>(shared.size());
        count = static_cast<std::uint32_t>(pending.size() - mark);
        shared.insert(shared.end(), pending.begin() + mark, pending.end());
        pending.resize(mark);
    }

    // Moves the collected content of the innermost open element into the shared lists.
    void CloseTop() {
        const Open open = m_open.back();
        m_open.pop_back();
        Node& node = m_doc.nodes[open.node];
        if (m_pendingChildren.size() != open.childMark) {
            MoveRun(m_pendingChildren, open.childMark, m_doc.children, node.childBegin, node.childCount);
        }
        if (m_pendingTexts.size() != open.textMark) {
            MoveRun(m_pendingTexts, open.textMark, m_doc.texts, node.textBegin, node.textCount);
        }
        if (m_pendingRaws.size() != open.rawMark) {
            MoveRun(m_pendingRaws, open.rawMark, m_doc.raws, node.rawBegin, node.rawCount);
        }
    }

    void OpenElement(std::uint32_t index) {
        m_open.push_back({index, static_cast<std::uint32_t>(m_pendingChildren.size()),
                          static_cast<std::uint32_t>(m_pendingTexts.size()),
                          static_cast<std::uint32_t>(m_pendingRaws.size())});
    }

    bool TextPiece() {
        char* start = m_p;
        bool amp = false;
        char* stop = FindLessThan(m_p, m_end, amp);
        m_p = stop;
        while (stop > start && IsBlank(stop[-1])) --stop;
        if (amp) {
            stop = DecodeEntities(start, stop);
            if (stop == nullptr) return false;
        }
        m_pendingTexts.push_back(SpanOf(start, stop));
        return true;
    }

    // True when the text at m_p opens a raw section of this kind, which is then read.
    bool RawSection(const RawKind& raw) {
        if (!StartsWithIgnoringCase(m_p, m_end, raw.opener)) return false;
        const char* contentStart = m_p + raw.opener.size();
        const char* closer = FindIgnoringCase(contentStart, m_end, raw.closer);
        m_pendingRaws.push_back(SpanOf(contentStart, closer));
        m_p += closer - m_p;
        if (m_p < m_end) {
            m_p += raw.closer.size();
        } else {
            m_unterminatedRaw = true;  // an unterminated section runs to the end of the text
        }
        return true;
    }

    bool Markup() {
        const char next = m_p + 1 < m_end ? m_p[1] : '\0';
        switch (next) {
            case '/':
                return EndTag();
            case '?':
                m_p += 2;
                return StartTag(true);
            case '!':
                if (RawSection(kCdata) || RawSection(kDoctype) || RawSection(kComment)) return true;
                break;
            case 'p':
            case 'P':
                if (RawSection(kPre)) return true;
                break;
            case 's':
            case 'S':
                if (RawSection(kScript)) return true;
                break;
            default:
                break;
        }
        m_p += 1;
        return StartTag(false);
    }

    // A word: up to a blank, "<", ">", "=" or "/>".
    std::string_view Word() {
        char* const start = m_p;
        char* const end = m_end;
        char* p = start;
        while (p < end) {
            const char c = *p;
            if ((kClass[static_cast<unsigned char>(c)] & kWordStop) != 0 &&
                (c != '/' || (p + 1 < end && p[1] == '>'))) {
                break;
            }
            ++p;
        }
        m_p = p;
        return {start, static_cast<std::size_t>(p - start)};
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
        if (*m_p != '>' || m_open.size() < 2) return false;
        if (!EqualsIgnoringCase(name, m_doc.View(m_doc.nodes[m_open.back().node].name))) return false;
        ++m_p;
        CloseTop();
        return true;
    }

    enum class Leaf { No, Read, Error };

    // Most elements of an answer hold one text and nothing else. When the content after
    // the start tag is a text (or nothing) and the end tag of this element, it is read
    // here in one step without opening the element; the result is the same as reading
    // the text piece and the end tag one after the other. Anything else is left to the
    // general path, untouched.
    Leaf LeafContent(std::uint32_t index) {
        char* const end = m_end;
        char* p = m_p;
        while (p < end && IsBlank(*p)) ++p;
        bool amp = false;
        char* const lt = FindLessThan(p, end, amp);
        if (end - lt < 2 || lt[1] != '/') return Leaf::No;
        const std::string_view name = m_doc.View(m_doc.nodes[index].name);
        char* after;
        const char* const endName = lt + 2;
        if (static_cast<std::size_t>(end - endName) > name.size() &&
            std::memcmp(endName, name.data(), name.size()) == 0 && endName[name.size()] == '>') {
            // The usual end tag repeats the name exactly: the word read there would be
            // the name itself, as a name holds no character that ends a word.
            after = lt + 3 + name.size();
        } else {
            char* const saved = m_p;
            m_p = lt + 2;
            SkipBlanks();
            const std::string_view written = Word();
            SkipBlanks();
            const bool closes = m_p < end && *m_p == '>' && EqualsIgnoringCase(written, name);
            after = m_p + 1;
            m_p = saved;
            if (!closes) return Leaf::No;
        }
        char* stop = lt;
        while (stop > p && IsBlank(stop[-1])) --stop;
        if (stop > p) {
            if (amp) {
                stop = DecodeEntities(p, stop);
                if (stop == nullptr) return Leaf::Error;
            }
            Node& node = m_doc.nodes[index];
            node.textBegin = static_cast<std::uint32_t>(m_doc.texts.size());
            node.textCount = 1;
            m_doc.texts.push_back(SpanOf(p, stop));
        }
        m_p = after;
        return Leaf::Read;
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
        if (m_open.size() > static_cast<std::size_t>(kXmlMaxDepth)) return false;

        const auto index = static_cast<std::uint32_t>(m_doc.nodes.size());
        Node& node = m_doc.nodes.emplace_back();
        node.name = SpanOf(name);
        node.isDeclaration = declaration;
        node.attrBegin = static_cast<std::uint32_t>(m_doc.attributes.size());
        m_pendingChildren.push_back(index);

        auto finishAttributes = [&] {
            m_doc.nodes[index].attrCount =
                static_cast<std::uint32_t>(m_doc.attributes.size()) - m_doc.nodes[index].attrBegin;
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
                finishAttributes();  // closed at once: nothing inside
                return true;
            }
            if (c == '>') {
                ++m_p;
                finishAttributes();
                if (declaration) return true;  // closed at once: nothing inside
                switch (LeafContent(index)) {
                    case Leaf::Read:
                        return true;
                    case Leaf::Error:
                        return false;
                    case Leaf::No:
                        break;
                }
                OpenElement(index);
                return true;
            }
            if (c == '/' && m_p + 1 < m_end && m_p[1] == '>') {
                m_p += 2;
                finishAttributes();  // closed at once: nothing inside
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
    char* const m_base;
    char* m_p = nullptr;
    char* m_end = nullptr;
    std::vector<Open> m_open;
    std::vector<std::uint32_t> m_pendingChildren;
    std::vector<Span> m_pendingTexts;
    std::vector<Span> m_pendingRaws;
    char* m_noQuoteBefore[2] = {nullptr, nullptr};
    bool m_entityError = false;
    bool m_stopped = false;
    bool m_unterminatedRaw = false;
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

// The non-owning lookups; the owning handle's lookups go through them.

XmlElementView XmlElementView::Child(std::string_view name, int* position) const {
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
            return XmlElementView(m_document, child);
        }
    }
    return {};
}

std::optional<std::string_view> XmlElementView::AttributeView(std::string_view name) const {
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

std::string XmlElement::Name() const {
    return std::string(NameView());
}

std::string_view XmlElement::NameView() const {
    return View().NameView();
}

bool XmlElement::IsDeclaration() const {
    return View().IsDeclaration();
}

XmlElement XmlElement::Child(std::string_view name, int* position) const {
    return Owning(View().Child(name, position));
}

XmlElement XmlElement::ChildAt(int index) const {
    return Owning(View().ChildAt(index));
}

std::optional<std::string_view> XmlElement::AttributeView(std::string_view name) const {
    return View().AttributeView(name);
}

std::optional<std::string> XmlElement::Attribute(std::string_view name) const {
    auto view = AttributeView(name);
    if (!view) return std::nullopt;
    return std::string(*view);
}

std::optional<std::string_view> XmlElement::TextView(int index) const {
    return View().TextView(index);
}

std::optional<std::string> XmlElement::Text(int index) const {
    auto view = TextView(index);
    if (!view) return std::nullopt;
    return std::string(*view);
}

std::optional<std::string> XmlElement::RawSection(int index) const {
    auto view = View().RawSectionView(index);
    if (!view) return std::nullopt;
    return std::string(*view);
}

int XmlElement::ChildCount() const {
    return View().ChildCount();
}

int XmlElement::TextCount() const {
    return View().TextCount();
}

int XmlElement::RawSectionCount() const {
    return View().RawSectionCount();
}

int XmlElement::AttributeCount() const {
    return View().AttributeCount();
}

XmlElement XmlElement::DocumentRoot() const {
    if (!m_document) return {};
    const Node& top = m_document->nodes[0];
    for (std::uint32_t i = 0; i < top.childCount; ++i) {
        const std::uint32_t child = m_document->children[top.childBegin + i];
        if (!m_document->nodes[child].isDeclaration) return XmlElement(m_document, child);
    }
    return {};
}

bool XmlElement::IsWholeDocument() const {
    if (!m_document || !m_document->complete) return false;
    const Node& top = m_document->nodes[0];
    if (top.textCount != 0) return false;
    int elements = 0;
    for (std::uint32_t i = 0; i < top.childCount; ++i) {
        if (!m_document->nodes[m_document->children[top.childBegin + i]].isDeclaration) ++elements;
    }
    return elements == 1;
}
