/*
 * Implements the SMS/MMS composer window: it builds the widgets, applies the language texts,
 * switches between the SMS and MMS layouts, keeps the address-book list in step with the
 * recipients box and owns the PictureAttachment of the MMS picture. A send hands a ComposerContext
 * made of thread proxies to an asynchronous SMS or MMS send, and SendFinished, posted back to the
 * UI thread, decides whether the window closes. Changes made by code are bracketed by m_applying
 * so the edit handlers do not take them as the user's, and m_asking, m_offered and m_sending make
 * content offered by a page wait for, or yield to, an open question or a running send.
 */
#include "messaging/qt_send_message_dialog.h"

#include <QApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QTextCursor>
#include <QVBoxLayout>

#include "config/text_table.h"
#include "contacts/contact_list.h"
#include "messaging/mms_post_send.h"
#include "messaging/picture_attachment.h"
#include "messaging/qt_address_check_model.h"
#include "messaging/sms_dispatch.h"
#include "platform/ui/qt_view_ref.h"
#include "platform/ui/view_proxies.h"
#include "service/flow_outcome.h"

namespace {

// The picture box's inner size, the same numbers as kPreviewBox; the label is made 4 pixels larger
// each way to leave room for its frame.
constexpr int kPictureBoxWidth = 149;
constexpr int kPictureBoxHeight = 125;

// Q converts UTF-16 text to a QString and U converts back.
QString Q(const std::u16string& text) { return QString::fromStdU16String(text); }
std::u16string U(const QString& text) { return text.toStdU16String(); }

}  // namespace

CSendMessageDialog::CSendMessageDialog(ComposerServices services, const ComposerOpening& opening, QWidget* parent)
    : QDialog(parent),
      m_services(std::move(services)),
      m_mode(opening.mms ? ComposerMode::Mms : ComposerMode::Sms),
      m_keepsQuiet(opening.keepsQuiet),
      m_discarded(opening.discarded) {
    setObjectName(QStringLiteral("composer"));
    // The dialog deletes itself when closed, after which the launcher's QPointer and the QPointers
    // held by the send's callback read null.
    setAttribute(Qt::WA_DeleteOnClose);
    // Window-modal: only the parent's window is blocked, not the whole application.
    setWindowModality(Qt::WindowModal);
    setWindowIcon(QApplication::windowIcon());
    m_picture = NewAttachment(nullptr);
    BuildWidgets();
    ApplyTexts();

    // m_applying makes the edit handlers ignore these initial values, so m_keepsQuiet and the Send
    // button keep what the opening set; the recipient list is still rechecked.
    m_applying = true;
    // Stored raw here; showEvent unescapes the text and collapses the recipient separators when
    // the window is shown.
    m_text->setPlainText(Q(opening.text));
    m_subject->setText(Q(opening.subject));
    m_sendTo->setText(Q(opening.recipients));
    m_applying = false;

    // Disabled as well as hidden, so no keyboard route reaches SwitchMode when the texts do not
    // allow the switch.
    if (!ComposerCanSwitchMode(m_services.account.texts)) {
        m_switch->hide();
        m_switch->setEnabled(false);
    }
    // Filled from the shared contact list with the recipients text and the still empty search
    // text.
    RefillAddressList();
    TakePictureAndFocus(opening);
}

void CSendMessageDialog::OfferContent(const ComposerOpening& opening) {
    // While the discard question is open, a newer offer only replaces the stored one, so the
    // answer applies to the last offer made.
    if (m_asking) {
        m_offered = opening;  // the open question decides for the latest request
        return;
    }
    // During a send an offer is dropped, so the message being sent is never replaced.
    if (m_sending) return;
    // With nothing to lose, the new content is taken without asking.
    if (!HoldsUnsentContent()) {
        TakeContent(opening);
        return;
    }
    m_asking = true;
    m_offered = opening;
    // Confirm runs a modal loop in which the user may close the composer; the QPointer tells
    // whether this dialog still exists afterwards.
    const QPointer<CSendMessageDialog> self(this);
    const bool replace = m_services.prompts->Confirm(platform::ui::Confirmation::DiscardChanges);
    if (!self) return;  // closed while the question was open
    m_asking = false;
    // Read after the question, so an offer stored by a nested call during it is the one taken.
    const ComposerOpening offered = std::move(*m_offered);
    m_offered.reset();
    // A Cancel keeps the current content, and so does a send that started while the question was
    // open.
    if (!replace || m_sending) return;
    if (m_discarded) m_discarded();  // as when closing: the confirming Enter must not reach the strip
    TakeContent(offered);
}

