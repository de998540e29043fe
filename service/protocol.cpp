/*
 * Builds the XML request documents posted to the service and reads its answers. Most requests
 * carry their fields as Base64 of UTF-8, cut to 255 bytes at a character boundary.
 * ListContactsPhones may carry 8-bit code page credentials instead, and SendSMS carries escaped
 * text. ReadServiceAnswer sorts an answer into empty, unreadable, refused or accepted, and
 * AnswerOutcome turns that into a number for callers. The Base64 encoder and decoder here also
 * serve the credential tokens.
 */
#include "service/protocol.h"

#include <array>
#include <cstdint>
#include <limits>
#include <optional>

#include "platform/codepage/codepage.h"
#include "service/login_session.h"
#include "service/xml_reader.h"

namespace {

// The standard Base64 alphabet; a digit's value is its index here.
constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::string_view kDeclaration = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)";
constexpr std::string_view kCrLf = "\r\n";
// Cap on each encoded field, counted in bytes before Base64.
constexpr std::size_t kMaxFieldBytes = 255;
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kBlanks = " \t\r\n";

// The value of each byte as a Base64 digit; kNotBase64 for "=" and every other stranger.
constexpr std::uint8_t kNotBase64 = 0x80;
// Built at compile time. Digit values are 0..63, so bit 0x80 is never set in them, and one test on
// the OR of four values finds any stranger among them.
constexpr auto kBase64Values = [] {
    std::array<std::uint8_t, 256> table{};
    table.fill(kNotBase64);
    for (std::size_t i = 0; i < kAlphabet.size(); ++i) {
        table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::uint8_t>(i);
    }
    return table;
}();

// Cuts UTF-8 to at most `limit` bytes without leaving half a character behind.
std::string CutUtf8(std::string text, std::size_t limit) {
    if (text.size() <= limit) return text;
    std::size_t cut = limit;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0u) == 0x80u) --cut;
    text.resize(cut);
    return text;
}

std::string AnsiOf(std::u16string_view text) {
    return platform::codepage::Utf16ToAnsi(text);
}

std::string EscapedAnsi(std::u16string_view text) {
    return AnsiOf(XmlEscapeText(text));
}

std::string CredentialB64(std::u16string_view text, CredentialBytes form) {
    if (form == CredentialBytes::Ansi) {
        std::string ansi = AnsiOf(text);
        // The code page form is cut by bytes, without regard to characters.
        if (ansi.size() > kMaxFieldBytes) ansi.resize(kMaxFieldBytes);
        return Base64Encode(ansi);
    }
    // The UTF-8 form goes through B64, which cuts at a character boundary.
    return B64(text);
}

std::string Authentication(std::u16string_view login, std::u16string_view password,
                           CredentialBytes form = CredentialBytes::Utf8) {
    std::string out = R"(<authentication login=")";
    out += CredentialB64(login, form);
    out += R"(" password=")";
    out += CredentialB64(password, form);
    out += R"("/>)";
    return out;
}

std::string Element(std::string_view name, std::string_view value) {
    std::string out;
    // The 5 covers the bracket and slash characters of the opening and closing tags.
    out.reserve(name.size() * 2 + value.size() + 5);
    out += '<';
    out += name;
    out += '>';
    out += value;
    out += "</";
    out += name;
    out += '>';
    return out;
}

// nick, im and n with their line breaks (shared by AddContact and UpdateContact).
void AppendNames(std::string& out, const ContactDocumentFields& contact) {
    out += Element("nick", B64(contact.nick));
    out += kCrLf;
    out += Element("im", B64(contact.im));
    out += kCrLf;
    out += "<n>";
    out += kCrLf;
    out += Element("family", B64(contact.family));
    out += kCrLf;
    out += Element("given", B64(contact.given));
    out += kCrLf;
    out += "</n>";
    out += kCrLf;
}

// The home entry with line breaks, then the work entry written on one line.
void AppendFixedPhones(std::string& out, const ContactDocumentFields& contact) {
    out += "<tel>";
    out += kCrLf;
    out += Element("type", "home:fixed");
    out += kCrLf;
    out += Element("number", B64(contact.homeNumber));
    out += kCrLf;
    out += "</tel>";
    out += kCrLf;
    out += "<tel>";
    out += Element("type", "work:fixed");
    out += Element("number", B64(contact.workNumber));
    out += "</tel>";
}

std::string RequestOpen(std::string_view type) {
    std::string out = R"(<request type=")";
    out += type;
    // The encoding attribute marks the fields inside as Base64.
    out += R"(" encoding="Base64">)";
    return out;
}

