/*
 * Writes a page file out with call links put in as they are found, so the marked page is never
 * held whole in memory. MarkPageFile picks the range to scan: the body content for a compatible
 * page that is already marked, otherwise the root's outer HTML. It hands each link to a
 * PageFileWriter, which copies the file's own bytes up to the link, writes the link's opening in
 * the file's encoding, copies the shown number and writes the closing. The writer only moves
 * forward through the text, so links must come in order of position. Finish copies the rest and
 * the suffix.
 */
#include "clicktocall/page_file_marker.h"

#include <algorithm>
#include <ostream>
#include <vector>

#include "clicktocall/html_tag_reader.h"
#include "clicktocall/text_skip.h"

namespace clicktocall {

namespace {

constexpr std::size_t kNone = std::u16string_view::npos;
constexpr std::size_t kUnitsPerWrite = 16 * 1024;

// Writes the file with links put in, through one buffer of bytes.
class PageFileWriter {
public:
    PageFileWriter(const PageFile& page, std::ostream& out)
        : m_page(page), m_out(out), m_buffer((kUnitsPerWrite + 1) * PageFile::kMaxEncodedBytesPerUnit) {
        // The byte-order mark goes out before any text.
        m_out.write(page.Prefix().data(), static_cast<std::streamsize>(page.Prefix().size()));
    }

    // The link around the text [shownBegin, shownEnd) of `source`, which starts at
    // `offset` in the page's text.
    void Link(std::u16string_view source, std::size_t offset, const CallLinkSplice& link) {
        // The splice's positions are relative to source, which begins at offset in the page's
        // text. m_opening is reused so that each link costs no new allocation.
        CopyTo(offset + link.shownBegin);
        m_opening.clear();
        AppendCallLinkOpening(m_opening, source, link);
        Insert(m_opening);
        CopyTo(offset + link.shownEnd);
        Insert(kCallLinkClosing);
    }

    bool Finish() {
        // Returns the stream's state after the flush, so failed writes that surface late still
        // count.
        CopyTo(m_page.Text().size());
        m_out.write(m_page.Suffix().data(), static_cast<std::streamsize>(m_page.Suffix().size()));
        m_out.flush();
        return static_cast<bool>(m_out);
    }

private:
    void CopyTo(std::size_t end) {
        const std::u16string_view text = m_page.Text();
        while (m_copied < end) {
            // With m_copied 0 and end 20000, the first chunk ends at 16384, or at 16385 when unit
            // 16383 is a high surrogate; the next chunk runs to 20000.
            std::size_t chunkEnd = std::min(end, m_copied + kUnitsPerWrite);
            // A surrogate pair is one character of the file: never cut between its halves.
            if (chunkEnd < end && text[chunkEnd - 1] >= 0xD800 && text[chunkEnd - 1] <= 0xDBFF) {
                ++chunkEnd;
            }
            Write(m_page.EncodeOriginal(m_copied, chunkEnd, m_buffer.data()));
            m_copied = chunkEnd;
        }
    }

    void Insert(std::u16string_view text) {
        for (std::size_t at = 0; at < text.size(); at += kUnitsPerWrite) {
            Write(m_page.EncodeInserted(text.substr(at, kUnitsPerWrite), m_buffer.data()));
        }
    }

    void Write(const char* end) { m_out.write(m_buffer.data(), end - m_buffer.data()); }

    const PageFile& m_page;
    std::ostream& m_out;
    std::vector<char> m_buffer;
    std::u16string m_opening;
    std::size_t m_copied = 0;
};

std::u16string_view Slice(std::u16string_view text, TextRange range) {
    return text.substr(range.begin, range.end - range.begin);
}

// TakeMarkingWork's first steps: whether the page is left to the refresh.
bool CompatibleAndMarked(const PageFile& page, bool assumeCompatible) {
    const std::u16string_view text = page.Text();
    const PageLayout& layout = page.Layout();
    bool compatible = assumeCompatible;
    // With assumeCompatible the declaration is not looked up at all; otherwise it must be a META
    // whose content equals kCompatibleContent exactly.
    if (!assumeCompatible) {
        if (!layout.declaration || !TagNameIs(text, *layout.declaration, u"META")) {
            return false;
        }
        compatible = AttributeValue(text, *layout.declaration, u"content") == kCompatibleContent;
    }
    return compatible && text_skip::Find(Slice(text, layout.bodyContent), kMarkedBodyTest) != kNone;
}

}  // namespace

PageFileMarking MarkPageFile(const PageFile& page, bool assumeCompatible, TextTable& config, std::ostream& out) {
    const std::u16string_view text = page.Text();
    const PageLayout& layout = page.Layout();
    PageFileWriter writer(page, out);
    PageFileMarking marking;
    // A page whose root range is empty gets no links, but Finish still copies it out whole.
    if (!Slice(text, layout.root).empty()) {
        const bool refresh = CompatibleAndMarked(page, assumeCompatible);
        const TextRange range = refresh ? layout.bodyContent : layout.root;
        const std::u16string_view source = Slice(text, range);
        auto link = [&](const CallLinkSplice& splice) { writer.Link(source, range.begin, splice); };
        const std::size_t links =
            refresh ? FindNumberCommentLinks(source, link) : FindCallLinksToMark(source, config, link);
        // With no links found the result stays Unchanged, yet the file is still written byte for
        // byte.
        if (links > 0) {
            marking.result = refresh ? MarkResult::Refreshed : MarkResult::Marked;
        }
    }
    marking.written = writer.Finish();
    return marking;
}

}  // namespace clicktocall
