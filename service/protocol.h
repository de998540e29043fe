#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "service/xml_reader.h"

// The messaging service's documents and the helpers every sender shares. Documents are
// byte strings exactly as they go on the wire.

// The service base from a Server value: cut after the first "/" found at index 8 or
// later, as UTF-8 (at most 255 bytes). Empty when there is no such "/".
std::string ServiceBaseAddress(std::u16string_view serverValue);
// The same for the login session's Server value.
std::string ServiceBaseAddress();

// RFC 4648 Base64 with "=" padding and no line breaks.
std::string Base64Encode(std::string_view bytes);
// Stops at the first "=" or the first character outside the alphabet; whatever was
// decoded up to there is the result.
std::string Base64Decode(std::string_view text);

// "&" "<" ">" double quote and apostrophe as entities, in that order.
std::u16string XmlEscapeText(std::u16string_view text);

// How an answer of the service reads. Every reader of an answer goes through
// ReadServiceAnswer, so that all of them find the same root and agree on which texts
// cannot be believed.
enum class AnswerKind {
    Empty,       // no bytes, or only blanks: what that means is each request's own rule
    Unreadable,  // bytes that are not one whole well-formed document
    Refused,     // the root element's "failed" is "true" (exactly)
    Accepted,    // any other root element, one without "failed" included
};

struct ServiceAnswerDocument {
    AnswerKind kind = AnswerKind::Empty;
    XmlElement root;  // the root element when Refused or Accepted
};

// The root is the first element of the text, whatever comes before it (a declaration,
// processing instructions, comments, blanks, a byte-order mark).
ServiceAnswerDocument ReadServiceAnswer(std::string_view answer);

// The common success test of an answer: 1 success, 0 failed="true", -1 empty answer
// when emptyMeans is set (1 otherwise); with wantId the contact/id of the answer instead
// of 1 (0 unless it is a positive number). A non-empty answer that cannot be read gives
// kAnswerUnreadable: it says nothing about whether the request was carried out.
inline constexpr int kAnswerUnreadable = -2;
int AnswerOutcome(std::string_view answer, bool wantId, bool emptyMeans);

// The request path under the base, and the user agent every request carries.
inline constexpr std::string_view kServicePath = "mcg/mcg";
inline constexpr std::string_view kServiceAgent = "Mozilla/4.0 (compatible; ) / Toolbar";
inline constexpr std::string_view kToolbarVersion = "2.0.46";
// AddContact goes as a raw body with this Content-Type line (blank before CR LF).
inline constexpr std::string_view kAddContactContentType = "Content-Type: text/xml \r\n";

// How login and password become Base64: UTF-8 everywhere except the recipient box's own
// address-book fetch, which uses the 8-bit code page.
enum class CredentialBytes { Utf8, Ansi };

// B64(x): UTF-16 to UTF-8 (at most 255 bytes, never splitting a character), then Base64.
std::string B64(std::u16string_view text);

// The fields of a contact document. The login is the identity already normalised for
// the request kind (InternationalLoginForm for these four documents).
struct ContactDocumentFields {
    long id = -1;
    std::u16string nick;
    std::u16string im;
    std::u16string family;
    std::u16string given;
    std::u16string homeNumber;
    std::u16string workNumber;
    // Phone entries of other types (neither "home:fixed" nor "work:fixed"), in the
    // contact's order: type word and number. Only UpdateContact carries them.
    std::vector<std::pair<std::string, std::u16string>> otherPhones;
};

std::string BuildListContactsPhones(std::u16string_view login, std::u16string_view password,
                                    CredentialBytes form = CredentialBytes::Utf8);
std::string BuildAddContact(std::u16string_view login, std::u16string_view password,
                            const ContactDocumentFields& contact);
std::string BuildUpdateContact(std::u16string_view login, std::u16string_view password,
                               const ContactDocumentFields& contact);
std::string BuildDeleteContact(std::u16string_view login, std::u16string_view password, long id);

// SendSMS: login (CountryPrefixedLoginForm), password and recipient list go in the
// 8-bit code page; each is escaped as XML so that a quote or "<" cannot break the
// document (a no-op for the values the service accepts). messageText is the message
// as typed, NOT yet escaped: the builder applies XmlEscapeText and UTF-8 itself.
std::string BuildSendSms(std::u16string_view login, std::u16string_view password,
                         std::u16string_view recipients, std::u16string_view messageText);

std::string BuildVersionInfo();
