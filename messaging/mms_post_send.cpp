/*
 * Sends the composer's MMS and reports the outcome. MmsPostSend runs the recipient steps, builds
 * an MmsSendRequest from the recipients, subject, accent-folded text and picture, and encodes it
 * before any connection is made. It posts the body with login headers and reads the status and any
 * X-Failed header. It then shows a message box, writes the sent log and applies the closing rule.
 * MmsRecipientAddress, MmsFailureReason and MmsRefusalText are the pure steps. MmsPostSendAsync
 * runs the whole send on a TaskRunner worker.
 */
#include "messaging/mms_post_send.h"

#include "config/settings_key.h"
#include "config/text_table.h"
#include "config/token.h"
#include "contacts/number_rules.h"
#include "history/sent_log.h"
#include "messaging/mms_send_request.h"
#include "messaging/picture_attachment.h"
#include "platform/codepage/codepage.h"
#include "platform/text/accent_fold.h"
#include "platform/trace/trace.h"
#include "service/login_session.h"
#include "service/protocol.h"
#include "service/w3client.h"

namespace {

using platform::ui::Icon;
using platform::ui::MessageBox;

constexpr std::size_t kMaxSubjectBytes = 255;
constexpr std::size_t kMaxHeaderBytes = 1024;

MessageBox ConnectionErrorBox(TextTable& texts) {
    return {texts.Get(u"CorvaneToolbar.sendSMS.connectionError.caption"), texts.Get(u"application.name"), Icon::Error};
}

// A null report is allowed; the outcome is then simply not recorded.
void Report(SendReport* report, SendOutcome outcome, std::string reason = {}) {
    if (report != nullptr) {
        *report = SendReport{outcome, std::move(reason)};
    }
}

// UTF-8 of at most maxBytes, never cutting a character in two.
std::string Utf8Limited(std::u16string_view text, std::size_t maxBytes) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        // A high surrogate followed by another unit is taken as a pair, so an emoji is kept whole
        // or dropped whole; a lone one at the end goes alone.
        const std::size_t units = (text[i] >= 0xD800 && text[i] <= 0xDBFF && i + 1 < text.size()) ? 2 : 1;
        const std::string piece = platform::codepage::Utf16ToUtf8(text.substr(i, units));
        // The first piece that does not fit ends the text; with 253 bytes used, a 4-byte character
        // is left out and the result stays at 253.
        if (out.size() + piece.size() > maxBytes) break;
        out += piece;
        i += units;
    }
    return out;
}

// Header values go on the wire unencoded; a line break in a stored name or password
// must not start a header of its own.
std::string HeaderValue(std::u16string_view text) {
    std::string value = platform::codepage::Utf16ToAnsi(text);
    std::erase_if(value, [](char c) { return c == '\r' || c == '\n'; });
    return value;
}

void LogMms(std::u16string_view subject, std::u16string_view text, std::u16string_view recipients,
            const std::filesystem::path& preview, bool sent, TextTable& texts) {
    SentLogAppend(u"MMS", subject, text, recipients, platform::codepage::Utf8ToUtf16(preview.string()), sent, texts);
}

}  // namespace

// Prepends the country code unless the number already starts with it, with "00" or with "+": with
// code "44", '123' becomes '44123@' plus the domain, and '+44123' stays as it is. An empty code is
// never added.
std::u16string MmsRecipientAddress(std::u16string_view number, std::u16string_view countryCode,
                                   std::u16string_view domain) {
    std::u16string address;
    if (!number.starts_with(countryCode) && !number.starts_with(u"00") && !number.starts_with(u"+")) {
        address = countryCode;
    }
    address += number;
    address += u'@';
    address += domain;
    return address;
}

