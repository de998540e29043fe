#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "messaging/sms_dispatch.h"

class PictureAttachment;

// The composer's Send in MMS mode, after its common checks: the recipient steps, the
// m-send-req with the text and the prepared picture, the post to
// "mcg/mcg?action=sendmms", and the outcome's box and log record. The composer's
// closing rule ends every send that got as far as the post. Synchronous (the picture is
// shrunk and the post made on the calling thread): the toolbar calls MmsPostSendAsync,
// relaystrip-cli may call this one. The outcome goes to *report when given.
ComposerSendResult MmsPostSend(const ComposerContext& context, PictureAttachment& picture,
                               SendReport* report = nullptr);

// Asynchronous form for the composer's Send button in MMS mode. Call on the UI thread
// with the composer, boxes and prompts as proxies: MmsPostSend runs on a worker of
// context.runner, which shares the attachment (the composer may close meanwhile); done
// gets the result and outcome (wrap it with OnUiThread). False when the runner refused
// the task: nothing ran and done is not called.
bool MmsPostSendAsync(ComposerContext context, std::shared_ptr<PictureAttachment> picture,
                      std::function<void(ComposerSendReport)> done);

// A recipient number as an MMS address: the country code put in front unless the
// number starts with it, "00" or "+", then "@" and the domain.
std::u16string MmsRecipientAddress(std::u16string_view number, std::u16string_view countryCode,
                                   std::u16string_view domain);

// The refusal reason of an answer's raw headers: nothing when there is no "X-Failed";
// otherwise the text from the eighth character after the name's start (normally the
// colon) up to, not including, the two characters before the next line feed. A line
// "X-Failed: 9" CR LF thus gives ": ".
std::optional<std::string> MmsFailureReason(std::string_view headers);

// The refusal box's text: the SMS failure text with the reason appended, or, with no
// reason, less its last 4 characters (language setting starting with "English") or 5
// (any other) and a full stop.
std::u16string MmsRefusalText(std::u16string_view failureText, std::u16string_view reason,
                              std::u16string_view defaultLanguage);

inline constexpr std::string_view kMmsPath = "mcg/mcg?action=sendmms";
inline constexpr std::string_view kMmsContentType = "Content-Type: application/vnd.wap.mms-message \r\n";
