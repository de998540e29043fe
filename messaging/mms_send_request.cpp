/*
 * Builds one m-send-req and turns it into the binary MMS encapsulation. Addresses and parts are
 * gathered on MmsSendRequest; EncodedSize then counts every byte the encoder will write, plus a
 * fixed slack per part. Encode checks its inputs, sizes the buffer with EncodedSize, and writes
 * headers and parts in the same order the size was counted. EncodedSize and Encode must stay in
 * step byte for byte: each piece counted in one has a matching write in the other, and the byte
 * counts on MmsPart are shared by both.
 */
#include "messaging/mms_send_request.h"

#include <algorithm>
#include <cstring>
#include <random>

#include "messaging/mms_wsp.h"

namespace {

constexpr std::uint8_t kHeaderMessageType = 0x8C;
constexpr std::uint8_t kHeaderTransactionId = 0x98;
constexpr std::uint8_t kHeaderVersion = 0x8D;
constexpr std::uint8_t kHeaderFrom = 0x89;
constexpr std::uint8_t kHeaderTo = 0x97;
constexpr std::uint8_t kHeaderCc = 0x82;
constexpr std::uint8_t kHeaderBcc = 0x81;
constexpr std::uint8_t kHeaderSubject = 0x96;
constexpr std::uint8_t kHeaderMessageClass = 0x8A;
constexpr std::uint8_t kHeaderPriority = 0x8F;
constexpr std::uint8_t kHeaderSenderVisibility = 0x94;
constexpr std::uint8_t kHeaderDeliveryReport = 0x86;
constexpr std::uint8_t kHeaderReadReply = 0x90;
constexpr std::uint8_t kHeaderContentType = 0x84;
constexpr std::uint8_t kAddressPresent = 0x80;

constexpr std::uint8_t kParamName = 0x85;
constexpr std::uint8_t kParamCharset = 0x81;
constexpr std::uint8_t kParamFilename = 0x86;
constexpr std::uint8_t kPartContentDisposition = 0xAE;
constexpr std::uint8_t kPartContentId = 0xC0;
constexpr std::uint8_t kPartContentLocation = 0x8E;
constexpr std::uint8_t kDispositionAttachment = 0x81;
constexpr std::uint8_t kQuote = 0x22;
// Counted by the size computation after every part and left as zeros by the encoder.
constexpr std::size_t kPartSlack = 2;

// The From value: the Address-present token, then the address as a text string. Its
// value-length counts all of it, token and terminator included, as the encapsulation
// standard has it; a length of the address text alone lands a standard decoder two
// bytes short, inside the header, where it loses the first recipient.
std::uint32_t FromValueLength(std::string_view encodedAddress) {
    // Worked example: "a@b" encodes as "a@b/TYPE=EMAIL" (14 bytes), a 15-byte text string, so the
    // value-length is 16 and fits a single byte.
    return static_cast<std::uint32_t>(1 + mms::TextStringSize(encodedAddress));
}

// Only these two types have a default name; any other type keeps an empty name and is encoded with
// an empty Name text.
std::string DefaultName(std::string_view contentType) {
    if (contentType == "text/plain") return "A0.txt";
    if (contentType == "image/jpeg") return "A0.jpg";
    return {};
}

// Raw bytes with no terminator or quote byte, unlike mms::WriteTextString; the copy is skipped for
// empty text, whose data pointer may be null.
std::uint8_t* WriteBytes(std::uint8_t* out, std::string_view text) {
    if (!text.empty()) std::memcpy(out, text.data(), text.size());
    return out + text.size();
}

// A text string ends at its first 0x00: a value holding one would end early and leave
// the rest of it to be read as the headers that follow.
bool FitsTextString(std::string_view text) { return text.find('\0') == std::string_view::npos; }

// Example: a draw of 123 gives "12300". Digits never reach 0x80, so the id is never preceded by a
// quote byte.
std::string RandomTransactionId() {
    std::random_device source;
    std::uniform_int_distribution<int> pick(0, 32767);
    return std::to_string(pick(source) * 100);
}

}  // namespace

