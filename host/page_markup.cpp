/*
 * Rebuilds, in one forward pass over the engine's serialised markup, the snapshot a script walk
 * would make of the same document. A MarkupFollower copies the markup into a new text and records
 * each element's tag, parent, a few attributes and the four offsets of its outer and inner span in
 * that new text. A stack of open elements tracks each element's namespace, whether its content is
 * raw text, and template nesting; ChildSpace picks each child's namespace, which decides whether
 * its tag is upper-cased. SnapshotFromMarkup runs the follower, then checks the element count and
 * body against the facts the page reported, and the size limits.
 */
#include "host/page_markup.h"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "clicktocall/page_marker.h"

namespace bandhost {

namespace {

constexpr std::size_t kNone = std::u16string_view::npos;

// Only Html elements get upper-cased tags, are checked against the void and raw-text lists, or can
// be templates, roots, bodies or call-link markers.
enum class Space { Html, Svg, MathMl };

// A void element gets no end tag: its inner and outer ends are set where its start tag ends, and
// it is never pushed on the open stack.
constexpr std::array<std::u16string_view, 18> kVoidElements{
    u"area", u"base",  u"basefont", u"bgsound", u"br",   u"col",    u"embed", u"frame", u"hr",
    u"img",  u"input", u"keygen",   u"link",    u"meta", u"param", u"source", u"track", u"wbr"};
// Elements whose text the serialiser writes unescaped (noscript: scripts run in pages).
constexpr std::array<std::u16string_view, 8> kRawTextElements{
    u"style", u"script", u"xmp", u"iframe", u"noembed", u"noframes", u"plaintext", u"noscript"};

bool OneOf(std::u16string_view name, const auto& names) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// name is a view into the markup being followed, so it lives only as long as that markup; value is
// owned because unescaping changes its length.
struct Attribute {
    std::u16string_view name;
    std::u16string value;  // unescaped
};

// The serialiser's escapes in an attribute value (newer engines also escape "<" and ">").
std::u16string Unescape(std::u16string_view value) {
    static constexpr std::array<std::pair<std::u16string_view, char16_t>, 5> kEscapes{
        {{u"&amp;", u'&'}, {u"&quot;", u'"'}, {u"&nbsp;", u'\u00A0'}, {u"&lt;", u'<'}, {u"&gt;", u'>'}}};
    std::u16string out;
    out.reserve(value.size());
    // Each "&" is tried against the five escapes in turn, and a match consumes the whole escape (i
    // moves by its length minus one, the loop's ++i does the rest): "a&amp;b" gives "a&b". An "&"
    // that begins none of them is copied as it stands.
    for (std::size_t i = 0; i < value.size(); ++i) {
        bool replaced = false;
        if (value[i] == u'&') {
            for (const auto& [escape, c] : kEscapes) {
                if (value.substr(i, escape.size()) == escape) {
                    out.push_back(c);
                    i += escape.size() - 1;
                    replaced = true;
                    break;
                }
            }
        }
        if (!replaced) {
            out.push_back(value[i]);
        }
    }
    return out;
}

// An attribute value as the walk writes it: "&", '"' and no-break spaces escaped.
void AppendWalkAttribute(std::u16string& out, std::u16string_view name, std::u16string_view value) {
    out.push_back(u' ');
    out.append(name);
    out.append(u"=\"");
    // "<" and ">" are not escaped here, so a value the engine wrote as "&lt;b&gt;" leaves Unescape
    // as "<b>" and is written back as "<b>".
    for (char16_t c : value) {
        switch (c) {
            case u'&': out.append(u"&amp;"); break;
            case u'"': out.append(u"&quot;"); break;
            case u'\u00A0': out.append(u"&nbsp;"); break;
            default: out.push_back(c);
        }
    }
    out.push_back(u'"');
}

// Exact, case-sensitive match on the first attribute with that name; the pointer is valid only
// while the vector is left unchanged.
const Attribute* Find(const std::vector<Attribute>& attributes, std::u16string_view name) {
    for (const Attribute& attribute : attributes) {
        if (attribute.name == name) {
            return &attribute;
        }
    }
    return nullptr;
}

// The namespace the parser gives a child element named name of parent (the rules of
// its foreign-content integration points). A script can put an element elsewhere; its
// tag name then keeps or loses its capitals wrongly, which only changes what the page
// marker takes for a link or a script in that part of the page.
Space ChildSpace(Space parentSpace, std::u16string_view parentName, const std::vector<Attribute>* parentAttributes,
                 std::u16string_view name) {
    // From an HTML context only "svg" and "math" begin foreign content; every other name stays
    // HTML.
    const auto foreignOrHtml = [&] {
        if (name == u"svg") {
            return Space::Svg;
        }
        return name == u"math" ? Space::MathMl : Space::Html;
    };
    switch (parentSpace) {
        case Space::Html:
            return foreignOrHtml();
        case Space::Svg:
            if (parentName == u"foreignObject" || parentName == u"desc" || parentName == u"title") {
                return foreignOrHtml();
            }
            return Space::Svg;
        case Space::MathMl:
            // The MathML text integration points: children of mi, mo, mn, ms and mtext are HTML,
            // except mglyph and malignmark, which stay MathML.
            if (OneOf(parentName, std::array<std::u16string_view, 5>{u"mi", u"mo", u"mn", u"ms", u"mtext"}) &&
                name != u"mglyph" && name != u"malignmark") {
                return foreignOrHtml();
            }
            if (parentName == u"annotation-xml") {
                if (name == u"svg") {
                    return Space::Svg;
                }
                // A missing encoding reads as empty and so gives MathML; only ASCII letters are
                // lowered, so "Text/HTML" counts as HTML.
                const Attribute* encoding = parentAttributes != nullptr ? Find(*parentAttributes, u"encoding") : nullptr;
                std::u16string lowered = encoding != nullptr ? encoding->value : std::u16string();
                std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                               [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; });
                return lowered == u"text/html" || lowered == u"application/xhtml+xml" ? Space::Html : Space::MathMl;
            }
            return Space::MathMl;
    }
    // Reached only by a value outside the three enumerators.
    return Space::Html;
}

// Holds a view of the caller's markup, which must outlive it; Run is called once, then Take.
class MarkupFollower {
public:
    MarkupFollower(std::u16string_view markup, std::size_t elementsExpected) : m_in(markup) {
        // With room for the call links a marking puts in (see SnapshotDocument::Splice):
        // a big page's text is a mapping of its own, whose pages cost nothing until written.
        m_out.reserve(markup.size() + markup.size() / 4 + 64);
        // Capped so that an element count the page claims cannot reserve more than a snapshot may
        // hold.
        m_snapshot.elements.reserve(std::min(elementsExpected, kMaxSnapshotElements));
        m_snapshot.pageElement.reserve(std::min(elementsExpected, kMaxSnapshotElements));
    }

