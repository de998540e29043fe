/*
 * Turns the service's requests into answers, with the Store as the only state: HandleDocument
 * handles the XML documents, HandleMms the MMS posts, and HandleVideoRelay the relay's query
 * string. Each handler first settles the active fault (an account's own fault over the global one,
 * or the relay's before the global one), and FaultAnswer may replace the answer with it. Trickle
 * instead keeps the real answer and only marks how it is sent. Answers are built here as text, XML
 * with escaped or Base64 fields or plain text for the relay, after ToUtf8 and LoginKey have
 * normalised what the client sent.
 */
#include "devservice/service_logic.h"

#include <optional>

#include "devservice/mms_decoder.h"
#include "platform/codepage/codepage.h"
#include "service/protocol.h"
#include "service/xml_reader.h"
#include "platform/text/ascii_case.h"

namespace devservice {

namespace {

using platform::text::EqualsIgnoringAsciiCase;

// Answers are UTF-8 XML whatever the request held: bytes that are not UTF-8 are read as
// the 8-bit code page, and characters XML cannot carry at all (the controls that a
// request's character reference such as "&#1;" decodes to, U+FFFE, U+FFFF) become
// U+FFFD, so a refusal that repeats the request stays readable.
std::string EscapeXml(std::string_view raw) {
    // The UTF-8 bytes of U+FFFD.
    static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
    // The input is made UTF-8 first, so the byte scan below sees every character in UTF-8 form.
    const std::string text = ToUtf8(raw);
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&apos;"; break;
            // A raw carriage return would be turned into a line feed by an XML reader, so it is
            // written as a character reference.
            case '\r': out += "&#13;"; break;
            case '\t':
            case '\n': out += c; break;
            default:
                // Other C0 controls are not allowed in XML 1.0 at all.
                if (static_cast<unsigned char>(c) < 0x20) {
                    out += kReplacement;
                } else if (text.compare(i, 2, "\xEF\xBF") == 0 && i + 2 < text.size() &&
                           (text[i + 2] == '\xBE' || text[i + 2] == '\xBF')) {
                    // EF BF BE and EF BF BF are U+FFFE and U+FFFF; their three bytes become one
                    // replacement, hence i += 2.
                    out += kReplacement;
                    i += 2;
                } else {
                    out += c;
                }
                break;
        }
    }
    return out;
}

// The lead byte gives the count of continuation bytes: E2 82 AC decodes to 0x20AC and passes. An
// overlong form such as C0 80 (zero in two bytes) fails, as do a surrogate, a value above
// 0x10FFFF, a stray continuation byte and a sequence cut off at the end.
bool IsValidUtf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        std::size_t extra;
        std::uint32_t cp;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        // The last continuation byte sits at i + extra, which must be below the size.
        if (i + extra >= s.size()) return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            const auto cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        if ((extra == 1 && cp < 0x80) || (extra == 2 && cp < 0x800) || (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ||
            (cp >= 0xD800 && cp <= 0xDFFF)) {
            return false;
        }
        i += extra + 1;
    }
    return true;
}

Answer Xml(int status, std::string body) {
    Answer answer;
    answer.status = status;
    answer.body = std::move(body);
    return answer;
}

Answer Failed(int status = 200, std::string_view text = {}) {
    if (text.empty()) return Xml(status, R"(<response failed="true"/>)");
    return Xml(status, R"(<response failed="true">)" + EscapeXml(text) + "</response>");
}

// inner is inserted as is, so callers pass markup whose text is already escaped or Base64.
Answer Succeeded(std::string_view inner = {}) {
    if (inner.empty()) return Xml(200, R"(<response failed="false"/>)");
    return Xml(200, R"(<response failed="false">)" + std::string(inner) + "</response>");
}

std::string Element(std::string_view name, std::string_view value) {
    return "<" + std::string(name) + ">" + std::string(value) + "</" + std::string(name) + ">";
}

std::string TextOf(const XmlElement& element) {
    // Empty when the reader gives no text for the element.
    return std::string(element.TextView(0).value_or(std::string_view()));
}

