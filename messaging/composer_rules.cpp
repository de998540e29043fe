/*
 * Implements the composer's plain decisions: the SMS counter text, the text limits read from a
 * TextTable, unescaping the handed-over text, collapsing recipient separators, the closing check
 * and the mode-switch capability. Decimal and ReplaceAll work directly on std::u16string.
 */
#include "messaging/composer_rules.h"

#include "config/text_table.h"

namespace {

constexpr std::size_t kSmsPartLength = 160;

// The do-while makes 0 give "0"; each digit is put in front of the ones already written.
std::u16string Decimal(std::size_t value) {
    std::u16string out;
    do {
        out.insert(out.begin(), static_cast<char16_t>(u'0' + value % 10));
        value /= 10;
    } while (value != 0);
    return out;
}

void ReplaceAll(std::u16string& text, std::u16string_view from, std::u16string_view to) {
    // The search resumes after the inserted text, which is never scanned again, so replacing ";;"
    // with ";" turns ';;;;' into ';;'.
    for (std::size_t at = text.find(from); at != std::u16string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

}  // namespace

std::u16string ComposerCounterText(std::size_t length) {
    std::size_t position = length;
    std::size_t parts = 1;
    if (length > kSmsPartLength) {
        // For example, 161 gives '1/160(2)', 320 gives '160/160(2)' and 321 gives '1/160(3)'; an
        // empty text gives '0/160(1)'.
        position = (length - kSmsPartLength - 1) % kSmsPartLength + 1;
        parts = (length - kSmsPartLength - 1) / kSmsPartLength + 2;
    }
    return Decimal(position) + u"/160(" + Decimal(parts) + u")";
}

std::size_t SmsTextLimit(TextTable& texts) {
    const long limit = texts.GetNumber(u"Toolbar.sms.limit.text");
    // A missing, zero or negative value gives 0.
    return limit > 0 ? static_cast<std::size_t>(limit) : 0;
}

std::size_t ComposerTextLimit(ComposerMode mode, TextTable& texts) {
    return mode == ComposerMode::Sms ? SmsTextLimit(texts) : kMmsTextLimit;
}

std::u16string UnescapeComposerText(std::u16string_view text) {
    std::u16string out(text);
    // "&amp;" goes first, as the original did: '&amp;lt;' thus becomes '<'.
    ReplaceAll(out, u"&amp;", u"&");
    ReplaceAll(out, u"&lt;", u"<");
    ReplaceAll(out, u"&gt;", u">");
    ReplaceAll(out, u"&quot;", u"\"");
    ReplaceAll(out, u"&apos;", u"'");
    return out;
}

std::u16string CollapseRecipientSeparators(std::u16string_view recipients) {
    std::u16string out(recipients);
    ReplaceAll(out, u";;", u";");
    return out;
}

bool ComposerHoldsNothing(const ComposerContent& content) {
    // In SMS mode the subject and the picture are not looked at.
    if (content.mode == ComposerMode::Sms) return content.textEmpty;
    return content.textEmpty && content.subjectEmpty && !content.hasPicture;
}

bool ComposerCanSwitchMode(TextTable& texts) { return texts.Get(u"Toolbar.capability.mms") != u"false"; }
