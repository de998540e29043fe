#include "band/band_dialogs.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QWidget>

#include "config/user_settings.h"
#include "contacts/qt_contacts_dialog.h"
#include "dialogs/help_dialog.h"
#include "dialogs/login_dialog.h"
#include "dialogs/settings_dialog.h"
#include "dialogs/update_presenter.h"
#include "history/qt_history_dialog.h"
#include "messaging/qt_composer_confirmations.h"
#include "messaging/qt_composer_launcher.h"
#include "messaging/qt_sms_text_dialog.h"
#include "service/version_check.h"
#include "toolbar/band_access.h"
#include "toolbar/module_context.h"
#include "toolbar/qt_message_boxes.h"
#include "toolbar/toolbar_ctrl.h"

namespace {

// Dialogs open over the browser window the command came from.
QWidget* DialogParent(BandAccess& band) {
    QWidget* view = band.PageView();
    return view != nullptr ? view->window() : nullptr;
}

// The strip of the window the band shows, for the hand-offs that act on it.
CKBToolBarCtrl* StripOver(const ModuleContext& module, QWidget* window) {
    for (CKBToolBarCtrl* strip : module.LiveStrips()) {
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
    explicit Parts(ModuleContext& module)
        : composer(ComposerServices{module.Account(), &module.Runner(), module.Ui(),
                                    std::make_shared<QtMessageBoxes>(nullptr),
                                    std::make_shared<BandPrompts>(nullptr, nullptr, module.Texts())}) {}
    QtComposerLauncher composer;
};

BandStripDialogs::BandStripDialogs(ModuleContext& module) : m_module(module) {}
BandStripDialogs::~BandStripDialogs() = default;

BandStripDialogs::Parts& BandStripDialogs::MadeParts() {
    if (!m_parts) {
        m_parts = std::make_unique<Parts>(m_module);
    }
    return *m_parts;
}

void BandStripDialogs::OpenContacts(BandAccess& band) {
    QWidget* parent = DialogParent(band);
    CKBToolBarCtrl* strip = StripOver(m_module, parent);
    const AccountContext account = m_module.Account();
    const bool canCall = account.settings.Click2Call() && strip != nullptr && strip->SoftphoneInstalled();
    ContactsDialogServices services{account,
                                    m_module.Runner(),
                                    m_module.Ui(),
                                    std::make_shared<QtMessageBoxes>(parent),
                                    std::make_shared<BandPrompts>(parent, &band, m_module.Texts()),
                                    MadeParts().composer,
                                    canCall ? &m_module.AddressBook() : nullptr,
                                    [&module = m_module] {
                                        for (CKBToolBarCtrl* each : module.LiveStrips()) {
                                            each->RefreshRecipientEntries();
                                        }
                                    }};
    OpenContactsDialog(std::move(services), parent);
}

void BandStripDialogs::OpenHistory(BandAccess& band) {
    OpenHistoryDialog(HistoryDialogServices{m_module.Texts(), MadeParts().composer, m_module.Runner(), m_module.Ui()},
                      DialogParent(band));
}

void BandStripDialogs::OpenSettings(BandAccess& band, std::function<void()> closed) {
    QWidget* parent = DialogParent(band);
    // Modal to the browser window without a nested event loop: the page may close the
    // window, which then takes the dialog with it; closed hears of that too.
    auto boxes = std::make_shared<QtMessageBoxes>(parent);
    auto* dialog = new CSettingsDialog(m_module.Account(), *boxes, m_module.Runner(), m_module.Ui(), parent);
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
    auto* dialog = new CHelpDiag(m_module.Texts());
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
    opening.discarded = [strip = QPointer<CKBToolBarCtrl>(StripOver(m_module, parent))] {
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
    QPointer<CKBToolBarCtrl> strip = StripOver(m_module, DialogParent(band));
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
    CSMSTextDialog::Open(strip.data(), QString::fromStdU16String(text), m_module.Texts(),
                         std::move(hooks));
}

struct BandPrompts::Owner {
    QPointer<QWidget> widget;
    BandAccess* band;  // alive while widget is: the band destroys its windows first
    bool owned;        // made with an owner: once it is gone, nothing is asked for it
    bool Gone() const { return owned && !widget; }
};

BandPrompts::BandPrompts(QWidget* owner, BandAccess* band, TextTable& texts)
    : m_owner(std::make_shared<Owner>(Owner{owner, band, owner != nullptr})), m_texts(texts) {}

platform::ui::LoginAnswer BandPrompts::AskLogin(const platform::ui::LoginRequest& request) {
    if (m_owner->Gone()) {
        return {};  // the window closed: the log-in step ends as cancelled
    }
    // On the heap: the page may close the window the dialog stands over, and the dialog
    // goes with it (the log-in then counts as cancelled).
    QPointer<CLoginDiag> dialog = new CLoginDiag(request, m_texts, m_owner->widget.data(),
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
    return AskComposerConfirmation(question, m_texts, m_owner->widget.data());
}

void ProvideModuleWindows(ModuleContext& module) {
    module.SetDialogs(std::make_shared<BandStripDialogs>(module));
    // A mandatory update disables every strip; the check's boxes have no owner window. An
    // optional update is asked in the window of the strip that started the check.
    auto boxes = std::make_shared<QtMessageBoxes>(nullptr);
    module.SetVersionCheck([&module, boxes](platform::ui::ViewRef<CKBToolBarCtrl> strip) {
        const auto presenter = std::make_shared<QtUpdatePresenter>(
            [&module] {
                for (CKBToolBarCtrl* live : module.LiveStrips()) {
                    live->Lock();
                }
            },
            [strip]() -> QWidget* {
                const auto shown = strip.Lock();
                return shown ? shown->window() : nullptr;
            });
        RunVersionCheck(module.Account(), module.Ui(),
                        platform::ui::ViewRef<UpdatePresenter>(std::weak_ptr<UpdatePresenter>(presenter)),
                        platform::ui::ViewRef<platform::ui::MessageBoxes>(std::weak_ptr<platform::ui::MessageBoxes>(boxes)));

    });
}