long LongOf(const XmlElement& element) {
    // Reads leading decimal digits up to the first other character: "42x" gives 42, while "" or
    // "x" gives -1. Once the value passes 100,000,000, any further digit gives -1, so the result
    // stays at most 1,000,000,009 and cannot overflow.
    const std::string text = TextOf(element);
    long value = 0;
    bool any = false;
    for (const char c : text) {
        if (c < '0' || c > '9') break;
        if (value > 100'000'000L) return -1;
        value = value * 10 + (c - '0');
        any = true;
    }
    return any ? value : -1;
}

// Decoding of the fields as the request's "encoding" attribute says.
struct FieldCodec {
    // Set from the request's encoding attribute; when it is false, fields pass through unchanged.
    bool base64 = false;
    std::string operator()(std::string_view text) const {
        return base64 ? Base64Decode(text) : std::string(text);
    }
};

// Nick, IM, names and phone numbers go through the codec; phone types do not. Each phone starts
// with id -1.
ContactRecord ReadContact(const XmlElement& contact, const FieldCodec& decode) {
    ContactRecord record;
    record.id = LongOf(contact.Child("id"));
    record.nick = decode(TextOf(contact.Child("nick")));
    record.im = decode(TextOf(contact.Child("im")));
    const XmlElement n = contact.Child("n");
    record.given = decode(TextOf(n.Child("given")));
    record.family = decode(TextOf(n.Child("family")));
    int position = 0;
    while (true) {
        // Each call with position gives the next tel child, until an empty element ends the loop.
        const XmlElement tel = contact.Child("tel", &position);
        if (!tel) break;
        record.phones.push_back({-1, TextOf(tel.Child("type")), decode(TextOf(tel.Child("number")))});
    }
    return record;
}

// Free text goes out Base64-encoded, phone types are escaped, and ids, sync and presence are
// written as decimals.
std::string ContactsAnswer(const std::vector<ContactRecord>& contacts) {
    std::string out = R"(<response failed="false"><contacts>)";
    for (const ContactRecord& c : contacts) {
        out += "<contact>";
        out += Element("id", std::to_string(c.id));
        out += Element("sync", std::to_string(c.sync));
        out += Element("nick", Base64Encode(c.nick));
        out += Element("im", Base64Encode(c.im));
        out += R"(<presence status=")" + std::to_string(c.presence) + R"("/>)";
        out += "<n>" + Element("given", Base64Encode(c.given)) + Element("family", Base64Encode(c.family)) + "</n>";
        for (const PhoneRecord& p : c.phones) {
            out += "<tel>";
            out += Element("id", std::to_string(p.id));
            out += Element("type", EscapeXml(p.type));
            out += Element("number", Base64Encode(p.number));
            out += "</tel>";
        }
        out += "</contact>";
    }
    out += "</contacts></response>";
    return out;
}

bool IsRecipientList(std::string_view text) {
    // Only digits, '+' and ';' are allowed, with at least one digit: "+351911;912" passes, while
    // "+;" and "" fail.
    if (text.empty()) return false;
    bool digit = false;
    for (const char c : text) {
        if (c >= '0' && c <= '9') digit = true;
        else if (c != '+' && c != ';') return false;
    }
    return digit;
}

// The answer an active fault gives instead of the real one, if any. `refusal` is the
// failed answer of this kind of request.
std::optional<Answer> FaultAnswer(Fault fault, const Answer& refusal) {
    switch (fault) {
        // None and Trickle give nothing, so the caller builds the real answer; Trickle is then
        // marked on it.
        case Fault::None:
        case Fault::Trickle: return std::nullopt;
        case Fault::Refuse: return refusal;
        case Fault::Status500: return Failed(500, "internal error");
        case Fault::EmptyOk: return Xml(200, "");
        case Fault::Stall:
        // The answer holds only the transport fault, with status and body left at their defaults.
        case Fault::CloseConnection: {
            Answer answer;
            answer.transportFault = fault;
            return answer;
        }
    }
    return std::nullopt;
}