bool CSendMessageDialog::HoldsUnsentContent() const {
    const ComposerContent content{m_mode, m_text->toPlainText().isEmpty(), m_subject->text().isEmpty(), m_hasPreview};
    // Nothing is at stake when the composer came in quiet (m_keepsQuiet, cleared by the user's
    // edits) or ComposerHoldsNothing finds the mode, empty text, empty subject and preview flag
    // hold nothing.
    return !m_keepsQuiet && !ComposerHoldsNothing(content);
}

void CSendMessageDialog::TakeContent(const ComposerOpening& opening) {
    // Whatever picture work runs belongs to the old content: its results are ignored.
    CancelDownload();
    EndPictureOperation(m_pictureOperation);
    m_picture->Remove();
    // A fresh attachment replaces the old one, so a worker still holding the old attachment cannot
    // fill in the new content's paths.
    m_picture = NewAttachment(nullptr);
    ClearPreview();

    m_mode = opening.mms ? ComposerMode::Mms : ComposerMode::Sms;
    m_keepsQuiet = opening.keepsQuiet;
    m_discarded = opening.discarded;
    m_applying = true;
    // As when a composer is shown: the text may come XML-escaped.
    m_text->setPlainText(Q(UnescapeComposerText(opening.text)));
    m_text->moveCursor(QTextCursor::End);
    m_subject->setText(Q(opening.subject));
    // The separators are collapsed here, as showEvent does for a composer being shown.
    m_sendTo->setText(Q(CollapseRecipientSeparators(opening.recipients)));
    m_search->clear();
    m_applying = false;
    m_status->clear();
    // Send is switched on for the new content unless a send is running, which still owns the
    // button.
    if (!m_sending) m_send->setEnabled(true);
    // Shows the new mode's title, text limit, counter and picture buttons.
    ApplyLayout();
    RefillAddressList();
    TakePictureAndFocus(opening);
}

// The last steps of taking an opening's content: its picture (the logged one, or a
// page's address to download) and the focus.
void CSendMessageDialog::TakePictureAndFocus(const ComposerOpening& opening) {
    // Only the first logged picture path is used; an empty first path means no picture.
    if (!opening.picturePaths.empty() && !opening.picturePaths.front().empty()) {
        m_picture->OpenFromHistory(opening.picturePaths.front());
        LoadHistoryPreview();
    }
    if (!opening.pictureAddress.empty()) DownloadPicture(Q(opening.pictureAddress));
    // Only SMS moves the focus to the text; in MMS mode it is left where it is.
    if (m_mode == ComposerMode::Sms) m_text->setFocus(Qt::OtherFocusReason);
}

CSendMessageDialog::~CSendMessageDialog() {
    // A download still running stops now and leaves no file behind.
    if (m_downloadCancelled) m_downloadCancelled->store(true);
}

