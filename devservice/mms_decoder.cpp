/*
 * Decodes a binary m-send-req into a DecodedMms. DecodeMmsSendRequest walks the message headers
 * one field code at a time and treats Content-Type as the last header; ReadParts then reads the
 * multipart body that follows. Both go through Reader, a bounds-checked cursor whose bad flag
 * stays set once a read fails, so callers check it once after each step. A value with its own
 * value-length is read by a second Reader limited to that length, and the outer cursor then jumps
 * past it with SeekTo.
 */
#include "devservice/mms_decoder.h"

#include <cstdint>

#include "service/wsp_content_types.h"

namespace devservice {

namespace {

// MMS header field codes (with the high bit set, as they appear on the wire).
enum : std::uint8_t {
    kBcc = 0x81,
    kCc = 0x82,
    kContentType = 0x84,
    kFrom = 0x89,
    kMessageClass = 0x8A,
    kMessageType = 0x8C,
    kVersion = 0x8D,
    kSubject = 0x96,
    kTo = 0x97,
    kTransactionId = 0x98,
};

// Part header codes.
enum : std::uint8_t {
    kPartContentLocation = 0x8E,
    kPartContentDisposition = 0xAE,
    kPartContentId = 0xC0,
};

// Content-type parameter codes.
enum : std::uint8_t {
    kParamCharset = 0x81,
    kParamName = 0x85,
    kParamFilename = 0x86,
    kParamStart = 0x8A,
    kParamType = 0x89,
    kParamName14 = 0x97,
    kParamFilename14 = 0x98,
};

constexpr std::uint8_t kAddressPresent = 0x80;
constexpr std::uint8_t kMSendReq = 0x80;

// A cursor over a bounded span. Every read checks the bounds; a failed read leaves
// the cursor marked bad and the caller stops.
class Reader {
public:
    Reader(const std::uint8_t* begin, const std::uint8_t* end) : m_p(begin), m_end(end) {}

    bool Bad() const { return m_bad; }
    bool AtEnd() const { return m_p >= m_end; }
    std::size_t Left() const { return static_cast<std::size_t>(m_end - m_p); }
    const std::uint8_t* Position() const { return m_p; }

    // Peek and Byte return -1 past the end and mark the cursor bad, so an exhausted input never
    // matches any header or parameter code.
    int Peek() {
        if (m_p >= m_end) return Fail(), -1;
        return *m_p;
    }
    int Byte() {
        if (m_p >= m_end) return Fail(), -1;
        return *m_p++;
    }
    bool Skip(std::size_t count) {
        if (count > Left()) return Fail(), false;
        m_p += count;
        return true;
    }
    void SeekTo(const std::uint8_t* p) {
        // Only forward moves within the span are allowed; a target behind the cursor or past the
        // end marks it bad instead of moving.
        if (p < m_p || p > m_end) {
            Fail();
            return;
        }
        m_p = p;
    }

    // Bytes up to the terminating 0x00 (consumed); a missing terminator is an error.
    std::string Text() {
        const std::uint8_t* start = m_p;
        while (m_p < m_end && *m_p != 0) ++m_p;
        if (m_p >= m_end) return Fail(), std::string();
        std::string out(reinterpret_cast<const char*>(start), static_cast<std::size_t>(m_p - start));
        ++m_p;
        // A leading 0x7F only marks that the text begins with a byte of 0x80 or above; it is not
        // part of the text.
        if (!out.empty() && static_cast<unsigned char>(out[0]) == 0x7F) out.erase(0, 1);  // quote
        return out;
    }

    // 7-bit groups, most significant first; at most five bytes (32 bits).
    std::uint32_t Uintvar() {
        // Each byte adds 7 bits: 0x81 0x00 gives (1 << 7) | 0 = 128. Five bytes that all have the
        // high bit set mark the cursor bad.
        std::uint32_t value = 0;
        for (int i = 0; i < 5; ++i) {
            const int b = Byte();
            if (b < 0) return 0;
            value = (value << 7) | static_cast<std::uint32_t>(b & 0x7F);
            if ((b & 0x80) == 0) return value;
        }
        Fail();
        return 0;
    }

