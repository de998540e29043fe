#pragma once

#include <QDialog>
#include <QPointer>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "messaging/composer_rules.h"
#include "platform/tasks/task_runner.h"
#include "platform/ui/composer_opening.h"
#include "platform/ui/composer_view.h"
#include "platform/ui/message_box.h"
#include "platform/ui/prompts.h"
#include "platform/ui/ui_dispatcher.h"
#include "service/account_context.h"

class AddressCheckModel;
class PictureAttachment;
class QLabel;
class QLineEdit;
class QListView;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
struct ComposerSendReport;
namespace imaging {
struct PixelBuffer;
}

// What a composer works with: the account, the module's runner for its sends and picture
// work, the UI thread's dispatcher, and the UI-thread message boxes and prompts (the
// composer hands its workers proxies of them).
struct ComposerServices {
    AccountContext account;
    platform::tasks::TaskRunner* runner = &platform::tasks::ModuleTaskRunner();
    std::shared_ptr<platform::ui::UiDispatcher> ui;
    std::shared_ptr<platform::ui::MessageBoxes> boxes;
    std::shared_ptr<platform::ui::Prompts> prompts;
};

// The message composer: an SMS, or an MMS with a subject and one picture, to recipients
// typed into "Send to" or checked in the address-book list. Its sends and its picture
// work run on workers; they reach the dialog through proxies, so it may close at any
// time. Window-modal over the window that opened it; deletes itself when closed.
class CSendMessageDialog final : public QDialog, public platform::ui::ComposerView {
    Q_OBJECT

public:
    CSendMessageDialog(ComposerServices services, const ComposerOpening& opening, QWidget* parent);
    ~CSendMessageDialog() override;

    ComposerMode Mode() const { return m_mode; }
    bool KeepsQuiet() const { return m_keepsQuiet; }
    bool Sending() const { return m_sending; }
    bool PictureBusy() const { return m_pictureOperation != 0; }
    std::shared_ptr<PictureAttachment> Picture() const { return m_picture; }

    // ComposerView, on the UI thread (workers reach it through a ComposerViewProxy).
    bool IsVisible() override;
    std::u16string Text() override;
    std::u16string Recipients() override;
    std::u16string Subject() override;
    bool HasPicture() override;
    void SetRecipients(const std::u16string& text) override;
    void SetStatusLine(const std::u16string& text) override;
    void SetSendEnabled(bool enabled) override;
    void FocusRecipients() override;
    void Close() override;

    // The Add button's work once a file is chosen (the button asks with a file dialog).
    void AddPictureFromFile(const QString& path);
    // The picture download, started at opening when a page handed over an address.
    void DownloadPicture(const QString& address);
    void CancelDownload();
    void RemovePicture();
    void SwitchMode();
    void Send();

    // New content for a composer that is already open (one composer per browser window):
    // it replaces what the composer holds, after the user agreed when that holds
    // something unsent; when the user declines, the composer keeps its content and the
    // new one is dropped. While a send runs the new content is dropped too (the send's
    // closing rule would take it away unseen). Requests that arrive while the question
    // is open leave only the latest to be handed over. UI thread.
    void OfferContent(const ComposerOpening& opening);

public slots:
    void reject() override;  // the closing rule: close box, Escape, cancel

protected:
    void showEvent(QShowEvent* event) override;

private:
    struct PictureOperation;

    void BuildWidgets();
    void ApplyTexts();
    void ApplyLayout();
    void ApplyTextLimit();
    void UpdateCounter();
    void RefillAddressList();
    void OnTextEdited();
    void OnSubjectEdited();
    void OnRecipientsChanged();
    void OnEntryToggled(int row, bool checked);
    void ChoosePictureFile();
    void SendFinished(const ComposerSendReport& outcome);
    void CloseWithoutAsking();
    bool HoldsUnsentContent() const;
    void TakeContent(const ComposerOpening& opening);
    void TakePictureAndFocus(const ComposerOpening& opening);

    // Picture work on a worker: its events reach the dialog on the UI thread, and only
    // while the operation is the current one and not cancelled.
    std::shared_ptr<PictureOperation> StartPictureOperation(bool download);
    void OnPictureProgress(std::uint64_t operation, int position);
    void OnPictureIdle(std::uint64_t operation);
    void OnPicturePreview(std::uint64_t operation, const imaging::PixelBuffer& bitmap);
    void OnPictureFailed(std::uint64_t operation);
    void EndPictureOperation(std::uint64_t operation);
    void ShowPreview(const imaging::PixelBuffer& bitmap, const QString& previewFile);
    void ClearPreview();
    void LoadHistoryPreview();

    std::shared_ptr<PictureAttachment> NewAttachment(const std::shared_ptr<PictureOperation>& operation);
    std::shared_ptr<platform::ui::MessageBoxes> BoxesProxy() const;
    std::shared_ptr<platform::ui::Prompts> PromptsProxy() const;
    std::shared_ptr<platform::ui::ComposerView> ViewProxy();

    ComposerServices m_services;
    ComposerMode m_mode = ComposerMode::Sms;
    bool m_keepsQuiet = false;
    bool m_applying = false;  // a change made by the dialog itself, not an edit
    bool m_sending = false;
    bool m_closeAfterSend = false;
    bool m_hasPreview = false;
    std::function<void()> m_discarded;
    bool m_asking = false;                         // the question of OfferContent is open
    std::optional<ComposerOpening> m_offered;      // the latest content offered meanwhile

    std::shared_ptr<PictureAttachment> m_picture;
    std::uint64_t m_pictureOperation = 0;  // the running picture operation, 0 for none
    std::uint64_t m_nextOperation = 1;
    std::shared_ptr<PictureAttachment> m_operationPicture;  // what the running operation fills
    std::shared_ptr<std::atomic<bool>> m_downloadCancelled;

    QLabel* m_subjectLabel = nullptr;
    QLineEdit* m_subject = nullptr;
    QLabel* m_textLabel = nullptr;
    QPlainTextEdit* m_text = nullptr;
    QLabel* m_counter = nullptr;
    QLabel* m_attachmentLabel = nullptr;
    QPushButton* m_add = nullptr;
    QPushButton* m_remove = nullptr;
    QLabel* m_pictureBox = nullptr;
    QProgressBar* m_progress = nullptr;
    QPushButton* m_cancelDownload = nullptr;
    QLabel* m_recipientInfo = nullptr;
    QLabel* m_sendToLabel = nullptr;
    QLineEdit* m_sendTo = nullptr;
    QLabel* m_searchLabel = nullptr;
    QLineEdit* m_search = nullptr;
    QListView* m_addressList = nullptr;
    AddressCheckModel* m_addressModel = nullptr;
    QPushButton* m_switch = nullptr;
    QLabel* m_status = nullptr;
    QPushButton* m_send = nullptr;
    class QGroupBox* m_contentGroup = nullptr;
    class QGroupBox* m_recipientGroup = nullptr;
};