void CSendMessageDialog::BuildWidgets() {
    m_contentGroup = new QGroupBox(this);
    m_contentGroup->setObjectName(QStringLiteral("contentGroup"));
    m_subjectLabel = new QLabel(m_contentGroup);
    m_subject = new QLineEdit(m_contentGroup);
    m_subject->setObjectName(QStringLiteral("subjectEdit"));
    m_subject->setMaxLength(255);
    m_textLabel = new QLabel(m_contentGroup);
    m_text = new QPlainTextEdit(m_contentGroup);
    m_text->setObjectName(QStringLiteral("textEdit"));
    // Tab moves to the next widget instead of typing a tab into the message.
    m_text->setTabChangesFocus(true);
    m_counter = new QLabel(m_contentGroup);
    m_counter->setObjectName(QStringLiteral("counterLabel"));
    m_counter->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_attachmentLabel = new QLabel(m_contentGroup);
    m_add = new QPushButton(m_contentGroup);
    m_add->setObjectName(QStringLiteral("addPictureButton"));
    m_add->setIcon(QIcon(QStringLiteral(":/composer/composer_add_picture.svg")));
    m_remove = new QPushButton(m_contentGroup);
    m_remove->setObjectName(QStringLiteral("removePictureButton"));
    m_remove->setIcon(QIcon(QStringLiteral(":/composer/composer_remove_picture.svg")));
    m_pictureBox = new QLabel(m_contentGroup);
    m_pictureBox->setObjectName(QStringLiteral("pictureBox"));
    m_pictureBox->setFixedSize(kPictureBoxWidth + 4, kPictureBoxHeight + 4);
    m_pictureBox->setFrameShape(QFrame::StyledPanel);
    m_pictureBox->setAlignment(Qt::AlignCenter);
    m_progress = new QProgressBar(m_contentGroup);
    m_progress->setObjectName(QStringLiteral("pictureProgress"));
    m_progress->setRange(0, 100);
    // The progress bar and the download's Cancel button stay hidden until a picture operation
    // shows them.
    m_progress->hide();
    m_cancelDownload = new QPushButton(m_contentGroup);
    m_cancelDownload->setObjectName(QStringLiteral("cancelDownloadButton"));
    m_cancelDownload->hide();

    auto* pictureButtons = new QHBoxLayout;
    pictureButtons->addWidget(m_add);
    pictureButtons->addWidget(m_remove);
    pictureButtons->addStretch(1);
    auto* pictureColumn = new QVBoxLayout;
    pictureColumn->addLayout(pictureButtons);
    pictureColumn->addWidget(m_pictureBox, 0, Qt::AlignLeft);
    auto* progressRow = new QHBoxLayout;
    progressRow->addWidget(m_progress, 1);
    progressRow->addWidget(m_cancelDownload);
    pictureColumn->addLayout(progressRow);

    auto* content = new QGridLayout(m_contentGroup);
    content->addWidget(m_subjectLabel, 0, 0);
    content->addWidget(m_subject, 0, 1);
    content->addWidget(m_textLabel, 1, 0, Qt::AlignTop);
    content->addWidget(m_text, 1, 1);
    content->addWidget(m_counter, 2, 1);
    content->addWidget(m_attachmentLabel, 3, 0, Qt::AlignTop);
    content->addLayout(pictureColumn, 3, 1);
    content->setRowStretch(1, 1);
    m_subjectLabel->setBuddy(m_subject);
    m_textLabel->setBuddy(m_text);

    m_recipientGroup = new QGroupBox(this);
    m_recipientGroup->setObjectName(QStringLiteral("recipientGroup"));
    m_recipientInfo = new QLabel(m_recipientGroup);
    m_recipientInfo->setObjectName(QStringLiteral("recipientInfoLabel"));
    m_recipientInfo->setWordWrap(true);
    m_sendToLabel = new QLabel(m_recipientGroup);
    m_sendTo = new QLineEdit(m_recipientGroup);
    m_sendTo->setObjectName(QStringLiteral("sendToEdit"));
    m_searchLabel = new QLabel(m_recipientGroup);
    m_search = new QLineEdit(m_recipientGroup);
    m_search->setObjectName(QStringLiteral("searchEdit"));
    m_search->setClearButtonEnabled(true);
    m_addressModel = new AddressCheckModel(this);
    // A check in the list goes to OnEntryToggled, which asks the list and rewrites the recipients
    // box.
    m_addressModel->toggled = [this](int row, bool checked) { OnEntryToggled(row, checked); };
    m_addressList = new QListView(m_recipientGroup);
    m_addressList->setObjectName(QStringLiteral("addressList"));
    m_addressList->setModel(m_addressModel);
    m_addressList->setUniformItemSizes(true);
    m_sendToLabel->setBuddy(m_sendTo);
    m_searchLabel->setBuddy(m_search);

    auto* recipients = new QVBoxLayout(m_recipientGroup);
    recipients->addWidget(m_recipientInfo);
    recipients->addWidget(m_sendToLabel);
    recipients->addWidget(m_sendTo);
    recipients->addWidget(m_searchLabel);
    recipients->addWidget(m_search);
    recipients->addWidget(m_addressList, 1);

    m_switch = new QPushButton(this);
    m_switch->setObjectName(QStringLiteral("switchModeButton"));
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("statusLine"));
    m_status->setWordWrap(true);
    QFont bold = m_status->font();
    bold.setBold(true);
    m_status->setFont(bold);
    m_send = new QPushButton(this);
    m_send->setObjectName(QStringLiteral("sendButton"));
    m_send->setIcon(QIcon(QStringLiteral(":/composer/composer_send.svg")));
    // Enter in a box must not send by accident: no button is the default one, and
    // Ctrl+Enter sends.
    for (QPushButton* button : {m_add, m_remove, m_cancelDownload, m_switch, m_send}) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }
    // Ctrl with the main Return key sends, and only while Send is enabled, the same rule as a
    // click.
    auto* sendShortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return), this);
    connect(sendShortcut, &QShortcut::activated, this, [this] {
        if (m_send->isEnabled()) Send();
    });

    auto* columns = new QHBoxLayout;
    columns->addWidget(m_contentGroup, 3);
    columns->addWidget(m_recipientGroup, 2);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(m_switch);
    bottom->addWidget(m_status, 1);
    bottom->addWidget(m_send);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(columns, 1);
    layout->addLayout(bottom);
    resize(720, 460);

    connect(m_text, &QPlainTextEdit::textChanged, this, &CSendMessageDialog::OnTextEdited);
    connect(m_subject, &QLineEdit::textChanged, this, &CSendMessageDialog::OnSubjectEdited);
    connect(m_sendTo, &QLineEdit::textChanged, this, &CSendMessageDialog::OnRecipientsChanged);
    // Each change in the search box refills the list.
    connect(m_search, &QLineEdit::textChanged, this, &CSendMessageDialog::RefillAddressList);
    // A double click flips the row's check through the same path as its check box; a row past the
    // list's end is ignored.
    connect(m_addressList, &QListView::doubleClicked, this, [this](const QModelIndex& index) {
        const auto& entries = m_addressModel->List().Entries();
        if (index.isValid() && static_cast<std::size_t>(index.row()) < entries.size()) {
            OnEntryToggled(index.row(), !entries[static_cast<std::size_t>(index.row())].checked);
        }
    });
    connect(m_add, &QPushButton::clicked, this, &CSendMessageDialog::ChoosePictureFile);
    connect(m_remove, &QPushButton::clicked, this, &CSendMessageDialog::RemovePicture);
    connect(m_cancelDownload, &QPushButton::clicked, this, &CSendMessageDialog::CancelDownload);
    connect(m_switch, &QPushButton::clicked, this, &CSendMessageDialog::SwitchMode);
    connect(m_send, &QPushButton::clicked, this, &CSendMessageDialog::Send);
}

