/*
 * Builds and runs the send-video prompt, a frameless tool window with an editable recipient box
 * and Send and Close buttons. Construction builds the controls and, when the session is already
 * logged in, fills the recipient list from the shared contact list; Offer then places the prompt
 * at the page view's corner and shows it. Opening the drop-down starts an asynchronous log-in and
 * address-book fetch whose outcome, delivered on the UI thread, refills the list. Send Video!
 * hands a relay request to the task runner and hides the prompt, and RelayDone later closes it on
 * delivery or brings it back with a notice. The m_fetching and m_sending flags keep each
 * background step from being started twice, and QPointer guards let the callbacks outlive a prompt
 * that was closed and deleted.
 */
#include "messaging/qt_send_video_dialog.h"

#include <QFontMetrics>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "config/text_table.h"
#include "contacts/contact_list.h"
#include "contacts/recipient_entries.h"
#include "messaging/video_relay.h"
#include "platform/codepage/codepage.h"
#include "platform/trace/trace.h"
#include "platform/ui/detached_strip_view.h"
#include "platform/ui/qt_view_ref.h"
#include "platform/ui/view_proxies.h"
#include "service/flow_outcome.h"
#include "service/login_session.h"
#include "service/login_step.h"

namespace {

// The prompt's size in dialog units, as its template gives it.
constexpr int kWidthDialogUnits = 164;
constexpr int kHeightDialogUnits = 53;

// The length is passed explicitly because a u16string_view need not end in a terminator.
QString ToQString(std::u16string_view text) {
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

std::u16string ToU16(const QString& text) { return text.toStdU16String(); }

}  // namespace

// The signal is emitted before the base class opens the list, so the fetch starts at once; the
// list first shows the entries already there, and any refill arrives later through FillRecipients.
void CVideoRecipientCombo::showPopup() {
    emit PopupRequested();
    QComboBox::showPopup();
}

// The parent is the page view's top-level window rather than the page view itself, so the tool
// window floats over that window; a null page view gives a parentless prompt.
CSendVideoDialog::CSendVideoDialog(QWidget* pageView, std::u16string videoAddress, std::u16string siteCode,
                                   VideoPromptServices services)
    : QDialog(pageView != nullptr ? pageView->window() : nullptr, Qt::Tool | Qt::FramelessWindowHint),
      m_pageView(pageView),
      m_videoAddress(std::move(videoAddress)),
      m_siteCode(std::move(siteCode)),
      m_services(std::move(services)),
      m_loginView(std::make_unique<platform::ui::DetachedStripView>()) {
    setObjectName(QStringLiteral("sendVideoDialog"));
    // close() therefore deletes the prompt, which is why the worker callbacks and CVideoOffer hold
    // it only through QPointer.
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    BuildControls();
    // When not logged in, the list stays empty until a drop-down fetch succeeds.
    if (m_services.account.session.IsLoggedIn()) {
        FillRecipients();
    }
}

CSendVideoDialog::~CSendVideoDialog() = default;

void CSendVideoDialog::BuildControls() {
    // The prompt's own texts are fixed; what assistive tools read follows the language.
    TextTable& texts = m_services.account.texts;
    // The same text names both the prompt and its Send button for assistive tools.
    const QString sendName = ToQString(texts.Get(u"CorvaneToolbar.sendVideo.button"));
    setWindowTitle(QStringLiteral("Send Video!"));
    setAccessibleName(sendName);
    setAccessibleDescription(ToQString(m_videoAddress));

    // Without a caption the prompt draws its own border, so it stands apart from the page.
    auto* frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("sendVideoFrame"));
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setFrameShadow(QFrame::Raised);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(frame);

    m_label = new QLabel(QStringLiteral("Send &to:"), frame);
    m_label->setObjectName(QStringLiteral("sendToLabel"));
    m_combo = new CVideoRecipientCombo(frame);
    m_combo->setObjectName(QStringLiteral("recipientCombo"));
    // With NoInsert, pressing Enter never adds the typed text as an item, so a refill from the
    // contact list never meets stale typed entries.
    m_combo->setEditable(true);
    m_combo->setInsertPolicy(QComboBox::NoInsert);
    m_combo->setAccessibleName(ToQString(texts.Get(u"sendMessageForm.recipients.label")));
    m_combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_combo->setMinimumContentsLength(12);
    m_label->setBuddy(m_combo);

    m_sendButton = new QPushButton(QStringLiteral("Send Video!"), frame);
    m_sendButton->setObjectName(QStringLiteral("sendVideoButton"));
    m_sendButton->setAccessibleName(sendName);
    m_sendButton->setDefault(true);
    m_closeButton = new QPushButton(QStringLiteral("Close"), frame);
    m_closeButton->setObjectName(QStringLiteral("closeButton"));
    m_closeButton->setAccessibleName(ToQString(texts.Get(u"contactsForm.close.button")));

