#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// One m-send-req in the binary MMS encapsulation, built field by field and encoded in
// one go. Texts are 8-bit (UTF-8 or the code page, as the caller made them).

class MmsAddress {
public:
    static constexpr std::uint8_t kPlmn = 1;
    static constexpr std::uint8_t kIpv4 = 2;
    static constexpr std::uint8_t kEmail = 4;

    MmsAddress() = default;
    // EMAIL when the text has an "@", PLMN otherwise.
    explicit MmsAddress(std::string text);
    MmsAddress(std::string text, std::uint8_t type) : m_text(std::move(text)), m_type(type) {}

    const std::string& Text() const { return m_text; }
    std::uint8_t Type() const { return m_type; }
    // The text followed by "/TYPE=PLMN", "/TYPE=IPv4" or "/TYPE=EMAIL"; the bare text
    // for any other type.
    std::string Encoded() const;

private:
    std::string m_text;
    std::uint8_t m_type = kPlmn;
};

class MmsPart {
public:
    static constexpr std::uint8_t kCharsetUtf8 = 0xEA;  // 106 with the high bit

    MmsPart(std::string contentType, std::uint8_t charset, std::span<const std::uint8_t> data);

    // Sets the name; the empty text gives the default name of the part's type ("A0.txt"
    // for text/plain, "A0.jpg" for image/jpeg, none for the others).
    void SetName(std::string_view name);
    void SetContentId(std::string contentId) { m_contentId = std::move(contentId); }

    const std::string& Name() const { return m_name; }
    const std::string& ContentType() const { return m_contentType; }
    std::uint8_t Charset() const { return m_charset; }
    const std::string& ContentId() const { return m_contentId; }
    const std::vector<std::uint8_t>& Data() const { return m_data; }

private:
    friend class MmsSendRequest;
    // The name the part is encoded with: its own, or its type's default.
    std::string EffectiveName() const;
    // Byte counts of the part's pieces, for the size computation and the encoder.
    std::size_t ContentTypeValueSize() const;   // without its value-length
    std::size_t DispositionHeaderSize() const;  // 0xAE, value-length and value
    std::size_t ContentIdHeaderSize() const;
    std::size_t HeadersSize() const;
    bool IsText() const { return m_contentType == "text/plain"; }

    std::string m_name;
    std::string m_contentType;
    std::uint8_t m_charset = 0;
    std::string m_contentId;
    std::vector<std::uint8_t> m_data;
};

class MmsSendRequest {
public:
    static constexpr std::uint8_t kSendRequest = 0x80;
    static constexpr std::uint8_t kVersion10 = 0x90;
    static constexpr std::uint8_t kClassPersonal = 0x80;
    static constexpr const char* kMultipartMixed = "application/vnd.wap.multipart.mixed";
    static constexpr const char* kMultipartRelated = "application/vnd.wap.multipart.related";

    // A fresh request: m-send-req, version 1.0, class Personal, multipart/mixed, and a
    // transaction id drawn from the system's random source (a multiple of 100 from 0 to
    // 3276700).
    MmsSendRequest();

    void SetFrom(std::string_view address);
    void AddTo(std::string_view address);
    void SetSubject(std::string_view subject);
    // The data is copied. The returned part stays owned by the request.
    MmsPart& AddPart(std::string_view contentType, std::uint8_t charset, const void* data, std::size_t length);

    // Bytes to allocate, or -1 when the request cannot be encoded (no transaction id, no
    // from, no recipient at all). Two bytes per part more than the encoding fills: the
    // posted data ends with those zero bytes.
    long EncodedSize() const;

    // Encodes into a buffer of at least EncodedSize() bytes, which is cleared first.
    // Returns the buffer and sets length to the capacity given, or returns nothing when
    // a from or to address is empty, the content type is multipart/related, a header
    // text (address, subject, part name or id) holds a 0x00 byte, or the buffer is too
    // small.
    std::uint8_t* Encode(std::uint8_t* buffer, std::size_t capacity, std::size_t& length);
    // EncodedSize, a cleared buffer of that size and Encode in one.
    std::optional<std::vector<std::uint8_t>> Encode();

    void SetTransactionId(std::string id) { m_transactionId = std::move(id); }
    void SetMessageType(std::uint8_t type) { m_messageType = type; }
    void SetMessageClass(std::uint8_t value) { m_messageClass = value; }
    void SetPriority(std::uint8_t value) { m_priority = value; }
    void SetSenderVisibility(std::uint8_t value) { m_senderVisibility = value; }
    void SetDeliveryReport(std::uint8_t value) { m_deliveryReport = value; }
    void SetReadReply(std::uint8_t value) { m_readReply = value; }
    void SetContentType(std::string contentType) { m_contentType = std::move(contentType); }
    void AddCc(std::string_view address) { m_cc.emplace_back(std::string(address)); }
    void AddBcc(std::string_view address) { m_bcc.emplace_back(std::string(address)); }

    const std::string& TransactionId() const { return m_transactionId; }
    const std::optional<MmsAddress>& From() const { return m_from; }
    const std::vector<MmsAddress>& To() const { return m_to; }
    const std::string& Subject() const { return m_subject; }
    std::size_t PartCount() const { return m_parts.size(); }
    const MmsPart& Part(std::size_t index) const { return *m_parts.at(index); }

private:
    struct OptionalHeader {
        std::uint8_t code;
        std::uint8_t value;
    };
    std::vector<OptionalHeader> SetOptionalHeaders() const;

    std::uint8_t m_messageType = kSendRequest;
    std::string m_transactionId;
    std::uint8_t m_version = kVersion10;
    std::optional<MmsAddress> m_from;
    std::vector<MmsAddress> m_to;
    std::vector<MmsAddress> m_cc;
    std::vector<MmsAddress> m_bcc;
    std::string m_subject;
    std::uint8_t m_messageClass = kClassPersonal;
    std::uint8_t m_priority = 0;
    std::uint8_t m_senderVisibility = 0;
    std::uint8_t m_deliveryReport = 0;
    std::uint8_t m_readReply = 0;
    std::string m_contentType = kMultipartMixed;
    std::vector<std::unique_ptr<MmsPart>> m_parts;
};