    // A value-length: 0-30 directly, 31 then a uintvar. Checked against what is left.
    bool ValueLength(std::size_t& length) {
        const int b = Byte();
        // 0x05 is a length of 5, and 0x1F 0x81 0x00 is 128. A first byte above 31 is not a length
        // at all. Checking the length against what is left keeps Position() + length inside the
        // span for every caller.
        if (b < 0 || b > 31) return Fail(), false;
        length = (b == 31) ? Uintvar() : static_cast<std::size_t>(b);
        if (m_bad || length > Left()) return Fail(), false;
        return true;
    }

    // Skips one header value of unknown meaning by its first byte.
    void SkipValue() {
        const int b = Peek();
        if (b < 0) return;
        // The first byte selects the form: 0-31 is a length-prefixed value, 32-127 is a
        // NUL-terminated text, and 128 or above is a single-byte short integer or coded value.
        if (b <= 31) {
            std::size_t length = 0;
            if (ValueLength(length)) Skip(length);
        } else if (b < 0x80) {
            Text();
        } else {
            Byte();
        }
    }

    // Short-integer or long-integer value.
    std::uint64_t Integer() {
        const int b = Byte();
        if (b < 0) return 0;
        // 0x85 is the short integer 5, and 0x02 0x01 0x00 is a two-byte long integer, 256. A count
        // of 0, a count above 8 (more than 64 bits), or a count above the bytes left fails.
        if (b & 0x80) return static_cast<std::uint64_t>(b & 0x7F);
        if (b == 0 || b > 8 || static_cast<std::size_t>(b) > Left()) return Fail(), 0;
        std::uint64_t value = 0;
        for (int i = 0; i < b; ++i) value = (value << 8) | static_cast<std::uint64_t>(Byte());
        return value;
    }