    auto* grid = new QGridLayout(frame);
    grid->addWidget(m_label, 0, 0);
    grid->addWidget(m_combo, 0, 1);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    buttons->addWidget(m_sendButton);
    buttons->addWidget(m_closeButton);
    grid->addLayout(buttons, 1, 0, 1, 2);
    grid->setColumnStretch(1, 1);

    // Dialog units follow the font: a quarter of the average character width across, an
    // eighth of the line height down.
    const QFontMetrics metrics(font());
    // The multiplication comes before the integer division. For example, with an average character
    // width of 6 and a line height of 16, this gives 164*6/4 = 246 by 53*16/8 = 106 pixels.
    setMinimumSize(kWidthDialogUnits * metrics.averageCharWidth() / 4, kHeightDialogUnits * metrics.height() / 8);
    // The prompt starts at whichever is larger in each direction: the layout's hint or the
    // dialog-unit minimum.
    resize(minimumSizeHint().expandedTo(minimumSize()));

    setTabOrder(m_combo, m_sendButton);
    setTabOrder(m_sendButton, m_closeButton);

    connect(m_sendButton, &QPushButton::clicked, this, &CSendVideoDialog::SendVideo);
    connect(m_closeButton, &QPushButton::clicked, this, &QDialog::close);
    // Each drop-down opening asks for a fetch, and FetchAddressBook drops the request while one is
    // already running.
    connect(m_combo, &CVideoRecipientCombo::PopupRequested, this, &CSendVideoDialog::FetchAddressBook);
    connect(m_combo, &QComboBox::editTextChanged, this, &CSendVideoDialog::UpdateSendButton);
    // This sets the initial state, which is disabled because the box starts empty.
    UpdateSendButton();
}

QString CSendVideoDialog::RecipientText() const { return m_combo->currentText(); }

void CSendVideoDialog::SetRecipientText(const QString& text) { m_combo->setEditText(text); }

// Send stays disabled while a request is out, or when the text is only whitespace; for example, "
// " disables it and " 0170 " enables it.
void CSendVideoDialog::UpdateSendButton() {
    // A blank recipient could only be refused by the relay.
    m_sendButton->setEnabled(!m_sending && !m_combo->currentText().trimmed().isEmpty());
}

void CSendVideoDialog::Offer() {
    // The prompt's size is recomputed before it is shown; the placement itself depends only on the
    // page view's geometry.
    adjustSize();
    PlaceAgainstPageView();
    show();
    raise();
    m_combo->setFocus(Qt::OtherFocusReason);
}

// The top-left corner goes 300 pixels left of and 100 pixels above the page view's bottom-right
// corner, in global coordinates. For example, a 1200x800 view at (0,0) puts the prompt at
// (900,700). With no page view, or one already deleted, the prompt keeps its current position.
void CSendVideoDialog::PlaceAgainstPageView() {
    if (!m_pageView) {
        return;
    }
    const QPoint topLeft = m_pageView->mapToGlobal(QPoint(0, 0));
    move(topLeft.x() + m_pageView->width() - kLeftOfPageRight, topLeft.y() + m_pageView->height() - kAbovePageBottom);
}

void CSendVideoDialog::FillRecipients() {
    // The typed text is saved first because clear() on an editable combo also empties its edit
    // text.
    const QString typed = m_combo->currentText();
    m_combo->clear();
    // With no shared contact list, the list is left empty and only the typed text comes back.
    if (const std::shared_ptr<const ContactList> contacts = SharedContactList()) {
        // The recipient box's entries, in its order.
        const RecipientEntries entries = RecipientEntries::FromContacts(*contacts);
        for (const std::u16string& entry : entries.Labels()) {
            m_combo->addItem(ToQString(entry));
        }
    }
    m_combo->setEditText(typed);  // a refill never takes away what was typed
}

// Only one fetch runs at a time. The strip view, boxes and prompts are wrapped in proxies bound to
// the UI dispatcher, and the boxes and prompts are held only weakly. The completion checks that
// the prompt still exists before touching it.
void CSendVideoDialog::FetchAddressBook() {
    if (m_fetching) {
        return;
    }
    using namespace platform::ui;
    const auto& ui = m_services.ui;
    auto view = std::make_shared<StripViewProxy>(ui, QtViewRef<StripView>(this, m_loginView.get()));
    auto boxes = std::make_shared<MessageBoxesProxy>(ui, ViewRef<MessageBoxes>(std::weak_ptr(m_services.boxes)));
    auto prompts = std::make_shared<PromptsProxy>(ui, ViewRef<Prompts>(std::weak_ptr(m_services.prompts)));
    QPointer<CSendVideoDialog> self(this);
    auto done = OnUiThread<LoginStepOutcome>(ui, [self](LoginStepOutcome outcome) {
        if (!self) {
            return;
        }
        self->m_fetching = false;
        // m_fetching is cleared on every outcome, but the list is refilled and the signal emitted
        // only when the log-in succeeded.
        if (outcome.LoggedIn()) {
            self->FillRecipients();
            emit self->RecipientsRefreshed();
        }
    });
    // m_fetching takes the return value, so a fetch that could not be started does not block later
    // drop-down openings.
    m_fetching = EnsureLoginAsync(view, boxes, prompts, m_services.addressBook, true, m_services.account,
                                  std::move(done), m_services.runner);
}