void CSendMessageDialog::ApplyTexts() {
    TextTable& texts = m_services.account.texts;
    auto text = [&texts](std::u16string_view key) { return Q(texts.Get(key)); };
    m_contentGroup->setTitle(text(u"sendMessageForm.addContent.groupBox"));
    m_subjectLabel->setText(text(u"sendMessageForm.enterSubject.label"));
    m_subject->setAccessibleName(m_subjectLabel->text());
    m_textLabel->setText(text(u"sendMessageForm.enterText.label"));
    m_text->setAccessibleName(m_textLabel->text());
    m_counter->setAccessibleName(text(u"sendMessageForm.counter.label"));
    m_attachmentLabel->setText(text(u"sendMessageForm.addAttachment.label"));
    m_add->setText(text(u"sendMessageForm.addAttachment.button"));
    m_add->setAccessibleName(m_add->text());
    m_remove->setText(text(u"sendMessageForm.removeAttachment.button"));
    m_remove->setAccessibleName(m_remove->text());
    m_pictureBox->setAccessibleName(m_attachmentLabel->text());
    m_progress->setAccessibleName(m_attachmentLabel->text());
    // The download's Cancel button reuses the confirmation window's cancel text.
    m_cancelDownload->setText(text(u"sendMessageForm.confirmation.window.cancel"));
    m_cancelDownload->setAccessibleName(m_cancelDownload->text());
    m_recipientGroup->setTitle(text(u"sendMessageForm.addRecipient.groupBox"));
    m_recipientInfo->setText(text(u"sendMessageForm.addRecipientInfo.label"));
    m_sendToLabel->setText(text(u"sendMessageForm.recipients.label"));
    m_sendTo->setAccessibleName(m_sendToLabel->text());
    m_searchLabel->setText(text(u"sendMessageForm.search.label"));
    m_search->setAccessibleName(m_searchLabel->text());
    m_addressList->setAccessibleName(m_recipientGroup->title());
    // The status line's accessible name is the history form's status column text.
    m_status->setAccessibleName(text(u"historyForm.column.status"));
    m_send->setText(text(u"sendMessageForm.send.button"));
    m_send->setAccessibleName(m_send->text());
}

