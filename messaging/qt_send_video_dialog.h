#pragma once

#include <QComboBox>
#include <QDialog>
#include <QPointer>
#include <memory>
#include <string>

#include "platform/tasks/task_runner.h"
#include "platform/ui/message_box.h"
#include "platform/ui/prompts.h"
#include "platform/ui/strip_view.h"
#include "platform/ui/ui_dispatcher.h"
#include "service/account_context.h"

class QPushButton;
class QLabel;

// What a video prompt works through: the account it logs in with, the dispatcher its
// workers report to, the boxes and login dialog the address-book fetch may show, and the
// runner its workers run on. The toolbar passes the strip's; tests pass their own.
struct VideoPromptServices {
    AccountContext account;
    std::shared_ptr<platform::ui::UiDispatcher> ui;
    std::shared_ptr<platform::ui::MessageBoxes> boxes;
    std::shared_ptr<platform::ui::Prompts> prompts;
    AddressBookCheck& addressBook;
    platform::tasks::TaskRunner& runner;
};

// The recipient list of the prompt: opening its drop-down asks for a fresh address book.
class CVideoRecipientCombo final : public QComboBox {
    Q_OBJECT

public:
    using QComboBox::QComboBox;
    void showPopup() override;

signals:
    void PopupRequested();
};

// The small prompt that offers to send the video of the page just completed to a phone.
// Modeless and without a caption; placed against the page view's bottom-right corner.
// Send Video! hides it while the relay is asked on a worker: it goes once the relay has
// taken the request, and comes back with what was typed, beside a notice, when the
// relay could not be reached or refused. UI thread only.
class CSendVideoDialog final : public QDialog {
    Q_OBJECT

public:
    // Offsets of the prompt's top-left corner from the page view's bottom-right corner.
    static constexpr int kLeftOfPageRight = 300;
    static constexpr int kAbovePageBottom = 100;

    CSendVideoDialog(QWidget* pageView, std::u16string videoAddress, std::u16string siteCode,
                     VideoPromptServices services);
    ~CSendVideoDialog() override;

    // Shows the prompt where it belongs (the page view's corner, when there is one).
    void Offer();

    const std::u16string& VideoAddress() const { return m_videoAddress; }
    const std::u16string& SiteCode() const { return m_siteCode; }
    // The recipient list as resolved by the last Send Video!.
    const std::u16string& Recipient() const { return m_recipient; }
    // True from Send Video! until the relay's outcome is known.
    bool Sending() const { return m_sending; }
    // The typed or picked recipient text.
    QString RecipientText() const;
    void SetRecipientText(const QString& text);

    CVideoRecipientCombo* RecipientCombo() const { return m_combo; }
    QPushButton* SendButton() const { return m_sendButton; }
    QPushButton* CloseButton() const { return m_closeButton; }

signals:
    // The relay's outcome of a Send Video! (VideoRelaySend's 1, 0 or -1), after the
    // prompt has gone or come back.
    void RelayFinished(int result);
    // A refill of the recipient list after a drop-down's address-book fetch.
    void RecipientsRefreshed();

private:

    void BuildControls();
    void PlaceAgainstPageView();
    void FillRecipients();
    void FetchAddressBook();
    void SendVideo();
    void RelayDone(int result);
    void UpdateSendButton();

    QPointer<QWidget> m_pageView;
    std::u16string m_recipient;
    std::u16string m_smsText;  // the relay request carries it; the prompt never fills it
    std::u16string m_videoAddress;
    std::u16string m_siteCode;
    VideoPromptServices m_services;
    // The log-in step's view of the prompt: of the step's calls only the error-reported
    // flag means anything here.
    std::unique_ptr<platform::ui::StripView> m_loginView;
    bool m_fetching = false;
    bool m_sending = false;

    QLabel* m_label = nullptr;
    CVideoRecipientCombo* m_combo = nullptr;
    QPushButton* m_sendButton = nullptr;
    QPushButton* m_closeButton = nullptr;
};

// The small notice that tells of a relay failure or refusal (result 0 or -1): the
// communication-error text, non-modal, gone with its OK button or Escape. Named
// "videoRelayNotice".
QWidget* ShowVideoRelayNotice(QWidget* near, int result, TextTable& texts);
