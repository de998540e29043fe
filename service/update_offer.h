#pragma once

#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/ui/message_box.h"
#include "service/account_context.h"
#include "service/update_package.h"
#include "service/update_presenter.h"

// The service's word on toolbar versions and what the toolbar makes of it: a mandatory
// update locks every strip and shows the dialog that can only install or close; an
// optional one shows the dialog unless the user already closed or installed that same
// version (user setting UpdateNotification).
inline constexpr int kVerdictMandatory = 1;
inline constexpr int kVerdictOptional = 0;
inline constexpr int kVerdictNone = -1;

// 1 when own is older than minimum, else 0 when it is older than current, else -1.
int UpdateVerdict(std::string_view own, std::string_view current, std::string_view minimum);

// Whether an optional offer of current is shown, given UpdateNotification: only when
// the version last offered is older (an empty one is older than any version).
bool OptionalOfferDue(std::u16string_view updateNotification, std::string_view current);

// What presenting an offer works with. On the check's worker, presenter and boxes are
// proxies (UpdatePresenterProxy, platform::ui::MessageBoxesProxy).
struct UpdateContext {
    AccountContext account;
    UpdatePresenter& presenter;
    platform::ui::MessageBoxes& boxes;
    PackageOpener open;               // the desktop's package installer
    std::string publicKeyPem;         // the operator's key (UpdatePublicKey())
    std::filesystem::path folder;     // where packages go (UpdateFolder(texts))
};

// The toolbar's defaults for a context: the desktop's opener, the machine-wide key and
// the application-data folder of the account's table.
UpdateContext MakeUpdateContext(AccountContext account, UpdatePresenter& presenter, platform::ui::MessageBoxes& boxes);

class UpdateOffer {
public:
    // The process's offer: made at the first check, never freed.
    static UpdateOffer& Process();

    UpdateOffer() = default;

    // Reads a VersionInfo answer (a 2xx body) and sets the verdict. False when nothing
    // can be offered: an answer marked failed or one that cannot be read (verdict -1,
    // the fields as they were).
    bool Decide(std::string_view answer);

    // Acts on the verdict: locks the strips (mandatory), shows the dialog when due and
    // carries out the user's choice. Blocks while the dialog is up and the package is
    // fetched: on the check's worker only.
    void Present(const UpdateContext& context);

    int Verdict() const;
    std::string CurrentVersion() const;
    std::string MinimumVersion() const;
    std::string DownloadUrl() const;
    std::string Timestamp() const;  // kept, not used

private:
    // Downloads, verifies and opens the package; a failure is told in a box. True when
    // the installer was started.
    bool Install(const UpdateContext& context, const std::string& url) const;

    mutable std::mutex m_mutex;
    std::string m_currentVersion;
    std::string m_minimumVersion;
    std::string m_downloadUrl;
    std::string m_timestamp;
    int m_verdict = kVerdictNone;
};

// The texts of the dialog and of its failure boxes. The built-in English set has none
// of the dialog's keys, so an empty text falls back to an English one here.
std::u16string UpdateText(TextTable& texts, std::u16string_view key);
UpdateDialogContent UpdateDialogContentFor(TextTable& texts, bool mandatory, std::string_view version);
// The error box for a failed install (the outcome is anything but Opened).
platform::ui::MessageBox InstallFailureBox(TextTable& texts, const PackageResult& result);