Answer PlainText(int status, std::string body) {
    Answer answer;
    answer.status = status;
    answer.body = std::move(body);
    answer.contentType = "text/plain";
    return answer;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Percent-decoding of one query value; nullopt for a "%" not followed by two hex digits.
// "+" is kept: a recipient's international prefix must not become a blank.
std::optional<std::string> PercentDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // A '%' needs two more characters: "%4" at the end or "%G1" fail, "%2B" gives '+', and
        // "%E9" gives the byte 14 * 16 + 9 = 233.
        if (i + 2 >= text.size()) return std::nullopt;
        const int high = HexValue(text[i + 1]);
        const int low = HexValue(text[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return out;
}

bool StartsWith(std::string_view text, std::string_view prefix) {
    // An empty prefix never matches, so an empty country code removes nothing.
    return !prefix.empty() && text.substr(0, prefix.size()) == prefix;
}

}  // namespace

std::string ToUtf8(std::string_view bytes) {
    // Valid UTF-8 passes unchanged; any other bytes are taken as the 8-bit code page and converted
    // through UTF-16.
    if (IsValidUtf8(bytes)) return std::string(bytes);
    return platform::codepage::Utf16ToUtf8(platform::codepage::AnsiToUtf16(bytes));
}

std::string LoginKey(std::string_view login, std::string_view countryCode) {
    const std::size_t at = login.rfind('@');
    std::string_view user = at == std::string_view::npos ? login : login.substr(0, at);
    std::string domain = at == std::string_view::npos ? std::string() : std::string(login.substr(at + 1));
    for (char& c : domain) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    }
    // digits drops a leading '+', so "+351" gives "351"; a code without '+' is used as is.
    const std::string digits = std::string(countryCode.substr(countryCode.rfind('+') == 0 ? 1 : 0));
    const std::string international = "00" + digits;
    if (StartsWith(user, countryCode)) user.remove_prefix(countryCode.size());
    // 00code is tried before the bare digits, and at most one of the two is removed.
    if (StartsWith(user, international)) user.remove_prefix(international.size());
    else if (StartsWith(user, digits)) user.remove_prefix(digits.size());
    return std::string(user) + "@" + domain;
}

