#include "band/band_dialogs.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QWidget>

#include "config/user_settings.h"
#include "contacts/address_book.h"
#include "contacts/qt_contacts_dialog.h"
#include "dialogs/help_dialog.h"
#include "dialogs/login_dialog.h"
#include "dialogs/settings_dialog.h"
#include "history/qt_history_dialog.h"
#include "messaging/qt_composer_confirmations.h"
#include "messaging/qt_composer_launcher.h"
#include "messaging/qt_sms_text_dialog.h"
#include "toolbar/band_access.h"
#include "toolbar/open_strips.h"
#include "toolbar/qt_message_boxes.h"
#include "toolbar/strip_commands.h"
#include "toolbar/toolbar_ctrl.h"

namespace {

// Dialogs open over the browser window the command came from.
QWidget* DialogParent(BandAccess& band) {
    QWidget* view = band.PageView();
    return view != nullptr ? view->window() : nullptr;
}

// The strip of the window the band shows, for the hand-offs that act on it.
CKBToolBarCtrl* StripOver(QWidget* window) {
    for (CKBToolBarCtrl* strip : toolbar::LiveStrips()) {
        if (window != nullptr && strip->window() == window) {
            return strip;
        }
    }
    return nullptr;
}

}  // namespace

struct BandStripDialogs::Parts {
    // The composer's own boxes and prompts have no owner window: the composer parents
    // what it shows itself, and these are only its fall-back.
    QtComposerLauncher composer{ComposerServices{StripCommands::Account(), &StripCommands::Runner(),
                                                 StripCommands::Dispatcher(), std::make_shared<QtMessageBoxes>(nullptr),
                                                 std::make_shared<BandPrompts>(nullptr, nullptr)}};
};

BandStripDialogs::BandStripDialogs() = default;
BandStripDialogs::~BandStripDialogs() = default;

BandStripDialogs::Parts& BandStripDialogs::MadeParts() {
    if (!m_parts) {
        m_parts = std::make_unique<Parts>();
    }
    return *m_parts;
}

void BandStripDialogs::OpenContacts(BandAccess& band) {
    QWidget* parent = DialogParent(band);
    CKBToolBarCtrl* strip = StripOver(parent);
    const bool canCall = StripCommands::Account().settings.Click2Call() && strip != nullptr && strip->SoftphoneInstalled();
    ContactsDialogServices services{StripCommands::Account(),
                                    StripCommands::Runner(),
                                    StripCommands::Dispatcher(),
                                    std::make_shared<QtMessageBoxes>(parent),
                                    std::make_shared<BandPrompts>(parent, &band),
                                    MadeParts().composer,
                                    canCall ? &SharedAddressBook() : nullptr,
                                    [] {
                                        for (CKBToolBarCtrl* each : toolbar::LiveStrips()) {
                                            each->RefreshRecipientEntries();
                                        }
                                    }};
    OpenContactsDialog(std::move(services), parent);
}

void BandStripDialogs::OpenHistory(BandAccess& band) {
    OpenHistoryDialog(HistoryDialogServices{StripCommands::Account().texts, MadeParts().composer,
                                            StripCommands::Runner(), StripCommands::Dispatcher()},
                      DialogParent(band));
}

void BandStripDialogs::OpenSettings(BandAccess& band, std::function<void()> closed) {
    QWidget* parent = DialogParent(band);
    // Modal to the browser window without a nested event loop: the page may close the
    // window, which then takes the dialog with it; closed hears of that too.
    auto boxes = std::make_shared<QtMessageBoxes>(parent);
    auto* dialog = new CSettingsDialog(StripCommands::Account(), *boxes, parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(dialog, &QObject::destroyed, [boxes, closed = std::move(closed)] {
        // Queued: when the window took the dialog with it, the strip may be going in the
        // same destruction; by the time this runs it is either gone or whole.
        if (closed) {
            QMetaObject::invokeMethod(qApp, [closed] { closed(); }, Qt::QueuedConnection);
        }
    });
    dialog->open();
}

void BandStripDialogs::OpenHelp(BandAccess&) {
    // The help window stands on its own, beside the browser windows.
    auto* dialog = new CHelpDiag(StripCommands::Account().texts);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
}

void BandStripDialogs::OpenComposer(BandAccess& band, bool mms, const std::u16string& text,
                                    const std::u16string& recipients) {
    QWidget* parent = DialogParent(band);
    ComposerOpening opening;
    opening.mms = mms;
    opening.text = text;
    opening.recipients = recipients;
    // Throwing away what the composer held must not let the Enter that confirmed it
    // send the strip's boxes as a quick send.
    opening.discarded = [strip = QPointer<CKBToolBarCtrl>(StripOver(parent))] {
        if (strip) {
            strip->IgnoreNextEnter();
        }
    };
    MadeParts().composer.OpenComposer(opening, parent);
}

void BandStripDialogs::OpenComposerWithPicture(BandAccess& band, const std::u16string& pictureAddress) {
    ComposerOpening opening;
    opening.mms = true;
    opening.pictureAddress = pictureAddress;
    MadeParts().composer.OpenComposer(opening, DialogParent(band));
}

void BandStripDialogs::OpenSmsTextPopup(BandAccess& band, const QRect&, const std::u16string& text) {
    // The pop-up lies over the strip that asked for it and writes back into its box.
    QPointer<CKBToolBarCtrl> strip = StripOver(DialogParent(band));
    if (!strip) {
        return;
    }
    CSMSTextDialog::Hooks hooks{[strip](const QString& typed) {
                                    if (strip) {
                                        strip->SetMessageTyped(typed);
                                    }
                                },
                                [strip](const QString& counter) {
                                    if (strip && strip->Counter() != nullptr) {
                                        strip->Counter()->setText(counter);
                                    }
                                }};
    CSMSTextDialog::Open(strip.data(), QString::fromStdU16String(text), StripCommands::Account().texts,
                         std::move(hooks));
}

struct BandPrompts::Owner {
    QPointer<QWidget> widget;
    BandAccess* band;  // alive while widget is: the band destroys its windows first
    bool owned;        // made with an owner: once it is gone, nothing is asked for it
    bool Gone() const { return owned && !widget; }
};

BandPrompts::BandPrompts(QWidget* owner, BandAccess* band)
    : m_owner(std::make_shared<Owner>(Owner{owner, band, owner != nullptr})) {}

platform::ui::LoginAnswer BandPrompts::AskLogin(const platform::ui::LoginRequest& request) {
    if (m_owner->Gone()) {
        return {};  // the window closed: the log-in step ends as cancelled
    }
    // On the heap: the page may close the window the dialog stands over, and the dialog
    // goes with it (the log-in then counts as cancelled).
    QPointer<CLoginDiag> dialog = new CLoginDiag(request, StripCommands::Account().texts, m_owner->widget.data(),
                                                 [owner = m_owner](const std::u16string& address) {
                                                     if (owner->widget && owner->band != nullptr) {
                                                         owner->band->Navigate(address);
                                                     }
                                                 });
    const platform::ui::LoginAnswer answer = dialog->Ask();
    delete dialog.data();
    return answer;
}

bool BandPrompts::Confirm(platform::ui::Confirmation question) {
    if (m_owner->Gone()) {
        return false;
    }
    return AskComposerConfirmation(question, StripCommands::Account().texts, m_owner->widget.data());
}