// Example: "+4912345" becomes PLMN and encodes as "+4912345/TYPE=PLMN"; "x@y" becomes EMAIL.
MmsAddress::MmsAddress(std::string text)
    : m_text(std::move(text)), m_type(m_text.find('@') != std::string::npos ? kEmail : kPlmn) {}

std::string MmsAddress::Encoded() const {
    switch (m_type) {
        case kPlmn:
            return m_text + "/TYPE=PLMN";
        case kIpv4:
            return m_text + "/TYPE=IPv4";
        case kEmail:
            return m_text + "/TYPE=EMAIL";
        default:
            return m_text;
    }
}

MmsPart::MmsPart(std::string contentType, std::uint8_t charset, std::span<const std::uint8_t> data)
    : m_contentType(std::move(contentType)), m_charset(charset), m_data(data.begin(), data.end()) {}

// An empty name is replaced by the type's default at once, so Name() then returns "A0.txt" or
// "A0.jpg" for those types.
void MmsPart::SetName(std::string_view name) { m_name = name.empty() ? DefaultName(m_contentType) : std::string(name); }

std::string MmsPart::EffectiveName() const { return m_name.empty() ? DefaultName(m_contentType) : m_name; }

// Example for a text part named "A0.txt": 1 + 1 + 7 + 2 = 11 bytes.
std::size_t MmsPart::ContentTypeValueSize() const {
    // type code, Name parameter and the name; text parts add the Charset parameter.
    return 1 + 1 + mms::TextStringSize(EffectiveName()) + (IsText() ? 2 : 0);
}

// The value is 0x81, 0x86, a quote, the name, a quote and 0x00, so it is name size + 5. "A0.jpg"
// gives a value of 11 and, with 0xAE and a one-byte value-length, a header of 13 bytes.
std::size_t MmsPart::DispositionHeaderSize() const {
    const std::size_t value = EffectiveName().size() + 5;
    return 1 + mms::ValueLengthSize(static_cast<std::uint32_t>(value)) + value;
}

std::size_t MmsPart::ContentIdHeaderSize() const {
    if (m_contentId.empty()) return 0;
    // An id starting with '<' is written as 0xC0, a quote, the id and 0x00 (+3). Any other id is
    // written as 0x8E, the id and 0x00 (+2).
    return m_contentId.front() == '<' ? m_contentId.size() + 3 : m_contentId.size() + 2;
}

// Example: the "A0.txt" text part has no content id, so its headers are 1 + 11 + 13 = 25 bytes.
std::size_t MmsPart::HeadersSize() const {
    const std::size_t value = ContentTypeValueSize();
    return mms::ValueLengthSize(static_cast<std::uint32_t>(value)) + value + DispositionHeaderSize() +
           ContentIdHeaderSize();
}

MmsSendRequest::MmsSendRequest() : m_transactionId(RandomTransactionId()) {}

void MmsSendRequest::SetFrom(std::string_view address) {
    // Clearing the from address makes EncodedSize return -1 and Encode refuse.
    if (address.empty()) {
        m_from.reset();
    } else {
        m_from.emplace(std::string(address));
    }
}

void MmsSendRequest::AddTo(std::string_view address) { m_to.emplace_back(std::string(address)); }

void MmsSendRequest::SetSubject(std::string_view subject) { m_subject = subject; }

MmsPart& MmsSendRequest::AddPart(std::string_view contentType, std::uint8_t charset, const void* data,
                                 std::size_t length) {
    // A null data pointer yields an empty part whatever the length. Parts are held through
    // unique_ptr, so the returned reference stays valid when later parts make the vector grow.
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    m_parts.push_back(std::make_unique<MmsPart>(std::string(contentType), charset,
                                                std::span<const std::uint8_t>(bytes, bytes ? length : 0)));
    return *m_parts.back();
}