    void Fail() { m_bad = true; }

private:
    const std::uint8_t* m_p;
    const std::uint8_t* m_end;
    bool m_bad = false;
};

// Encoded-string-value: a text string, or a value-length with a charset and the text.
std::string EncodedString(Reader& r) {
    const int b = r.Peek();
    if (b < 0) return {};
    if (b <= 31) {
        std::size_t length = 0;
        if (!r.ValueLength(length)) return {};
        // ValueLength has checked the length, so end lies within the span.
        const std::uint8_t* end = r.Position() + length;
        r.Integer();  // the charset; the text bytes are kept as they are
        std::string text = r.Text();
        // Jumps to the declared end only when the text stayed inside it, which skips anything
        // after the terminator. A text that ran past the declared end is left where it stopped.
        if (!r.Bad() && r.Position() <= end) r.SeekTo(end);
        return text;
    }
    return r.Text();
}

std::string MediaName(Reader& r) {
    const int b = r.Peek();
    if (b < 0) return {};
    // With the high bit set, the low 7 bits index the well-known table. A byte of 32 or more
    // starts a media name as text. Anything lower starts a long-integer code looked up in the same
    // table.
    if (b & 0x80) {
        r.Byte();
        return std::string(wsp::WellKnownContentTypeAt(static_cast<unsigned>(b & 0x7F)));
    }
    if (b >= 32) return r.Text();
    const std::uint64_t code = r.Integer();  // a long-integer media code
    return std::string(wsp::WellKnownContentTypeAt(static_cast<std::size_t>(code)));
}

// Only the media name, the name parameter and the charset are kept; the other parameters are read
// just to get past them.
struct ContentTypeValue {
    std::string media;
    std::string name;
    int charset = 0;
};

// Content-type-value: a short code, a text, or a value-length followed by the media
// and its parameters.
ContentTypeValue ReadContentType(Reader& r) {
    ContentTypeValue value;
    const int b = r.Peek();
    if (b < 0) return value;
    // A byte above 31 is a bare media with no parameters and no length.
    if (b > 31) {
        value.media = MediaName(r);
        return value;
    }
    std::size_t length = 0;
    if (!r.ValueLength(length)) return value;
    const std::uint8_t* end = r.Position() + length;
    // Parameters are read by an inner reader bounded to the value-length, so a broken parameter
    // cannot run into the next header. The inner bad flag is not passed back, and the outer cursor
    // still moves to the declared end.
    Reader inner(r.Position(), end);
    value.media = MediaName(inner);
    while (!inner.Bad() && !inner.AtEnd()) {
        const int param = inner.Peek();
        if (param & 0x80) {
            inner.Byte();
            switch (param) {
                // Only the low 16 bits are kept: 0x81 0xEA is the charset parameter with the short
                // integer 0x6A, so charset becomes 106.
                case kParamCharset: value.charset = static_cast<int>(inner.Integer() & 0xFFFF); break;
                case kParamName:
                case kParamName14: value.name = inner.Text(); break;
                case kParamType:
                case kParamStart:
                case kParamFilename:
                case kParamFilename14: inner.SkipValue(); break;
                default: inner.SkipValue(); break;
            }
        } else {
            inner.Text();  // an untyped parameter: its name, then a text or integer value
            const int v = inner.Peek();
            // A value byte of 32-127 starts a text; anything else is read as an integer.
            if (v >= 32 && v < 0x80) inner.Text();
            else inner.Integer();
        }
    }
    r.SeekTo(end);
    return value;
}

// The filename parameter of a Content-Disposition value, without the surrounding quotes
// some clients add.
std::string DispositionFilename(Reader& r) {
    std::size_t length = 0;
    if (!r.ValueLength(length)) return {};
    const std::uint8_t* end = r.Position() + length;
    Reader inner(r.Position(), end);
    inner.SkipValue();  // disposition kind
    std::string filename;
    while (!inner.Bad() && !inner.AtEnd()) {
        // Both code forms of filename and name give the filename, and a later one overwrites an
        // earlier one.
        const int param = inner.Byte();
        if (param == kParamFilename || param == kParamFilename14 || param == kParamName || param == kParamName14) {
            filename = inner.Text();
            // One quote is trimmed at each end, so a value sent as "a.jpg" with its quotes becomes
            // a.jpg.
            if (!filename.empty() && filename.front() == '"') filename.erase(0, 1);
            if (!filename.empty() && filename.back() == '"') filename.pop_back();
        } else {
            inner.SkipValue();
        }
    }
    r.SeekTo(end);
    return filename;
}

bool ReadParts(Reader& r, DecodedMms& mms, std::string& error) {
    const std::uint32_t count = r.Uintvar();
    if (r.Bad()) return error = "the part count is cut off", false;
    // The count is checked before any part is read, so a huge declared count cannot make the loop
    // run long.
    if (count > kMmsMaxParts) return error = "too many parts", false;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t headersLength = r.Uintvar();
        const std::uint32_t dataLength = r.Uintvar();
        // Headers and data must both fit in what is left. Comparing data with Left() minus
        // headersLength, after headersLength itself passed, avoids adding two lengths that could
        // overflow.
        if (r.Bad() || headersLength > r.Left() || dataLength > r.Left() - headersLength) {
            return error = "part " + std::to_string(i) + " runs past the end", false;
        }
        const std::uint8_t* headersEnd = r.Position() + headersLength;
        // The part's headers get a reader bounded to headersLength. The content type comes first,
        // then coded headers until that span ends.
        Reader headers(r.Position(), headersEnd);
        MmsPartRecord part;
        const ContentTypeValue type = ReadContentType(headers);
        part.contentType = type.media;
        part.name = type.name;
        part.charset = type.charset;
        std::string filename;
        std::string location;
        while (!headers.Bad() && !headers.AtEnd()) {
            const int code = headers.Byte();
            if (code == kPartContentDisposition) {
                filename = DispositionFilename(headers);
            } else if (code == kPartContentId) {
                // A leading quote before the Content-ID text is dropped.
                if (headers.Peek() == '"') headers.Byte();
                part.contentId = headers.Text();
            } else if (code == kPartContentLocation) {
                location = headers.Text();
            } else if (code >= 0x80) {
                headers.SkipValue();
            } else {
                headers.Text();  // an application header: name already started; value follows
                headers.SkipValue();
            }
        }
        if (headers.Bad()) return error = "the headers of part " + std::to_string(i) + " are malformed", false;
        // A name from the content type wins; otherwise the disposition filename, and then the
        // content location.
        if (part.name.empty()) part.name = !filename.empty() ? filename : location;
        // The outer cursor jumps to the end of the part's headers wherever the header loop
        // stopped. The data is then copied and skipped. Bytes after the last counted part are
        // never read, so trailing padding does no harm.
        r.SeekTo(headersEnd);
        part.data.assign(reinterpret_cast<const char*>(r.Position()), dataLength);
        r.Skip(dataLength);
        mms.parts.push_back(std::move(part));
    }
    return true;
}

}  // namespace