std::optional<std::string> MmsFailureReason(std::string_view headers) {
    const std::size_t at = headers.find("X-Failed");
    // A name at offset 0 counts as no failure.
    if (at == std::string_view::npos || at == 0) return std::nullopt;
    // Skips the eight characters of "X-Failed".
    const std::size_t from = at + 8;
    const std::size_t lineFeed = headers.find('\n', at);
    const std::size_t end = lineFeed == std::string_view::npos ? headers.size() : lineFeed;
    // Returns an empty reason when fewer than two characters follow the name on its line.
    if (end < from + 2) return std::string();
    // The reason runs from just past the name up to two characters before the line feed, or before
    // the end when there is none.
    return std::string(headers.substr(from, end - 2 - from));
}

std::u16string MmsRefusalText(std::u16string_view failureText, std::u16string_view reason,
                              std::u16string_view defaultLanguage) {
    std::u16string text(failureText);
    // With a reason, the reason is simply appended to the failure text.
    if (!reason.empty()) return text + std::u16string(reason);
    // Without a reason, 4 characters are cut from the end of the failure text when the default
    // language begins with "English", otherwise 5, and a full stop is added; a shorter text
    // becomes just ".".
    const std::size_t cut = defaultLanguage.starts_with(u"English") ? 4 : 5;
    text.resize(text.size() > cut ? text.size() - cut : 0);
    return text + u".";
}