Answer ServiceLogic::HandleDocument(std::string_view body) {
    const Fault globalFault = m_store.GlobalFault();
    XmlElement root = XmlParse(body);
    // With the declaration in front the reader hands out the top node; the request is
    // its element child.
    if (!root.IsEmpty() && root.NameView().empty()) root = root.Child("request");
    // Anything other than a request element, with its name compared ignoring ASCII case, gets a
    // 400.
    if (!root || !EqualsIgnoringAsciiCase(root.NameView(), "request")) return Failed(400, "malformed request");
    const std::string type = root.Attribute("type").value_or("");

    if (type == "VersionInfo") {
        // VersionInfo needs no login, so only the global fault applies, and its refusal is the
        // bare failed element.
        if (auto faulted = FaultAnswer(globalFault, Failed())) return *faulted;
        const VersionInfoRecord info = m_store.VersionInfo();
        Answer answer = Succeeded("<version>" + Element("curversion", EscapeXml(info.current)) +
                                  Element("minversion", EscapeXml(info.minimum)) +
                                  Element("url", Base64Encode(info.url)) +
                                  Element("timestamp", EscapeXml(info.timestamp)) + "</version>");
        if (globalFault == Fault::Trickle) answer.transportFault = Fault::Trickle;
        return answer;
    }

    static constexpr std::string_view kKnown[] = {"ListContactsPhones", "AddContact", "UpdateContact",
                                                  "DeleteContact", "SendSMS"};
    bool known = false;
    for (std::string_view k : kKnown) known = known || type == k;
    // Unknown types get a 400 before the login is looked at.
    if (!known) return Failed(400, "unknown request type");

    // encoding="Base64", in any ASCII case, makes the login, password and contact fields Base64.
    // The recipients and the SMS text are never decoded here.
    const FieldCodec decode{EqualsIgnoringAsciiCase(root.Attribute("encoding").value_or(""), "Base64")};
    const XmlElement auth = root.Child("authentication");
    const std::string login = ToUtf8(decode(auth.AttributeView("login").value_or("")));
    const std::string password = ToUtf8(decode(auth.AttributeView("password").value_or("")));
    // The decoded login and password are made UTF-8 before lookup, and the login is reduced to its
    // key.
    const auto account = m_store.Authenticate(LoginKey(login, m_countryCode), password);

    const std::string recipients = TextOf(root.Child("to"));
    // A SendSMS refusal names the recipients text, which Failed escapes; other types refuse with
    // the bare element.
    const Answer refusal = type == "SendSMS" ? Failed(200, "Message not sent to " + recipients + ".") : Failed();
    Fault fault = globalFault;
    // An account's own fault overrides the global one; an unknown login still gets the global
    // fault.
    if (account && account->fault != Fault::None) fault = account->fault;
    if (auto faulted = FaultAnswer(fault, refusal)) return *faulted;
    // The fault check comes first, so a faulting service answers the same whether or not the login
    // is known.
    if (!account) return refusal;

    Answer answer;
    // From here on the store's own login is the key.
    const std::string& key = account->login;
    if (type == "ListContactsPhones") {
        answer = Xml(200, ContactsAnswer(m_store.Contacts(key)));
    } else if (type == "AddContact") {
        const XmlElement contact = root.Child("contact");
        if (!contact) return Failed(400, "no contact");
        const long id = m_store.AddContact(key, ReadContact(contact, decode));
        // A positive id means the contact was stored, and that id goes back to the client.
        answer = id > 0 ? Succeeded("<contact>" + Element("id", std::to_string(id)) + "</contact>") : Failed();
    } else if (type == "UpdateContact") {
        const XmlElement contact = root.Child("contact");
        const ContactRecord record = ReadContact(contact, decode);
        // Update and delete both need a positive id and the store's success.
        answer = (record.id > 0 && m_store.UpdateContact(key, record)) ? Succeeded() : Failed();
    } else if (type == "DeleteContact") {
        const long id = LongOf(root.Child("contact").Child("id"));
        answer = (id > 0 && m_store.DeleteContact(key, id)) ? Succeeded() : Failed();
    } else {  // SendSMS
        // Recipients that are not a digit list get the SendSMS refusal and nothing is stored.
        if (!IsRecipientList(recipients)) return refusal;
        SmsRecord sms;
        sms.account = key;
        sms.recipients = recipients;
        sms.text = TextOf(root.Child("text"));
        answer = m_store.StoreSms(sms) > 0 ? Succeeded() : refusal;
    }
    // Trickle keeps the answer already built and only marks how it is sent.
    if (fault == Fault::Trickle) answer.transportFault = Fault::Trickle;
    return answer;
}

Answer ServiceLogic::HandleMms(std::string_view login, std::string_view password, std::string_view body) {
    auto refused = [](int status, std::string reason) {
        // A refusal here is a bare failed response, with its reason in the X-Failed header.
        Answer answer = Xml(status, R"(<response failed="true"/>)");
        answer.headers.emplace_back("X-Failed", std::move(reason));
        return answer;
    };
    const Fault globalFault = m_store.GlobalFault();
    const auto account = m_store.Authenticate(LoginKey(ToUtf8(login), m_countryCode), ToUtf8(password));
    Fault fault = globalFault;
    if (account && account->fault != Fault::None) fault = account->fault;
    // The account's mmsReason, or "1" when it has none, is the X-Failed value for a Refuse fault
    // and for the Refuse200 and Refuse500 modes.
    const std::string reason = (account && !account->mmsReason.empty()) ? account->mmsReason : "1";
    if (auto faulted = FaultAnswer(fault, refused(200, reason))) return *faulted;
    // An unknown account gets "2", and a body that does not decode gets status 400 with "3"; the
    // decoder's error text is not sent.
    if (!account) return refused(200, "2");

    std::string error;
    const auto decoded = DecodeMmsSendRequest(body, &error);
    if (!decoded) return refused(400, "3");

    Answer answer;
    // mmsAnswer is applied only after the body has decoded, so a broken MMS is a 400 even for a
    // refusing account.
    if (account->mmsAnswer == MmsAnswer::Refuse200) {
        answer = refused(200, reason);
    } else if (account->mmsAnswer == MmsAnswer::Refuse500) {
        answer = refused(500, reason);
    } else {
        MmsRecord mms;
        mms.account = account->login;
        mms.from = decoded->from;
        mms.to = decoded->to;
        mms.subject = decoded->subject;
        mms.transactionId = decoded->transactionId;
        // Only To is kept; the message's Cc and Bcc go nowhere.
        mms.parts = decoded->parts;
        // A store failure returns at once, so that answer is never trickled.
        if (m_store.StoreMms(mms) <= 0) return Failed(500, "storage failed");
        answer = Succeeded();
    }
    if (fault == Fault::Trickle) answer.transportFault = Fault::Trickle;
    return answer;
}