// Everything the worker needs is copied into the request and lambda captures, so the worker never
// touches the prompt. The relay address is read from the text table and converted to UTF-8, and
// m_smsText is sent empty.
void CSendVideoDialog::SendVideo() {
    if (m_sending) {
        return;
    }
    // The recipient is kept so Recipient() still reports what was sent after the text box changes.
    m_recipient = VideoRelayRecipient(ToU16(m_combo->currentText()));
    const VideoRelayRequest request{m_videoAddress, m_siteCode, m_recipient, m_smsText};
    const std::string relay = platform::codepage::Utf16ToUtf8(m_services.account.texts.Get(u"Toolbar.video.relay"));
    const long timeout = m_services.account.texts.GetNumber(u"Toolbar.timeout");

    QPointer<CSendVideoDialog> self(this);
    // The page view is guarded separately so a failure notice can still be placed near it after
    // the prompt itself is gone.
    QPointer<QWidget> pageView = m_pageView;
    TextTable* texts = &m_services.account.texts;
    // If the prompt is still alive, it handles the result itself. If it was closed meanwhile, only
    // a failure is shown to the user, and a delivery passes silently.
    auto done = OnUiThread<int>(m_services.ui, [self, pageView, texts](int result) {
        if (self) {
            self->RelayDone(result);
        } else if (result != kVideoRelayDelivered) {
            ShowVideoRelayNotice(pageView, result, *texts);  // the prompt was closed meanwhile
        }
    });
    const bool started = m_services.runner.Start("video relay", [request, relay, timeout, done](std::stop_token) {
        done(VideoRelaySend(request, relay, timeout));
    });
    // When the runner refuses the task, m_sending stays false, so Send stays enabled and the
    // prompt stays visible.
    if (!started) {
        platform::trace::Line(std::string_view("video prompt: the relay request could not be started"));
        return;  // the module is closing; the prompt stays as it is
    }
    // The flag is set only after a successful start. The prompt is hidden rather than closed so
    // that it survives until RelayDone.
    m_sending = true;
    UpdateSendButton();
    hide();  // the request goes on in the background
}

// m_sending is cleared first so the Send button reflects the new state before any signal goes out.
// On delivery, RelayFinished is emitted before close() deletes the prompt; on failure, it is
// emitted after the prompt is shown again.
void CSendVideoDialog::RelayDone(int result) {
    m_sending = false;
    UpdateSendButton();
    if (result == kVideoRelayDelivered) {
        emit RelayFinished(result);
        close();
        return;
    }
    // Back with what was typed, so the user may try again or close it.
    show();
    raise();
    // The notice sits on the page view's window while that view exists, and on the prompt's window
    // otherwise.
    ShowVideoRelayNotice(m_pageView ? m_pageView.data() : this, result, m_services.account.texts);
    emit RelayFinished(result);
}

// The trace tells the no-connection result apart from the others, but the user always sees the
// same connection-error text. The notice's parent is near's window, or none when near is null.
// Because of WA_DeleteOnClose it deletes itself when dismissed, and it is returned so callers can
// reach it.
QWidget* ShowVideoRelayNotice(QWidget* near, int result, TextTable& texts) {
    // The relay is reached like the service, so its failures read as the toolbar's other
    // communication errors; whether it refused or could not be reached is traced only.
    platform::trace::Line(result == kVideoRelayNoConnection
                              ? std::string_view("video prompt: the relay address is not usable")
                              : std::string_view("video prompt: the relay did not take the request"));
    const QString text = ToQString(texts.Get(u"CorvaneToolbar.sendSMS.connectionError.caption"));
    auto* notice = new QMessageBox(QMessageBox::Critical, ToQString(texts.Get(u"application.name")), text,
                                   QMessageBox::Ok, near != nullptr ? near->window() : nullptr);
    notice->setObjectName(QStringLiteral("videoRelayNotice"));
    notice->setAccessibleName(text);
    notice->setAttribute(Qt::WA_DeleteOnClose);
    notice->setWindowModality(Qt::NonModal);
    notice->show();
    return notice;
}