    bool Run() {
        while (m_at < m_in.size()) {
            // Raw text is checked first: a "<" inside a script or style is text, not a tag.
            if (!m_open.empty() && m_open.back().raw) {
                if (!RawText()) {
                    return false;
                }
                continue;
            }
            const std::size_t tag = m_in.find(u'<', m_at);
            if (tag != m_at) {
                // Text: the serialiser escapes every "<" in it.
                const std::size_t end = tag == kNone ? m_in.size() : tag;
                m_out.append(m_in.substr(m_at, end - m_at));
                m_at = end;
                continue;
            }
            const std::u16string_view rest = m_in.substr(m_at);
            bool followed = false;
            // Comments and processing instructions are copied verbatim and make no element; the
            // "-->" search starts past the "<!--", so "<!---->" ends at the first "-->" after it.
            if (rest.starts_with(u"<!--")) {
                followed = CopyThrough(u"-->", 4);
            } else if (rest.starts_with(u"<?")) {
                followed = CopyThrough(u">", 2);
            } else if (rest.starts_with(u"</")) {
                followed = EndTag();
            } else {
                followed = StartTag();
            }
            if (!followed) {
                return false;
            }
        }
        // Success needs every element closed and at least one element seen; any step that fails
        // abandons the whole markup.
        return m_open.empty() && !m_snapshot.elements.empty();
    }

    // Moves the text and snapshot out, leaving the follower empty; pageElements receives the count
    // of elements outside templates.
    PageSnapshot Take(std::size_t& pageElements) {
        pageElements = m_pageElements;
        m_snapshot.text = std::move(m_out);
        return std::move(m_snapshot);
    }

private:
    // One entry per element whose end tag is still awaited; element indexes m_snapshot.elements.
    struct Open {
        std::size_t element;
        std::u16string_view name;  // as the markup writes it
        Space space;
        bool raw;
        bool marker;
        std::vector<Attribute> attributes;  // kept for annotation-xml's encoding only
    };

    // Copies from the current position through the end of the terminator; an unterminated
    // construct fails.
    bool CopyThrough(std::u16string_view end, std::size_t from) {
        const std::size_t found = m_in.find(end, m_at + from);
        if (found == kNone) {
            return false;
        }
        const std::size_t stop = found + end.size();
        m_out.append(m_in.substr(m_at, stop - m_at));
        m_at = stop;
        return true;
    }

