/*
 * Turns sent-log records, either raw lines split by SentLogSplit or live SentLogEntry values, into
 * the history grid's five display cells and into the composer opening that Show uses. Both paths
 * apply the same display rewrites: the four-tag break becomes one blank and, for recipients, each
 * ';' a blank. FindLoggedLine links a live entry back to its full line, which alone holds the MMS
 * subject and picture path.
 */
#include "history/history_rows.h"

#include "platform/codepage/codepage.h"

namespace {

constexpr std::u16string_view kLineBreakTags = u"<BR><BR><BR><BR>";

std::u16string ReplaceAll(std::u16string text, std::u16string_view from, std::u16string_view to) {
    // The search resumes after the inserted text, so a replacement containing `from` is not
    // replaced again; replacing ';' with ' ' in "a;b;" gives "a b ".
    for (std::size_t at = text.find(from); at != std::u16string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

std::u16string ShownMessage(std::u16string text) { return ReplaceAll(std::move(text), kLineBreakTags, u" "); }

std::u16string ShownRecipients(std::u16string text) { return ReplaceAll(std::move(text), u";", u" "); }

// The writer puts a single blank where a message or subject was empty.
std::u16string WithoutEmptyMarker(std::u16string text) { return text == u" " ? std::u16string() : text; }

std::optional<ComposerOpening> Resend(std::u16string_view type, std::u16string recipients, std::u16string message) {
    const bool sms = type == u"SMS";
    const bool mms = type == u"MMS";
    // Only SMS and MMS records can be sent again, and a recipients field of just ';' holds no
    // recipient.
    if ((!sms && !mms) || recipients == u";") {
        return std::nullopt;
    }
    ComposerOpening opening;
    opening.mms = mms;
    opening.recipients = std::move(recipients);
    // The recipients keep their ';' here; only the message gets the display rewrite.
    opening.text = WithoutEmptyMarker(ShownMessage(std::move(message)));
    return opening;
}

// A missing piece reads as empty text, so short lines never index past the split.
std::u16string PieceAt(const std::vector<std::string>& pieces, std::size_t index) {
    return index < pieces.size() ? platform::codepage::AnsiToUtf16(pieces[index]) : std::u16string();
}

}  // namespace

HistoryCells HistoryCellsOfLine(std::string_view line) {
    const std::vector<std::string> pieces = SentLogSplit(line);
    HistoryCells cells;
    // Pieces past the fifth are dropped, and a short line leaves its trailing cells empty.
    for (std::size_t column = 0; column < kHistoryColumns && column < pieces.size(); ++column) {
        std::u16string cell = ShownMessage(platform::codepage::AnsiToUtf16(pieces[column]));
        // Column 3 is the recipients, where each ';' is also shown as a blank.
        cells[column] = column == 3 ? ShownRecipients(std::move(cell)) : std::move(cell);
    }
    return cells;
}

HistoryCells HistoryCellsOfEntry(const SentLogEntry& entry) {
    return {ShownMessage(entry.time), ShownMessage(entry.type), ShownMessage(entry.status),
            ShownRecipients(ShownMessage(entry.recipients)), ShownMessage(entry.message)};
}

std::optional<ComposerOpening> HistoryResendOfLine(std::string_view line) {
    const std::vector<std::string> pieces = SentLogSplit(line);
    // Pieces 1, 3 and 4 are type, recipients and message; piece 5 is the MMS subject.
    std::optional<ComposerOpening> opening = Resend(PieceAt(pieces, 1), PieceAt(pieces, 3), PieceAt(pieces, 4));
    if (opening && opening->mms) {
        opening->subject = WithoutEmptyMarker(PieceAt(pieces, 5));
        // The seventh piece, when present, is the picture path, converted back to UTF-8 for the
        // composer.
        if (pieces.size() > 6) {
            opening->picturePaths.push_back(platform::codepage::Utf16ToUtf8(PieceAt(pieces, 6)));
        }
    }
    return opening;
}

std::optional<ComposerOpening> HistoryResendOfEntry(const SentLogEntry& entry) {
    return Resend(entry.type, entry.recipients, entry.message);
}

std::optional<std::size_t> FindLoggedLine(const std::vector<std::string>& lines, const SentLogEntry& entry) {
    // Scans from the end so that, among identical lines, the last one wins; all five fields must
    // match.
    for (std::size_t index = lines.size(); index-- > 0;) {
        const std::vector<std::string> pieces = SentLogSplit(lines[index]);
        if (pieces.size() >= 5 && PieceAt(pieces, 0) == entry.time && PieceAt(pieces, 1) == entry.type &&
            PieceAt(pieces, 2) == entry.status && PieceAt(pieces, 3) == entry.recipients &&
            PieceAt(pieces, 4) == entry.message) {
            return index;
        }
    }
    return std::nullopt;
}