// --- Layout of a mode -------------------------------------------------------------

void CSendMessageDialog::ApplyLayout() {
    TextTable& texts = m_services.account.texts;
    const bool sms = m_mode == ComposerMode::Sms;
    setWindowTitle(Q(texts.Get(sms ? u"sendMessageForm.windowSMS.title" : u"sendMessageForm.windowMMS.title")));
    // The limit is applied before the counter, so the counter shows the trimmed length.
    ApplyTextLimit();
    UpdateCounter();
    m_subject->setEnabled(!sms);
    // Add is offered only in MMS with no preview and no picture operation running
    // (m_pictureOperation 0); Remove only when a preview is shown.
    m_add->setEnabled(!sms && !m_hasPreview && m_pictureOperation == 0);
    m_remove->setEnabled(!sms && m_hasPreview);
    m_pictureBox->setEnabled(!sms);
    m_switch->setText(Q(texts.Get(sms ? u"sendMessageForm.changeMessageTypeToMMS.button"
                                      : u"sendMessageForm.changeMessageTypeToSMS.button")));
    m_switch->setAccessibleName(m_switch->text());
}

void CSendMessageDialog::ApplyTextLimit() {
    const auto limit = static_cast<qsizetype>(ComposerTextLimit(m_mode, m_services.account.texts));
    const QString text = m_text->toPlainText();
    if (text.size() <= limit) return;
    // std::exchange keeps an outer m_applying, so a trim during TakeContent or showEvent does not
    // end that bracket early; the trim itself never counts as an edit.
    const bool wasApplying = std::exchange(m_applying, true);
    // Example: a limit of 10 on a 12-character text keeps its first 10 characters, and the cursor
    // goes to the end.
    m_text->setPlainText(text.left(limit));
    m_text->moveCursor(QTextCursor::End);
    m_applying = wasApplying;
}

void CSendMessageDialog::UpdateCounter() {
    // MMS shows no counter: the label is emptied.
    m_counter->setText(m_mode == ComposerMode::Sms
                           ? Q(ComposerCounterText(static_cast<std::size_t>(m_text->toPlainText().size())))
                           : QString());
}

void CSendMessageDialog::SwitchMode() {
    if (m_mode == ComposerMode::Sms) {
        // Going to MMS keeps the text, subject and recipients as they are.
        m_mode = ComposerMode::Mms;
    } else {
        m_mode = ComposerMode::Sms;
        // Leaving MMS stops any download and drops the picture and its preview, since an SMS
        // carries none.
        CancelDownload();
        m_picture->Remove();
        ClearPreview();
    }
    ApplyLayout();
}

void CSendMessageDialog::showEvent(QShowEvent* event) {
    m_applying = true;
    // Done at every show: the text is unescaped and the separators collapsed, inside m_applying so
    // neither counts as an edit.
    m_text->setPlainText(Q(UnescapeComposerText(U(m_text->toPlainText()))));
    m_text->moveCursor(QTextCursor::End);
    m_sendTo->setText(Q(CollapseRecipientSeparators(U(m_sendTo->text()))));
    m_applying = false;
    ApplyLayout();
    // The checks follow the recipients box as it now stands.
    m_addressModel->List().CheckFromRecipients(U(m_sendTo->text()));
    m_addressModel->ChecksChanged();
    QDialog::showEvent(event);
}