Answer ServiceLogic::HandleVideoRelay(std::string_view target) {
    // The relay's own fault wins; the global fault applies only when the relay has none.
    Fault fault = m_store.RelayFault();
    if (fault == Fault::None) fault = m_store.GlobalFault();
    const Answer refusal = PlainText(403, "refused\n");
    if (auto faulted = FaultAnswer(fault, refusal)) {
        // Fault answers that carry a body are sent as text/plain, like the relay's other answers.
        if (faulted->transportFault == Fault::None) faulted->contentType = "text/plain";
        return *faulted;
    }

    const std::size_t q = target.find('?');
    // Without a '?' the query is empty, and the missing video_url then gives a 400.
    std::string_view query = q == std::string_view::npos ? std::string_view() : target.substr(q + 1);
    VideoRequestRecord record;
    record.target = std::string(target);
    struct Field {
        std::string_view name;
        std::string* value;
        bool seen = false;
    };
    // Each accepted name points at its record field, and seen rejects a name given twice.
    Field fields[] = {{"video_url", &record.videoUrl},
                      {"download_site", &record.downloadSite},
                      {"sms_recipient", &record.smsRecipient},
                      {"sms_text", &record.smsText}};
    while (!query.empty()) {
        const std::size_t amp = query.find('&');
        // Pairs are split on '&', then on the first '='. A pair without '=' has an empty value,
        // and the empty pair in "a=1&&b=2" counts as an unknown parameter.
        const std::string_view pair = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        const std::size_t eq = pair.find('=');
        const std::string_view name = pair.substr(0, eq);
        Field* field = nullptr;
        for (Field& f : fields) {
            if (f.name == name) field = &f;
        }
        // Names are compared exactly, case included; any other name ends the request with a 400.
        if (field == nullptr) return PlainText(400, "unknown parameter " + ToUtf8(name) + "\n");
        if (field->seen) return PlainText(400, "parameter given twice: " + std::string(name) + "\n");
        // "sms_recipient=%2B351912345678" gives "+351912345678"; a raw '+' also stays '+'.
        const auto value = PercentDecode(eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1));
        if (!value) return PlainText(400, "malformed value of " + std::string(name) + "\n");
        field->seen = true;
        *field->value = *value;
    }
    if (record.videoUrl.empty()) return PlainText(400, "no video_url\n");
    // The recipient must be a digit list, as for SendSMS.
    if (!IsRecipientList(record.smsRecipient)) return PlainText(400, "no usable sms_recipient\n");
    const std::string& site = record.downloadSite;
    // download_site may be absent or one of "0", "1" and "2".
    if (!(site.empty() || site == "0" || site == "1" || site == "2")) return PlainText(400, "unknown download_site\n");
    if (m_store.StoreVideoRequest(record) <= 0) return PlainText(500, "storage failed\n");
    Answer answer = PlainText(200, "queued\n");
    if (fault == Fault::Trickle) answer.transportFault = Fault::Trickle;
    return answer;
}

}  // namespace devservice
