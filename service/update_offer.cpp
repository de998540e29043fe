/*
 * Turns a VersionInfo answer into an update verdict and acts on it. Decide parses the answer and
 * stores the versions, download address and verdict in the process-wide UpdateOffer under its
 * mutex. Later, on a worker, Present reads them back through the locked getters, locks the strips
 * for a mandatory update, shows the dialog and repeats it after each failed Install until the user
 * gets an install started, cancels or dismisses. Dialog and failure-box texts come from the
 * account's table, with built-in English fallbacks. UpdateNotification records the last version
 * the user dealt with.
 */
#include "service/update_offer.h"

#include <utility>

#include "config/user_settings.h"
#include "platform/codepage/codepage.h"
#include "platform/process/process.h"
#include "service/protocol.h"
#include "service/version_compare.h"
#include "service/w3client.h"

namespace {

// A key of the text table and the English text used when the table has none.
struct FallbackText {
    std::u16string_view key;
    std::u16string_view text;
};

// Used only where the table has no text for the key.
constexpr FallbackText kFallbackTexts[] = {
    {u"updateForm.window.title", u"Corvane Toolbar - Update"},
    {u"updateForm.mandatory.label",
     u"Mandatory update - the toolbar stays disabled until you install the new version."},
    {u"updateForm.optional.label", u"Optional update - a new version of the toolbar is available. Install it now?"},
    {u"updateForm.install.button", u"Install"},
    {u"updateForm.cancel.button", u"Cancel"},
    {u"updateForm.error.download.text", u"The update could not be downloaded. Please try again later."},
    {u"updateForm.error.folder.text", u"The folder for the update could not be created, so it was not downloaded."},
    {u"updateForm.error.signature.text",
     u"The downloaded update does not carry the operator's signature. It was deleted and not installed."},
    {u"updateForm.error.open.text",
     u"The update was downloaded and verified, but the package installer could not be started. The package is "
     u"here:"},
    {u"application.name", u"Corvane Toolbar"},
};

// Maps a failed install outcome to the key of its box text. BadAddress and DownloadFailed share
// the download text, and Opened, which never reaches a failure box, falls there too.
std::u16string_view FailureTextKey(PackageOutcome outcome) {
    switch (outcome) {
        case PackageOutcome::FolderFailed:
            return u"updateForm.error.folder.text";
        case PackageOutcome::SignatureMissing:
        case PackageOutcome::SignatureInvalid:
            return u"updateForm.error.signature.text";
        case PackageOutcome::OpenFailed:
            return u"updateForm.error.open.text";
        case PackageOutcome::BadAddress:
        case PackageOutcome::DownloadFailed:
        case PackageOutcome::Opened:
            break;
    }
    return u"updateForm.error.download.text";
}

// Text of the first child of that name, or an empty string when the child or its text is missing,
// so an incomplete answer leaves fields empty instead of failing.
std::string FirstText(const XmlElement& parent, std::string_view name) {
    return parent.Child(name).Text(0).value_or(std::string());
}

}  // namespace

// The minimum is tested first, so a version that CompareVersions ranks below both minimum and
// current gets 1, never 0; ranked at or above both, it gets -1.
int UpdateVerdict(std::string_view own, std::string_view current, std::string_view minimum) {
    if (CompareVersions(own, minimum) < 0) {
        return kVerdictMandatory;
    }
    if (CompareVersions(own, current) < 0) {
        return kVerdictOptional;
    }
    return kVerdictNone;
}

bool OptionalOfferDue(std::u16string_view updateNotification, std::string_view current) {
    // No version has been recorded yet, so any optional offer is due.
    if (updateNotification.empty()) {
        return true;
    }
    // Due only when the recorded version ranks below current. After the user closed the offer for
    // current the two are equal, so the offer stays hidden until the service names another
    // current. This overload takes UTF-16, so current is converted first.
    return CompareVersions(updateNotification, platform::codepage::Utf8ToUtf16(current)) < 0;
}

UpdateContext MakeUpdateContext(AccountContext account, UpdatePresenter& presenter, platform::ui::MessageBoxes& boxes) {
    std::filesystem::path folder = UpdateFolder(account.texts);
    return UpdateContext{account, presenter, boxes, &platform::process::OpenWithDesktop, UpdatePublicKey(),
                         std::move(folder)};
}

UpdateOffer& UpdateOffer::Process() {
    // Deliberately never destroyed: workers of the module may still read it at exit.
    static UpdateOffer* offer = new UpdateOffer();
    return *offer;
}

bool UpdateOffer::Decide(std::string_view answer) {
    // Parsing happens before the lock is taken, so the mutex is held only while the fields change.
    const ServiceAnswerDocument document = ReadServiceAnswer(answer);
    std::lock_guard lock(m_mutex);
    // An Empty, Unreadable or Refused answer clears the verdict but keeps the previously stored
    // versions and address.
    if (document.kind != AnswerKind::Accepted) {
        m_verdict = kVerdictNone;
        return false;
    }
    const XmlElement version = document.root.Child("version");
    m_currentVersion = FirstText(version, "curversion");
    m_minimumVersion = FirstText(version, "minversion");
    // The address arrives Base64-encoded. Decoding stops at the first "=" or foreign character,
    // and a missing value decodes to an empty address, which PackageFileName later rejects, giving
    // BadAddress.
    m_downloadUrl = Base64Decode(FirstText(version, "url"));
    m_timestamp = FirstText(version, "timestamp");
    // The verdict compares the answer against the built-in kToolbarVersion.
    m_verdict = UpdateVerdict(kToolbarVersion, m_currentVersion, m_minimumVersion);
    return true;
}