    bool RawText() {
        const Open& open = m_open.back();
        std::size_t search = m_at;
        for (;;) {
            // Only "</" followed by the open element's name exactly as written and then ">" ends
            // raw text: in "a</b" inside a script, "</b" matches nothing and the search goes on
            // two characters later.
            const std::size_t end = m_in.find(u"</", search);
            if (end == kNone) {
                return false;
            }
            const std::u16string_view after = m_in.substr(end + 2);
            if (after.starts_with(open.name) && after.substr(open.name.size()).starts_with(u'>')) {
                m_out.append(m_in.substr(m_at, end - m_at));
                m_at = end;
                return EndTag();
            }
            search = end + 2;
        }
    }

    bool EndTag() {
        const std::size_t close = m_in.find(u'>', m_at);
        // The end tag must name the innermost open element exactly; nothing is closed implicitly,
        // and "</p >" does not match "p".
        if (m_open.empty() || close == kNone || m_in.substr(m_at + 2, close - m_at - 2) != m_open.back().name) {
            return false;
        }
        const Open& open = m_open.back();
        SnapshotElement& element = m_snapshot.elements[open.element];
        // innerEnd is taken before the end tag is written, outerEnd after it; a marker closes with
        // "a" because its start tag was written in the marker's lowercase form.
        element.innerEnd = m_out.size();
        m_out.append(u"</");
        m_out.append(open.marker ? std::u16string_view(u"a") : std::u16string_view(element.tag));
        m_out.push_back(u'>');
        element.outerEnd = m_out.size();
        // Pairs with the increment in AddElement, so elements after the template's end are counted
        // as page elements again.
        if (open.space == Space::Html && open.name == u"template") {
            --m_templates;
        }
        m_open.pop_back();
        m_at = close + 1;
        return true;
    }

    // "<" name, then ' name="value"' for each attribute, then ">".
    bool StartTag() {
        std::size_t at = m_at + 1;
        const std::size_t nameEnd = m_in.find_first_of(u" >", at);
        if (nameEnd == kNone || nameEnd == at) {
            return false;
        }
        const std::u16string_view name = m_in.substr(at, nameEnd - at);
        at = nameEnd;
        std::vector<Attribute> attributes;
        // Every attribute starts with one space; the "=" search starts at at+2 so a name may
        // itself begin with "=": in ' =="x"' the name is "=".
        while (m_in[at] == u' ') {
            // A name may begin with "=" (the parser makes one of a stray "="); it ends at
            // the "=" before the quoted value.
            const std::size_t equals = m_in.find(u'=', at + 2);
            if (equals == kNone || equals + 1 >= m_in.size() || m_in[equals + 1] != u'"') {
                return false;
            }
            // The value ends at the next '"', since the serialiser escapes quotes inside values; a
            // character must follow it.
            const std::size_t quote = m_in.find(u'"', equals + 2);
            if (quote == kNone || quote + 1 >= m_in.size()) {
                return false;
            }
            attributes.push_back(Attribute{m_in.substr(at + 1, equals - at - 1),
                                           Unescape(m_in.substr(equals + 2, quote - equals - 2))});
            at = quote + 1;
        }
        // Markup with more elements than a page may have is not followed any further.
        if (m_in[at] != u'>' || m_snapshot.elements.size() >= kMaxSnapshotElements) {
            return false;
        }
        m_at = at + 1;
        AddElement(name, std::move(attributes));
        return true;
    }