// Only headers with a nonzero value are kept, in a fixed order. EncodedSize and Encode both call
// this, so they count and write the same headers.
std::vector<MmsSendRequest::OptionalHeader> MmsSendRequest::SetOptionalHeaders() const {
    std::vector<OptionalHeader> headers;
    for (const OptionalHeader& h :
         {OptionalHeader{kHeaderPriority, m_priority}, OptionalHeader{kHeaderSenderVisibility, m_senderVisibility},
          OptionalHeader{kHeaderDeliveryReport, m_deliveryReport}, OptionalHeader{kHeaderReadReply, m_readReply}}) {
        if (h.value != 0) headers.push_back(h);
    }
    return headers;
}

long MmsSendRequest::EncodedSize() const {
    if (m_transactionId.empty() || !m_from || (m_to.empty() && m_cc.empty() && m_bcc.empty())) return -1;
    // Message type (2 bytes), transaction id header, text and terminator (size + 2), and version
    // (2 bytes): size + 6 in all.
    std::size_t size = m_transactionId.size() + 6;
    const std::string from = m_from->Encoded();
    size += 1 + mms::ValueLengthSize(FromValueLength(from)) + FromValueLength(from);
    for (const auto* list : {&m_to, &m_cc, &m_bcc}) {
        for (const MmsAddress& address : *list) size += 1 + mms::TextStringSize(address.Encoded());
    }
    if (!m_subject.empty()) size += 1 + mms::TextStringSize(m_subject);
    if (m_messageClass != 0) size += 2;
    size += 2 * SetOptionalHeaders().size();
    const std::uint8_t code = mms::WellKnownContentType(m_contentType);
    // A well-known type is the header byte plus one code byte; an unknown type is the header byte
    // plus a text string.
    size += code != 0 ? 2 : 1 + mms::TextStringSize(m_contentType);
    size += mms::UintvarLength(static_cast<std::uint32_t>(m_parts.size()));
    for (const auto& part : m_parts) {
        const std::size_t headers = part->HeadersSize();
        // Each part adds its header-length and data-length uintvars, its headers, its data and
        // kPartSlack. Example: a 25-byte header block with 1000 data bytes adds 1 + 2 + 25 + 1000
        // + 2 = 1030.
        size += part->m_data.size() + mms::UintvarLength(static_cast<std::uint32_t>(part->m_data.size())) +
                mms::UintvarLength(static_cast<std::uint32_t>(headers)) + headers + kPartSlack;
    }
    return static_cast<long>(size);
}