long LeadingInteger(std::string_view text) {
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    long value = 0;
    // Reads an optional sign, then leading digits up to the first non-digit: "12abc" gives 12,
    // "-7" gives -7, and "" or "x" give 0. No digit is added once the value passes 214748364, so
    // ten digits up to 2147483647 still fit and the value never overflows.
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        if (value > 214748364L) break;  // stays within 32 bits like the service's ids
        value = value * 10 + (text[i] - '0');
    }
    return negative ? -value : value;
}

}  // namespace

std::string ServiceBaseAddress(std::u16string_view serverValue) {
    if (serverValue.size() <= 8) return {};
    const std::size_t slash = serverValue.find(u'/', 8);
    if (slash == std::u16string_view::npos) return {};
    return CutUtf8(platform::codepage::Utf16ToUtf8(serverValue.substr(0, slash + 1)), kMaxFieldBytes);
}

std::string ServiceBaseAddress() {
    return ServiceBaseAddress(LoginSession::Instance().Server());
}

std::string Base64Encode(std::string_view bytes) {
    std::string out;
    // Four output characters for every started group of three bytes.
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) |
                           (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                           static_cast<unsigned char>(bytes[i + 2]);
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
    const std::size_t rest = bytes.size() - i;
    if (rest > 0) {
        // One leftover byte gives two digits and "==", and two give three digits and "=". For
        // example, "A" (65) gives "QQ==".
        unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
        if (rest == 2) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

std::string Base64Decode(std::string_view text) {
    const auto* in = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    std::string out;
    // Room for all full groups plus two bytes from a partial tail; the string is shrunk afterwards
    // to what was written.
    out.resize(size / 4 * 3 + 2);  // the most any prefix of the text can give
    char* o = out.data();
    std::size_t i = 0;
    for (; i + 4 <= size; i += 4) {
        const unsigned a = kBase64Values[in[i]], b = kBase64Values[in[i + 1]], c = kBase64Values[in[i + 2]],
                       d = kBase64Values[in[i + 3]];
        // Any stranger in the group, "=" included, ends the full-group pass; the tail loop below
        // then reads the digits before it.
        if (((a | b | c | d) & kNotBase64) != 0) break;
        const unsigned v = (a << 18) | (b << 12) | (c << 6) | d;
        o[0] = static_cast<char>(v >> 16);
        o[1] = static_cast<char>((v >> 8) & 0xFFu);
        o[2] = static_cast<char>(v & 0xFFu);
        o += 3;
    }
    // Fewer than four digits are left before the end or the first stranger ("=" and
    // every other stranger end the data); each complete byte among them counts.
    unsigned v = 0;
    int digits = 0;
    for (; i < size && digits < 3; ++i) {
        const unsigned value = kBase64Values[in[i]];
        if ((value & kNotBase64) != 0) break;
        v = (v << 6) | value;
        ++digits;
    }
    // Two digits carry one whole byte and three carry two; a lone digit carries none and is
    // dropped. For example, "QQ==" stops at "=" with v = 16*64+16 = 1040, and 1040 >> 4 = 65 gives
    // the one byte "A".
    if (digits == 2) {
        *o++ = static_cast<char>((v >> 4) & 0xFFu);
    } else if (digits == 3) {
        *o++ = static_cast<char>((v >> 10) & 0xFFu);
        *o++ = static_cast<char>((v >> 2) & 0xFFu);
    }
    out.resize(static_cast<std::size_t>(o - out.data()));
    return out;
}

std::u16string XmlEscapeText(std::u16string_view text) {
    std::u16string out;
    // Reserves an eighth extra for the escapes.
    out.reserve(text.size() + text.size() / 8);
    for (const char16_t c : text) {
        switch (c) {
            case u'&': out += u"&amp;"; break;
            case u'<': out += u"&lt;"; break;
            case u'>': out += u"&gt;"; break;
            case u'"': out += u"&quot;"; break;
            case u'\'': out += u"&apos;"; break;
            default: out += c; break;
        }
    }
    return out;
}

ServiceAnswerDocument ReadServiceAnswer(std::string_view answer) {
    ServiceAnswerDocument read;
    std::string_view content = answer;
    if (content.starts_with(kByteOrderMark)) content.remove_prefix(kByteOrderMark.size());
    // Content of only spaces, tabs and line breaks is treated as no document at all rather than an
    // unreadable one.
    if (content.find_first_not_of(kBlanks) == std::string_view::npos) return read;  // Empty
    const XmlElement parsed = XmlParse(content);
    // Anything that does not parse as one complete document is Unreadable, and no root is kept.
    if (!parsed.IsWholeDocument()) {
        read.kind = AnswerKind::Unreadable;
        return read;
    }
    read.root = parsed.DocumentRoot();
    // Refused needs failed="true" exactly as written; any other value, or no attribute, means
    // Accepted.
    const bool refused = read.root.AttributeView("failed") == std::optional<std::string_view>("true");
    read.kind = refused ? AnswerKind::Refused : AnswerKind::Accepted;
    return read;
}

int AnswerOutcome(std::string_view answer, bool wantId, bool emptyMeans) {
    const ServiceAnswerDocument read = ReadServiceAnswer(answer);
    switch (read.kind) {
        case AnswerKind::Empty:
            // emptyMeans picks whether an empty answer counts as -1 or as success (1).
            return emptyMeans ? -1 : 1;
        case AnswerKind::Unreadable:
            return kAnswerUnreadable;
        case AnswerKind::Refused:
            return 0;
        case AnswerKind::Accepted:
            break;
    }
    if (!wantId) return 1;
    const auto id = read.root.Child("contact").Child("id").TextView(0);
    // Absent id text is read as empty, which gives 0 and so fails the check below.
    const long value = LeadingInteger(id.value_or(std::string_view()));
    // Ids are positive 32-bit numbers; nothing else may pass for one.
    return value > 0 && value <= std::numeric_limits<int>::max() ? static_cast<int>(value) : 0;
}

std::string B64(std::u16string_view text) {
    // Every Base64 field is UTF-8 cut to kMaxFieldBytes at a character boundary before encoding.
    return Base64Encode(CutUtf8(platform::codepage::Utf16ToUtf8(text), kMaxFieldBytes));
}

std::string BuildListContactsPhones(std::u16string_view login, std::u16string_view password,
                                    CredentialBytes form) {
    std::string out(kDeclaration);
    // The declaration and the request are separated by a space on one line here, and by CRLF in
    // the contact requests.
    out += ' ';
    out += RequestOpen("ListContactsPhones");
    out += Authentication(login, password, form);
    out += "</request>";
    return out;
}

std::string BuildAddContact(std::u16string_view login, std::u16string_view password,
                            const ContactDocumentFields& contact) {
    std::string out(kDeclaration);
    out += kCrLf;
    out += RequestOpen("AddContact");
    out += kCrLf;
    out += Authentication(login, password);
    out += kCrLf;
    out += "<contact>";
    out += kCrLf;
    AppendNames(out, contact);
    AppendFixedPhones(out, contact);
    out += "</contact>";
    out += kCrLf;
    out += "</request> ";
    return out;
}

std::string BuildUpdateContact(std::u16string_view login, std::u16string_view password,
                               const ContactDocumentFields& contact) {
    std::string out(kDeclaration);
    out += kCrLf;
    out += RequestOpen("UpdateContact");
    out += kCrLf;
    out += Authentication(login, password);
    out += "<contact>";
    out += kCrLf;
    out += Element("id", std::to_string(contact.id));
    out += kCrLf;
    AppendNames(out, contact);
    AppendFixedPhones(out, contact);
    for (const auto& [type, number] : contact.otherPhones) {
        // AppendFixedPhones already writes these two types, so entries of either are skipped here
        // rather than listed twice.
        if (type == "home:fixed" || type == "work:fixed") continue;
        out += "<tel>";
        out += kCrLf;
        // The type word came from the service; escaped so it can only ever be text.
        out += Element("type", platform::codepage::Utf16ToUtf8(
                                   XmlEscapeText(platform::codepage::Utf8ToUtf16(type))));
        out += kCrLf;
        out += Element("number", B64(number));
        out += kCrLf;
        out += "</tel>";
        out += kCrLf;
    }
    out += "</contact>";
    out += kCrLf;
    out += "</request>";
    return out;
}

std::string BuildDeleteContact(std::u16string_view login, std::u16string_view password, long id) {
    std::string out(kDeclaration);
    out += kCrLf;
    out += RequestOpen("DeleteContact");
    out += kCrLf;
    out += Authentication(login, password);
    out += kCrLf;
    out += "<contact>";
    out += kCrLf;
    out += Element("id", std::to_string(id));
    out += kCrLf;
    out += "</contact>";
    out += kCrLf;
    out += "</request>";
    return out;
}

std::string BuildSendSms(std::u16string_view login, std::u16string_view password,
                         std::u16string_view recipients, std::u16string_view messageText) {
    std::string out(kDeclaration);
    out += ' ';
    out += R"(<request type="SendSMS" encoding="UTF-8">)";
    // Credentials and recipients are XML-escaped and converted to the 8-bit code page rather than
    // Base64, while the message text is escaped and kept as UTF-8.
    out += R"(<authentication login=")";
    out += EscapedAnsi(login);
    out += R"(" password=")";
    out += EscapedAnsi(password);
    out += R"(" />)";
    out += Element("to", EscapedAnsi(recipients));
    out += Element("text", platform::codepage::Utf16ToUtf8(XmlEscapeText(messageText)));
    out += "</request>";
    return out;
}

std::string BuildVersionInfo() {
    // Carries no XML declaration and no authentication.
    std::string out = R"(<request type="VersionInfo">)";
    out += Element("version", kToolbarVersion);
    out += "<device>3</device>";
    out += "</request>";
    return out;
}