void UpdateOffer::Present(const UpdateContext& context) {
    // Each getter locks on its own, so the values are copied once here and used unchanged for the
    // rest of the dialog.
    const int verdict = Verdict();
    const std::string current = CurrentVersion();
    const std::string url = DownloadUrl();
    if (verdict == kVerdictNone) {
        return;
    }
    // An optional offer the user already closed or installed for this current version is skipped;
    // a mandatory one is always shown.
    if (verdict == kVerdictOptional && !OptionalOfferDue(context.account.settings.UpdateNotification(), current)) {
        return;
    }
    const bool mandatory = verdict == kVerdictMandatory;
    if (mandatory) {
        // The strips are locked before the dialog and nothing here unlocks them, whatever the user
        // chooses.
        context.presenter.LockStrips();
    }
    const UpdateDialogContent content = UpdateDialogContentFor(context.account.texts, mandatory, current);
    // The dialog comes back after a failed install, so the user can try again or close.
    for (;;) {
        const UpdateChoice choice = context.presenter.AskUpdate(content);
        if (choice == UpdateChoice::Dismissed) {
            return;  // nobody answered: the offer stays due for the next process
        }
        // A failed install has already shown its box; looping brings the same dialog back.
        if (choice == UpdateChoice::Install && !Install(context, url)) {
            continue;
        }
        // Reached after a successful install or after any choice other than Install and Dismissed.
        // Cancelling therefore also records the version and silences the optional offer for it.
        context.account.settings.SetUpdateNotification(platform::codepage::Utf8ToUtf16(current));
        return;
    }
}

bool UpdateOffer::Install(const UpdateContext& context, const std::string& url) const {
    // The package download uses the same table time-out as the service requests.
    PackageRequest request{url, context.folder, context.publicKeyPem, W3Client::ConfiguredTimeout(context.account.texts)};
    const PackageResult result = FetchAndOpenPackage(request, context.open);
    if (result.outcome == PackageOutcome::Opened) {
        return true;
    }
    // Every outcome but Opened lands here, including BadAddress and FolderFailed.
    context.boxes.Show(InstallFailureBox(context.account.texts, result));
    return false;
}

// Each getter copies under the mutex because Decide may write from another thread.
int UpdateOffer::Verdict() const {
    std::lock_guard lock(m_mutex);
    return m_verdict;
}

std::string UpdateOffer::CurrentVersion() const {
    std::lock_guard lock(m_mutex);
    return m_currentVersion;
}

std::string UpdateOffer::MinimumVersion() const {
    std::lock_guard lock(m_mutex);
    return m_minimumVersion;
}

std::string UpdateOffer::DownloadUrl() const {
    std::lock_guard lock(m_mutex);
    return m_downloadUrl;
}

std::string UpdateOffer::Timestamp() const {
    std::lock_guard lock(m_mutex);
    return m_timestamp;
}

std::u16string UpdateText(TextTable& texts, std::u16string_view key) {
    // A non-empty table text always wins over the built-in one.
    std::u16string text = texts.Get(key);
    if (!text.empty()) {
        return text;
    }
    for (const FallbackText& fallback : kFallbackTexts) {
        if (fallback.key == key) {
            return std::u16string(fallback.text);
        }
    }
    // Neither the table nor the fallbacks hold the key (as for updateForm.mandatory.sign and
    // updateForm.optional.sign), so the result is empty.
    return text;
}

UpdateDialogContent UpdateDialogContentFor(TextTable& texts, bool mandatory, std::string_view version) {
    UpdateDialogContent content;
    content.mandatory = mandatory;
    content.title = UpdateText(texts, u"updateForm.window.title");
    content.label = UpdateText(texts, mandatory ? u"updateForm.mandatory.label" : u"updateForm.optional.label");
    content.installText = UpdateText(texts, u"updateForm.install.button");
    content.cancelText = UpdateText(texts, u"updateForm.cancel.button");
    content.signName = UpdateText(texts, mandatory ? u"updateForm.mandatory.sign" : u"updateForm.optional.sign");
    content.version = platform::codepage::Utf8ToUtf16(version);
    return content;
}

platform::ui::MessageBox InstallFailureBox(TextTable& texts, const PackageResult& result) {
    std::u16string text = UpdateText(texts, FailureTextKey(result.outcome));
    // The open-failure text ends in "here:", so the package path follows on its own line.
    if (result.outcome == PackageOutcome::OpenFailed) {
        text += u"\n";
        text += platform::codepage::Utf8ToUtf16(result.file.string());
    }
    return {std::move(text), UpdateText(texts, u"application.name"), platform::ui::Icon::Error,
            platform::ui::Buttons::Ok};
}
