#pragma once

#include <cstddef>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

#include "clicktocall/page_layout.h"
#include "clicktocall/page_text_buffer.h"

// A page read from a file, for marking it from the terminal: the text the marker reads,
// as the browser would serialise the page (tag names in upper case), and what it takes to
// write the file's own bytes back around the links: its encoding and byte-order mark, the
// bytes that are not UTF-8 (held as the characters U+DC80 to U+DCFF, which no UTF-8 text
// decodes to), an odd last byte of a UTF-16 file and the tag-name letters whose case was
// changed. The file's bytes are not kept: the text gives them back exactly.
namespace clicktocall {

class PageFile {
public:
    // Pages beyond this are not read: the text takes twice the file's size in memory.
    static constexpr std::size_t kMaxBytes = std::size_t{256} << 20;

    enum class ReadResult { Read, Unreadable, TooLarge, NoMemory };

    // Reads `in` to its end. `sizeHint`, the file's size when known, lets the text be
    // sized once instead of growing; more than `maxBytes` is refused as too large.
    ReadResult Read(std::istream& in, std::size_t sizeHint = 0, std::size_t maxBytes = kMaxBytes);
    // The same on bytes already in memory.
    ReadResult ReadBytes(std::string_view bytes);

    std::u16string_view Text() const { return m_text.View(); }
    const PageLayout& Layout() const { return m_layout; }

    // What comes before the text (a byte-order mark) and after it (an odd last byte).
    std::string_view Prefix() const { return m_prefix; }
    std::string_view Suffix() const { return m_suffix; }

    // The file's own bytes for text [from, to), written at `out`, which has room for
    // kMaxEncodedBytesPerUnit bytes per character. Returns the end of what was written.
    char* EncodeOriginal(std::size_t from, std::size_t to, char* out) const;
    // Text that is not the file's, in the file's encoding.
    char* EncodeInserted(std::u16string_view text, char* out) const;
    static constexpr std::size_t kMaxEncodedBytesPerUnit = 3;

private:
    bool Start(std::string_view& bytes, std::size_t sizeHint);
    // How many bytes were taken; nothing when the memory for the text cannot be had.
    std::optional<std::size_t> Decode(std::string_view bytes, bool final);
    void Finish(std::string_view leftover);
    char* Encode(std::u16string_view text, std::size_t offset, bool restoreCase, char* out) const;

    PageTextBuffer m_text;
    PageLayout m_layout;
    ChangedLetters m_changed;
    std::string m_prefix;
    std::string m_suffix;
    bool m_utf16 = false;
};

}  // namespace clicktocall