std::optional<DecodedMms> DecodeMmsSendRequest(std::string_view bytes, std::string* error) {
    std::string why;
    // Every failure goes through fail, which fills in the error text only when a pointer was
    // given.
    auto fail = [&](std::string reason) -> std::optional<DecodedMms> {
        if (error) *error = std::move(reason);
        return std::nullopt;
    };
    const auto* begin = reinterpret_cast<const std::uint8_t*>(bytes.data());
    Reader r(begin, begin + bytes.size());
    DecodedMms mms;
    bool sawContentType = false;
    // Headers are read in any order until Content-Type. A repeated field overwrites the earlier
    // one, except To, Cc and Bcc, which collect every occurrence.
    while (!sawContentType) {
        if (r.AtEnd()) return fail("the headers end before the content type");
        const int code = r.Byte();
        switch (code) {
            case kMessageType: mms.messageType = r.Byte(); break;
            case kTransactionId: mms.transactionId = r.Text(); break;
            case kVersion: mms.version = static_cast<int>(r.Integer()); break;
            case kFrom: {
                std::size_t length = 0;
                if (!r.ValueLength(length)) return fail("the From header is malformed");
                // This end lies within the input because ValueLength checked it.
                const std::uint8_t* declaredEnd = r.Position() + length;
                const int token = r.Byte();
                if (token == kAddressPresent) {
                    mms.from = EncodedString(r);
                    // A value-length that counted only the address text ends inside it.
                    if (!r.Bad() && r.Position() < declaredEnd) r.SeekTo(declaredEnd);
                } else if (!r.Bad()) {
                    r.SeekTo(declaredEnd);
                }
                break;
            }
            case kTo: mms.to.push_back(EncodedString(r)); break;
            case kCc: mms.cc.push_back(EncodedString(r)); break;
            case kBcc: mms.bcc.push_back(EncodedString(r)); break;
            case kSubject: mms.subject = EncodedString(r); break;
            case kMessageClass: {
                const int b = r.Peek();
                // A class byte of 0x80 or above is kept as the coded class; a text class is read
                // and dropped.
                if (b >= 0x80) mms.messageClass = r.Byte();
                else r.Text();
                break;
            }
            case kContentType: {
                // Content-Type ends the header loop, and the part count follows straight after its
                // value.
                const ContentTypeValue type = ReadContentType(r);
                mms.contentType = type.media;
                sawContentType = true;
                break;
            }
            default:
                // An unknown coded field is skipped by the form of its value; a byte below 0x80 is
                // the first byte of an application header's name.
                if (code >= 0x80) {
                    r.SkipValue();
                } else {
                    r.Text();  // an application header's name (its first byte already read)
                    r.SkipValue();
                }
                break;
        }
        // One check after each field catches any read inside it that ran off the end or hit a
        // malformed length.
        if (r.Bad()) return fail("header 0x" + std::to_string(code) + " is cut off or malformed");
        // To, Cc and Bcc together are capped at kMmsMaxParts, checked after each field.
        if (mms.to.size() + mms.cc.size() + mms.bcc.size() > kMmsMaxParts) return fail("too many recipients");
    }
    // The message type, the recipients and the content type are checked only after the loop, so
    // they may arrive in any order before Content-Type.
    if (mms.messageType != kMSendReq) return fail("not an m-send-req");
    if (mms.to.empty() && mms.cc.empty() && mms.bcc.empty()) return fail("no recipient");
    // Accepts, as a prefix, either the coded WSP multipart names or any plain multipart/ type.
    if (mms.contentType.rfind("application/vnd.wap.multipart.", 0) != 0 &&
        mms.contentType.rfind("multipart/", 0) != 0) {
        return fail("the message content type is not multipart: " + mms.contentType);
    }
    if (!ReadParts(r, mms, why)) return fail(why);
    return mms;
}

}  // namespace devservice