// --- Edits and the address-book list ------------------------------------------------

void CSendMessageDialog::OnTextEdited() {
    if (m_applying) return;
    ApplyTextLimit();
    // Any edit turns Send back on once there is a recipient, also after an empty-message refusal
    // left it off, but never during a send.
    if (!m_sendTo->text().isEmpty() && !m_sending) m_send->setEnabled(true);
    // Typed text makes the content the user's, so closing now asks first.
    m_keepsQuiet = false;
    UpdateCounter();
}

void CSendMessageDialog::OnSubjectEdited() {
    if (m_applying) return;
    if (!m_sendTo->text().isEmpty() && !m_sending) m_send->setEnabled(true);
    m_keepsQuiet = false;  // a typed subject is as much the user's as a typed text
}

void CSendMessageDialog::OnRecipientsChanged() {
    if (!m_applying) {
        if (!m_sending) m_send->setEnabled(true);
        // Only a change made while the window is visible counts as the user's; the list is
        // rechecked for every change, those made by code included.
        if (isVisible()) m_keepsQuiet = false;
    }
    m_addressModel->List().CheckFromRecipients(U(m_sendTo->text()));
    m_addressModel->ChecksChanged();
}

void CSendMessageDialog::RefillAddressList() {
    // The shared pointer keeps the contact list alive while Fill reads it.
    const std::shared_ptr<const ContactList> contacts = SharedContactList();
    m_addressModel->List().Fill(contacts.get(), U(m_sendTo->text()), U(m_search->text()));
    m_addressModel->Reload();
}

void CSendMessageDialog::OnEntryToggled(int row, bool checked) {
    if (row < 0) return;
    // SetChecked gives the new recipients text, or nothing, in which case the box is left as it
    // is.
    const std::optional<std::u16string> sendTo =
        m_addressModel->List().SetChecked(static_cast<std::size_t>(row), checked, U(m_sendTo->text()));
    if (sendTo) m_sendTo->setText(Q(*sendTo));  // re-checks the list from the new text
    // Runs either way, so a refused check is drawn with the list's state again.
    m_addressModel->ChecksChanged();
}

// --- Send -----------------------------------------------------------------------------

std::shared_ptr<platform::ui::MessageBoxes> CSendMessageDialog::BoxesProxy() const {
    // Built over a weak_ptr to the message boxes and m_services.ui, so the worker that gets this
    // proxy never owns the boxes.
    return std::make_shared<platform::ui::MessageBoxesProxy>(
        m_services.ui, platform::ui::ViewRef<platform::ui::MessageBoxes>(
                           std::weak_ptr<platform::ui::MessageBoxes>(m_services.boxes)));
}

std::shared_ptr<platform::ui::Prompts> CSendMessageDialog::PromptsProxy() const {
    return std::make_shared<platform::ui::PromptsProxy>(
        m_services.ui,
        platform::ui::ViewRef<platform::ui::Prompts>(std::weak_ptr<platform::ui::Prompts>(m_services.prompts)));
}

std::shared_ptr<platform::ui::ComposerView> CSendMessageDialog::ViewProxy() {
    // The view proxy wraps this dialog through QtViewRef; the send worker calls it in place of the
    // dialog.
    return std::make_shared<platform::ui::ComposerViewProxy>(
        m_services.ui, platform::ui::QtViewRef<platform::ui::ComposerView>(this));
}