std::uint8_t* MmsSendRequest::Encode(std::uint8_t* buffer, std::size_t capacity, std::size_t& length) {
    // Only the From and To texts must be non-empty; Cc and Bcc entries are checked for embedded
    // 0x00 bytes alone.
    if (!buffer || !m_from || m_from->Text().empty() || m_contentType == kMultipartRelated) return nullptr;
    for (const MmsAddress& address : m_to) {
        if (address.Text().empty()) return nullptr;
    }
    if (!FitsTextString(m_transactionId) || !FitsTextString(m_from->Text()) || !FitsTextString(m_subject)) {
        return nullptr;
    }
    for (const auto* list : {&m_to, &m_cc, &m_bcc}) {
        for (const MmsAddress& address : *list) {
            if (!FitsTextString(address.Text())) return nullptr;
        }
    }
    for (const auto& part : m_parts) {
        if (!FitsTextString(part->m_name) || !FitsTextString(part->m_contentId)) return nullptr;
    }
    // Default names are filled in before sizing, so the size computation and the writes below see
    // the same m_name.
    for (auto& part : m_parts) {
        if (part->m_name.empty()) part->SetName({});
    }
    const long size = EncodedSize();
    if (size < 0 || capacity < static_cast<std::size_t>(size)) return nullptr;
    // Zeroing the whole capacity leaves every byte the encoder skips as 0x00, including each
    // part's slack.
    std::memset(buffer, 0, capacity);
    std::uint8_t* out = buffer;

    *out++ = kHeaderMessageType;
    *out++ = m_messageType == 0 ? kSendRequest : m_messageType;
    *out++ = kHeaderTransactionId;
    out = mms::WriteTextString(out, m_transactionId);
    *out++ = kHeaderVersion;
    *out++ = m_version;

    const std::string from = m_from->Encoded();
    *out++ = kHeaderFrom;
    // The value-length counts the Address-present token and the terminated address text, matching
    // the size counted in EncodedSize.
    out = mms::WriteValueLength(out, FromValueLength(from));
    *out++ = kAddressPresent;
    out = mms::WriteTextString(out, from);

    const std::pair<std::uint8_t, const std::vector<MmsAddress>*> lists[] = {
        {kHeaderTo, &m_to}, {kHeaderCc, &m_cc}, {kHeaderBcc, &m_bcc}};
    for (const auto& [header, list] : lists) {
        for (const MmsAddress& address : *list) {
            *out++ = header;
            out = mms::WriteTextString(out, address.Encoded());
        }
    }
    if (!m_subject.empty()) {
        *out++ = kHeaderSubject;
        out = mms::WriteTextString(out, m_subject);
    }
    if (m_messageClass != 0) {
        *out++ = kHeaderMessageClass;
        *out++ = m_messageClass;
    }
    for (const OptionalHeader& h : SetOptionalHeaders()) {
        *out++ = h.code;
        *out++ = h.value;
    }
    *out++ = kHeaderContentType;
    // A known code is written in short-integer form, with the high bit set.
    if (const std::uint8_t code = mms::WellKnownContentType(m_contentType); code != 0) {
        *out++ = static_cast<std::uint8_t>(code | 0x80);
    } else {
        out = mms::WriteTextString(out, m_contentType);
    }

    out = mms::WriteUintvar(out, static_cast<std::uint32_t>(m_parts.size()));
    for (const auto& part : m_parts) {
        // The header length comes before the data length, and both precede the headers themselves.
        out = mms::WriteUintvar(out, static_cast<std::uint32_t>(part->HeadersSize()));
        out = mms::WriteUintvar(out, static_cast<std::uint32_t>(part->m_data.size()));

        out = mms::WriteValueLength(out, static_cast<std::uint32_t>(part->ContentTypeValueSize()));
        *out++ = static_cast<std::uint8_t>(mms::WellKnownContentType(part->m_contentType) | 0x80);
        *out++ = kParamName;
        out = mms::WriteTextString(out, part->m_name);
        if (part->IsText()) {
            *out++ = kParamCharset;
            *out++ = part->m_charset;
        }

        *out++ = kPartContentDisposition;
        out = mms::WriteValueLength(out, static_cast<std::uint32_t>(part->m_name.size() + 5));
        *out++ = kDispositionAttachment;
        *out++ = kParamFilename;
        *out++ = kQuote;
        out = WriteBytes(out, part->m_name);
        *out++ = kQuote;
        *out++ = 0x00;

        if (!part->m_contentId.empty()) {
            // The choice between Content-ID (with a quote) and Content-Location follows the same
            // '<' test as ContentIdHeaderSize.
            if (part->m_contentId.front() == '<') {
                *out++ = kPartContentId;
                *out++ = kQuote;
            } else {
                *out++ = kPartContentLocation;
            }
            out = WriteBytes(out, part->m_contentId);
            *out++ = 0x00;
        }
        if (!part->m_data.empty()) std::memcpy(out, part->m_data.data(), part->m_data.size());
        out += part->m_data.size();
    }
    // The length reported is the capacity, not the bytes written, so the posted data includes the
    // zeroed slack.
    length = capacity;
    return buffer;
}

// The buffer is exactly EncodedSize bytes, so Encode's capacity check always passes here.
std::optional<std::vector<std::uint8_t>> MmsSendRequest::Encode() {
    const long size = EncodedSize();
    if (size < 0) return std::nullopt;
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(size), 0);
    std::size_t length = 0;
    if (!Encode(buffer.data(), buffer.size(), length)) return std::nullopt;
    return buffer;
}