ComposerSendResult MmsPostSend(const ComposerContext& context, PictureAttachment& picture, SendReport* report) {
    platform::ui::ComposerView& composer = *context.composer;
    platform::ui::MessageBoxes& boxes = *context.boxes;
    LoginSession& session = context.account.session;
    TextTable& texts = context.account.texts;
    auto Text = [&texts](std::u16string_view key) { return texts.Get(key); };
    using platform::codepage::Utf16ToAnsi;
    using platform::codepage::Utf16ToUtf8;

    // With no recipient list nothing is built, sent or logged.
    const std::optional<std::u16string> list = ComposerRecipientSteps(context);
    if (!list) {
        Report(report, SendOutcome::InputProblem);
        return ComposerSendResult::Stopped;
    }

    const std::u16string typedSubject = composer.Subject();
    const std::u16string typedText = composer.Text();
    // The subject is cut to 255 UTF-8 bytes without splitting a character; the text is
    // accent-folded, and an empty one becomes a single space so the text part is never empty.
    const std::string subject = Utf8Limited(typedSubject, kMaxSubjectBytes);
    const std::u16string plain = platform::text::AccentFold(typedText);
    const std::string text = Utf16ToUtf8(plain.empty() ? std::u16string(u" ") : plain);

    const std::u16string login = CountryPrefixedLoginForm(session.LoginIdentity(), texts);
    MmsSendRequest request;
    request.SetFrom(Utf16ToAnsi(login));
    const std::u16string countryCode = Text(u"Toolbar.countryCode");
    const std::u16string domain = session.DefaultDomain();
    // Empty tokens are skipped, so separators in a row add no empty address.
    CToken numbers(*list);
    numbers.SetDelimiter(u";");
    while (numbers.HasMoreTokens()) {
        const std::u16string number = numbers.NextToken();
        if (!number.empty()) request.AddTo(Utf16ToAnsi(MmsRecipientAddress(number, countryCode, domain)));
    }
    request.SetSubject(subject);
    // The text part is added before the picture, so the picture always follows it in the request.
    request.AddPart("text/plain", MmsPart::kCharsetUtf8, text.data(), text.size());
    if (picture.HasPicture()) picture.AddToRequest(request);

    const auto body = request.Encode();
    if (!body) {
        // Nothing can be posted; the user is told, and the composer keeps the message so
        // that it can be changed and sent again.
        platform::trace::Line("MMS: the request could not be encoded");
        boxes.Show({Text(u"CorvaneToolbar.mmsNotEncoded.messageBox"), Text(u"application.name"), Icon::Error});
        composer.SetSendEnabled(true);
        Report(report, SendOutcome::InputProblem);
        return ComposerSendResult::NotEncoded;
    }

    W3Client client(W3Client::ConfiguredTimeout(texts));
    // No box and no log here; only the closing rule is applied, with false.
    if (!client.Connect(ServiceBaseAddress(session.Server()), {}, {}, kServiceAgent)) {
        ComposerClosingRule(composer, false, texts);
        Report(report, SendOutcome::Unreachable);
        return ComposerSendResult::NoConnection;
    }
    client.SetContentTypeHeader(kMmsContentType);
    // Login and password have CR and LF removed by HeaderValue.
    client.AddHeader("login: " + HeaderValue(login) + "\r\n");
    client.AddHeader("password: " + HeaderValue(session.Password()) + "\r\n");
    client.AddHeader("Expect: 100-continue\r\n");
    client.SetPostBody(body->data(), body->size());
    // The preview path is taken before the request, so the log can name it on both the failure and
    // the answer paths.
    const std::filesystem::path preview = picture.Preview();
    if (!client.Request(kMmsPath)) {
        // The service was never reached: the message stays in the composer to be sent
        // again once it is.
        client.Close();
        boxes.Show(ConnectionErrorBox(texts));
        LogMms(typedSubject, typedText, *list, preview, false, texts);
        composer.SetSendEnabled(true);
        Report(report, SendOutcome::Unreachable);
        return ComposerSendResult::NotReached;
    }
    char chunk[1024];
    // The body is read to its end before the status and headers are queried.
    while (client.Response(chunk, sizeof chunk) > 0) {
    }
    int status = client.QueryStatus();
    char headers[kMaxHeaderBytes];
    // The headers are read into a fixed 1024-byte buffer, and only that many bytes reach
    // MmsFailureReason.
    const std::size_t length = client.QueryHeaders(headers, sizeof headers);
    const std::optional<std::string> reason = MmsFailureReason(std::string_view(headers, length));
    // A refusal may come with status 500; the X-Failed header makes it an answer.
    if (reason && status == 5) status = 2;
    client.Close();

    ComposerSendResult result = ComposerSendResult::Failed;
    if (status == 2) {
        // A refusal is logged as not sent, but it still closes the composer through the closing
        // rule with true.
        const bool sent = !reason.has_value();
        LogMms(typedSubject, typedText, *list, preview, sent, texts);
        if (sent) {
            boxes.Show({Text(u"CorvaneToolbar.mmsSent.messageBox"), Text(u"application.name"), Icon::Information});
            result = ComposerSendResult::Sent;
            Report(report, SendOutcome::Sent);
        } else {
            const std::u16string message =
                MmsRefusalText(Text(u"CorvaneToolbar.smsFailed.messageBox"), platform::codepage::AnsiToUtf16(*reason),
                               ReadSetting(u"DefaultLanguage"));
            boxes.Show({message, Text(u"application.name"), Icon::Information});
            result = ComposerSendResult::Refused;
            Report(report, SendOutcome::Refused, *reason);
        }
    } else {
        // Any other status shows the connection box, logs the message as not sent and leaves the
        // result Failed.
        boxes.Show(ConnectionErrorBox(texts));
        LogMms(typedSubject, typedText, *list, preview, false, texts);
        Report(report, SendOutcome::Unreachable);
    }
    // Runs on every path that got an answer or an unexpected status; the early returns above skip
    // it, except when the connection failed.
    ComposerClosingRule(composer, result == ComposerSendResult::Refused, texts);
    return result;
}

bool MmsPostSendAsync(ComposerContext context, std::shared_ptr<PictureAttachment> picture,
                      std::function<void(ComposerSendReport)> done) {
    platform::tasks::TaskRunner& runner = context.runner;
    // The context and the picture are moved into the task, so the shared_ptr keeps the attachment
    // alive until the send ends. The stop token is ignored, and done, when set, is called on the
    // worker with the result; the return value is Start's.
    return runner.Start("MMS send", [context = std::move(context), picture = std::move(picture),
                                     done = std::move(done)](std::stop_token) {
        ComposerSendReport outcome;
        outcome.result = MmsPostSend(context, *picture, &outcome.report);
        if (done) {
            done(std::move(outcome));
        }
    });
}