    void AddElement(std::u16string_view name, std::vector<Attribute> attributes) {
        // parent points into m_open, which stays unchanged until the push at the end, after
        // parent's last use.
        const Open* parent = m_open.empty() ? nullptr : &m_open.back();
        const Space space = parent == nullptr ? Space::Html
                                              : ChildSpace(parent->space, parent->name, &parent->attributes, name);
        const bool html = space == Space::Html;
        const std::size_t index = m_snapshot.elements.size();
        SnapshotElement& element = m_snapshot.elements.emplace_back();
        element.tag = std::u16string(name);
        if (html) {
            std::transform(element.tag.begin(), element.tag.end(), element.tag.begin(),
                           [](char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; });
        }
        // -1 marks the root, which has no parent.
        element.parent = parent == nullptr ? -1 : static_cast<std::int32_t>(parent->element);
        const Attribute* nameAttribute = Find(attributes, u"name");
        const Attribute* idAttribute = Find(attributes, u"id");
        // The attribute block is made only when name or id is non-empty, so most elements carry
        // none.
        if ((nameAttribute && !nameAttribute->value.empty()) || (idAttribute && !idAttribute->value.empty())) {
            element.MutableAttributes().name = nameAttribute ? nameAttribute->value : std::u16string();
            element.MutableAttributes().id = idAttribute ? idAttribute->value : std::u16string();
        }
        if (html && (name == u"meta" || name == u"link")) {
            const Attribute* extra = Find(attributes, name == u"meta" ? u"content" : u"type");
            SnapshotAttributes& kept = element.MutableAttributes();
            (name == u"meta" ? kept.metaContent : kept.linkType) = extra ? extra->value : std::u16string();
        }
        // Elements inside a template get -1 and are not counted, as the page's own count leaves
        // template contents out; the rest are numbered 0, 1, 2 in document order.
        m_snapshot.pageElement.push_back(m_templates > 0 ? -1 : static_cast<std::int32_t>(m_pageElements++));
        // The body is the first body or frameset that is a direct child of the root html element;
        // later ones are ignored.
        if (parent == nullptr && html && name == u"html") {
            m_root = index;
        } else if (m_snapshot.body < 0 && m_root && parent != nullptr && parent->element == *m_root && html &&
                   (name == u"body" || name == u"frameset")) {
            m_snapshot.body = static_cast<std::int32_t>(index);
        }

        element.outerBegin = m_out.size();
        const Attribute* title = Find(attributes, u"title");
        const Attribute* href = Find(attributes, u"href");
        const bool marker = html && name == u"a" && attributes.size() == 2 && attributes[0].name == u"title" &&
                            attributes[1].name == u"href" && title->value == clicktocall::kCallLinkTitle &&
                            href->value.starts_with(u"tel://");
        if (marker) {
            m_out.append(u"<a title='");
            m_out.append(clicktocall::kCallLinkTitle);
            m_out.append(u"' href='");
            for (char16_t c : href->value) {
                clicktocall::AppendAttributeEscaped(m_out, c);
            }
            m_out.append(u"'>");
        } else {
            m_out.push_back(u'<');
            m_out.append(element.tag);
            for (const Attribute& attribute : attributes) {
                AppendWalkAttribute(m_out, attribute.name, attribute.value);
            }
            m_out.push_back(u'>');
        }
        element.innerBegin = m_out.size();
        if (html && OneOf(name, kVoidElements)) {
            element.innerEnd = element.outerEnd = m_out.size();
            return;
        }
        if (html && name == u"template") {
            ++m_templates;
        }
        // Attributes are kept only for MathML annotation-xml, the only parent whose attributes
        // ChildSpace reads.
        const bool keepAttributes = space == Space::MathMl && name == u"annotation-xml";
        m_open.push_back(Open{index, name, space, html && OneOf(name, kRawTextElements), marker,
                              keepAttributes ? std::move(attributes) : std::vector<Attribute>()});
    }

    std::u16string_view m_in;
    // The position in m_in up to which the markup has been followed and copied.
    std::size_t m_at = 0;
    std::u16string m_out;
    PageSnapshot m_snapshot;
    std::vector<Open> m_open;
    std::optional<std::size_t> m_root;
    // Depth of HTML template nesting; above zero, new elements are left out of the page's
    // numbering.
    std::size_t m_templates = 0;
    std::size_t m_pageElements = 0;
};

}  // namespace

std::optional<PageSnapshot> SnapshotFromMarkup(std::u16string_view markup, const MarkupFacts& facts,
                                               std::string& problem) {
    MarkupFollower follower(markup, facts.elementCount);
    if (!follower.Run()) {
        problem = "the page's markup could not be followed";
        return std::nullopt;
    }
    std::size_t pageElements = 0;
    PageSnapshot snapshot = follower.Take(pageElements);
    // The body is compared by its page number, not its snapshot index: with a template's child
    // before it, body at snapshot index 5 has page number 4, which must equal facts.body; without
    // a body, both must be -1.
    const bool bodyAgrees =
        snapshot.body < 0 ? facts.body < 0
                          : snapshot.pageElement[static_cast<std::size_t>(snapshot.body)] == facts.body;
    if (pageElements != facts.elementCount || !bodyAgrees) {
        problem = "the page's markup does not match its elements";
        return std::nullopt;
    }
    // The text can outgrow the markup (call links are rewritten), so the limits and the snapshot's
    // consistency are checked after following it.
    if (snapshot.text.size() > kMaxSnapshotTextLength || snapshot.elements.size() > kMaxSnapshotElements ||
        !SnapshotIsConsistent(snapshot)) {
        problem = "the page description does not hold together";
        return std::nullopt;
    }
    return snapshot;
}

}  // namespace bandhost