void CSendMessageDialog::Send() {
    if (m_sending) return;
    // The context carries proxies rather than the dialog, so the worker reaches the view, boxes
    // and prompts through m_services.ui.
    ComposerContext context{ViewProxy(), BoxesProxy(), PromptsProxy(), m_services.account, *m_services.runner};
    // Posted to the UI thread; the QPointer drops a report that arrives after the window was
    // deleted.
    auto done = OnUiThread<ComposerSendReport>(
        m_services.ui, [self = QPointer<CSendMessageDialog>(this)](ComposerSendReport outcome) {
            if (self) self->SendFinished(outcome);
        });
    bool started = false;
    if (m_mode == ComposerMode::Sms) {
        started = ComposerSendAsync(std::move(context), std::move(done));
    } else {
        // The common steps that SMS runs inside ComposerSend; the question is asked here,
        // on the UI thread, before the worker starts.
        SetStatusLine(u"");
        SetSendEnabled(false);
        // A hidden composer sends nothing and leaves Send off.
        if (!isVisible()) return;
        if (m_text->toPlainText().isEmpty() && m_subject->text().isEmpty() && !m_hasPreview &&
            !m_services.prompts->Confirm(platform::ui::Confirmation::SendEmptyMessage)) {
            return;  // Send stays off until the next edit
        }
        // m_picture is shared with the MMS worker, which prepares the picture for the request.
        started = MmsPostSendAsync(std::move(context), m_picture, std::move(done));
    }
    // m_sending is set only when a worker started; a refused start turns Send back on at once.
    m_sending = started;
    if (!started) SetSendEnabled(true);
}

void CSendMessageDialog::SendFinished(const ComposerSendReport& outcome) {
    m_sending = false;
    if (outcome.result == ComposerSendResult::NoConnection) {
        // Nothing was posted: the message stays here to be sent again, and the user is
        // told why instead of seeing the composer vanish.
        m_closeAfterSend = false;
        SetSendEnabled(true);
        // The connection error box appears only for an unreachable service; other NoConnection
        // reports show no box from here.
        if (outcome.report.outcome == SendOutcome::Unreachable) {
            TextTable& texts = m_services.account.texts;
            m_services.boxes->Show({texts.Get(u"CorvaneToolbar.sendSMS.connectionError.caption"),
                                    texts.Get(u"application.name"), platform::ui::Icon::Error});
        }
        return;
    }
    // A Close during the send only set m_closeAfterSend; the window closes now, and the flag is
    // cleared for the next send.
    if (std::exchange(m_closeAfterSend, false)) CloseWithoutAsking();
}

// --- ComposerView -----------------------------------------------------------------------

bool CSendMessageDialog::IsVisible() { return isVisible(); }
std::u16string CSendMessageDialog::Text() { return U(m_text->toPlainText()); }
std::u16string CSendMessageDialog::Recipients() { return U(m_sendTo->text()); }
std::u16string CSendMessageDialog::Subject() { return U(m_subject->text()); }
// Reports the shown preview, not whether m_picture holds a source.
bool CSendMessageDialog::HasPicture() { return m_hasPreview; }
// Setting the recipients also rechecks the address list through OnRecipientsChanged.
void CSendMessageDialog::SetRecipients(const std::u16string& text) { m_sendTo->setText(Q(text)); }
void CSendMessageDialog::SetStatusLine(const std::u16string& text) { m_status->setText(Q(text)); }
void CSendMessageDialog::SetSendEnabled(bool enabled) { m_send->setEnabled(enabled); }
void CSendMessageDialog::FocusRecipients() { m_sendTo->setFocus(Qt::OtherFocusReason); }

void CSendMessageDialog::Close() {
    // The send's closing rule; when the send turns out not to have reached the service
    // the composer stays (SendFinished decides).
    if (m_sending) {
        // The window closes in SendFinished, unless the send reports NoConnection.
        m_closeAfterSend = true;
        return;
    }
    CloseWithoutAsking();
}

// --- Closing ------------------------------------------------------------------------------

void CSendMessageDialog::CloseWithoutAsking() { done(QDialog::Accepted); }

// Escape and the close box come here: with nothing to lose the window closes at once, otherwise
// only after the discard question is answered OK.
void CSendMessageDialog::reject() {
    if (!HoldsUnsentContent()) {
        QDialog::reject();
        return;
    }
    if (!m_services.prompts->Confirm(platform::ui::Confirmation::DiscardChanges)) return;
    // Runs before the close, as in OfferContent, so the confirming Enter does not reach the strip.
    if (m_discarded) m_discarded();
    QDialog::reject();
}
