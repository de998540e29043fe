/*
 * Builds and runs the address-book dialog: a searchable contact list beside six editable fields,
 * with buttons to add, save, delete, cancel, close, send a message or call. One mode value decides
 * which controls are enabled, through ControlsForMode. Selection, search and field signals move
 * the dialog between modes. Three flags (m_filling, m_rebuildingList, m_ignoreSearchChange) keep
 * the program's own changes from being read as user actions. Save and Delete go through
 * StartRequest, which logs in if needed, runs the service request on the task runner and gets the
 * answer back on the UI thread; there the shared list is changed and a refresh started, and
 * RequestEnded gives the dialog's own list the same change. A static QPointer remembers the last
 * dialog built, so OpenContactsDialog can bring a visible one forward instead of opening another.
 */
#include "contacts/qt_contacts_dialog.h"

#include <QEvent>
#include <QFile>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "clicktocall/call_commands.h"
#include "config/text_table.h"
#include "contacts/contacts_dialog_refresh.h"
#include "contacts/qt_contacts_list_model.h"
#include "platform/codepage/codepage.h"
#include "platform/ui/detached_strip_view.h"
#include "platform/ui/view_proxies.h"
#include "service/flow_outcome.h"
#include "service/login_session.h"
#include "service/login_step.h"

namespace {

using platform::ui::Answer;
using platform::ui::Buttons;
using platform::ui::Icon;

// The most characters that can be typed: 30 for the three name fields and 14 for the three number
// fields, as LimitOf chooses them.
constexpr int kTextFieldLimit = 30;
constexpr int kNumberFieldLimit = 14;
// The status line is drawn bold, 14 pixels high, in pure red.
const QColor kInformationColour(255, 0, 0);
constexpr int kInformationPixelSize = 14;

// Indexed by Field, so the order must stay Nick, Given, Family, Mobile, Home, Work; ApplyTexts
// looks labels up by field number.
constexpr std::u16string_view kFieldLabelKeys[CContactsDiag::kFieldCount] = {
    u"contactsForm.NickName.label",    u"contactsForm.FirstName.label",     u"contactsForm.lastName.label",
    u"contactsForm.phoneNumber.label", u"contactsForm.hfphoneNumber.label", u"contactsForm.wfphoneNumber.label"};

// Passes an explicit length, so the view does not need a terminating null.
QString ToQString(std::u16string_view text) {
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

std::u16string ToU16(const QString& text) { return text.toStdU16String(); }

// Depends on the enum order: the number fields come from Mobile onwards. For example, Mobile (3)
// gets 14 and Given (1) gets 30.
int LimitOf(int field) {
    return field >= CContactsDiag::Mobile ? kNumberFieldLimit : kTextFieldLimit;
}

// The toolbar's own pictures, where the plugin links them in; none otherwise.
QIcon ToolbarIcon(const QString& path) { return QFile::exists(path) ? QIcon(path) : QIcon(); }

// There is one slot per process, and every constructor overwrites it. The QPointer turns null when
// its dialog is destroyed (WA_DeleteOnClose), so OpenDialog never hands back a destroyed dialog.
QPointer<CContactsDiag>& OpenSlot() {
    static QPointer<CContactsDiag> open;
    return open;
}

// Runs f with the flag set, then puts the flag back as it was.
template <class F>
void WithFlag(bool& flag, F f) {
    // Puts back the earlier value instead of clearing it, so a nested use leaves an outer one
    // still in force.
    const bool before = flag;
    flag = true;
    f();
    flag = before;
}

}  // namespace

// The widgets must exist before ApplyTexts sets their texts. The "listing" line shown first is
// replaced straight away, by the error text when there is no list or by the empty line
// ShowSelected writes.
CContactsDiag::CContactsDiag(ContactsDialogServices services, std::shared_ptr<const ContactList> list, QWidget* parent)
    : QDialog(parent), m_services(std::move(services)) {
    setObjectName(QStringLiteral("contactsDialog"));
    setWindowIcon(ToolbarIcon(QStringLiteral(":/toolbar/contacts.svg")));
    BuildWidgets();
    ApplyTexts();
    OpenSlot() = this;

    // Opening: the list in display order, nothing selected, the search box focused.
    SetInformationKey(u"contactsForm.informationLabel.communication.listing");
    // Without a list only Close is usable (ErrorOnly mode), so the focus goes there.
    if (!list) {
        SetInformationKey(u"contactsForm.informationLabel.contactListingError");
        SetMode(ContactsDialogMode::ErrorOnly);
        m_close->setFocus();
        return;
    }
    // Nothing is selected yet, so ShowSelected ends in NothingSelected with empty fields and Send
    // and Call disabled.
    ShowList(std::move(list));
    ShowSelected();
    m_search->setFocus();
}

CContactsDiag::~CContactsDiag() = default;

// Also returns null for a dialog that exists but is hidden, for example one not yet opened.
CContactsDiag* CContactsDiag::OpenDialog() {
    CContactsDiag* dialog = OpenSlot().data();
    return dialog != nullptr && dialog->isVisible() ? dialog : nullptr;
}

void CContactsDiag::BuildWidgets() {
    // Parented to the dialog, so Qt deletes the model together with it.
    m_model = new ContactsListModel(this);

    m_searchLabel = new QLabel(this);
    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("contactsSearch"));
    m_search->setClearButtonEnabled(true);
    m_searchLabel->setBuddy(m_search);

    m_list = new QListView(this);
    m_list->setObjectName(QStringLiteral("contactsList"));
    m_list->setModel(m_model);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setUniformItemSizes(true);  // ten thousand rows lay out without measuring each

    // Object names in Field order, matching kFieldLabelKeys.
    static constexpr const char* kEditNames[kFieldCount] = {"contactsNick",   "contactsGiven", "contactsFamily",
                                                            "contactsMobile", "contactsHome",  "contactsWork"};
    m_group = new QGroupBox(this);
    auto* form = new QFormLayout(m_group);
    for (int field = 0; field < kFieldCount; ++field) {
        m_fieldLabels[field] = new QLabel(m_group);
        m_edits[field] = new QLineEdit(m_group);
        m_edits[field]->setObjectName(QString::fromLatin1(kEditNames[field]));
        // The dialog filters each edit's events, so eventFilter sees a field gain the focus and
        // can start a new contact.
        m_edits[field]->setMaxLength(LimitOf(field));
        m_edits[field]->installEventFilter(this);
        m_fieldLabels[field]->setBuddy(m_edits[field]);
        form->addRow(m_fieldLabels[field], m_edits[field]);
        // textChanged also fires when the program itself calls setText; FieldChanged relies on
        // m_filling to tell those calls apart from typing.
        connect(m_edits[field], &QLineEdit::textChanged, this, &CContactsDiag::FieldChanged);
    }

    m_information = new QLabel(this);
    m_information->setObjectName(QStringLiteral("contactsInformation"));
    m_information->setWordWrap(true);
    // Leaves room for two lines of 14-pixel text plus 8 pixels (2 × 14 + 8 = 36), so a two-line
    // message does not change the layout's height.
    m_information->setMinimumHeight(2 * kInformationPixelSize + 8);
    m_information->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QFont informationFont = m_information->font();
    informationFont.setBold(true);
    informationFont.setPixelSize(kInformationPixelSize);
    m_information->setFont(informationFont);
    QPalette informationPalette = m_information->palette();
    informationPalette.setColor(QPalette::WindowText, kInformationColour);
    m_information->setPalette(informationPalette);

    // With auto-default off, no push button becomes the dialog's default, so pressing Return in a
    // field clicks none of them.
    auto makeButton = [this](const char* name) {
        auto* button = new QPushButton(this);
        button->setObjectName(QString::fromLatin1(name));
        button->setAutoDefault(false);
        return button;
    };
    m_add = makeButton("contactsAdd");
    m_save = makeButton("contactsSave");
    m_delete = makeButton("contactsDelete");
    m_cancel = makeButton("contactsCancel");
    m_close = makeButton("contactsClose");
    m_send = makeButton("contactsSendSms");
    m_call = makeButton("contactsCall");
    m_send->setIcon(ToolbarIcon(QStringLiteral(":/toolbar/send_sms.svg")));
    m_call->setIcon(ToolbarIcon(QStringLiteral(":/toolbar/call.svg")));
    // Without an address-book check the Call button is hidden. UpdateHandOffButtons may still
    // enable it, but it stays out of sight.
    m_call->setVisible(m_services.callAddressBook != nullptr);

    auto* left = new QVBoxLayout;
    auto* searchRow = new QHBoxLayout;
    searchRow->addWidget(m_searchLabel);
    searchRow->addWidget(m_search, 1);
    left->addLayout(searchRow);
    left->addWidget(m_list, 1);

    auto* right = new QVBoxLayout;
    right->addWidget(m_group);
    right->addWidget(m_information);
    auto* handOff = new QHBoxLayout;
    handOff->addWidget(m_send);
    handOff->addWidget(m_call);
    handOff->addStretch();
    right->addLayout(handOff);
    right->addStretch();

    auto* columns = new QHBoxLayout;
    // The list column and the form column share the width 2 to 3.
    columns->addLayout(left, 2);
    columns->addLayout(right, 3);

    auto* buttons = new QHBoxLayout;
    for (QPushButton* button : {m_add, m_save, m_delete, m_cancel}) {
        buttons->addWidget(button);
    }
    buttons->addStretch();
    buttons->addWidget(m_close);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(columns, 1);
    layout->addLayout(buttons);
    resize(620, 400);

    connect(m_search, &QLineEdit::textChanged, this, &CContactsDiag::SearchChanged);
    // Selection, not the current row: the view makes a row current without selecting
    // it when it gains the focus, and a click on that row then only selects it.
    connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this, &CContactsDiag::SelectionChanged);
    connect(m_add, &QPushButton::clicked, this, &CContactsDiag::NewContact);
    connect(m_save, &QPushButton::clicked, this, &CContactsDiag::Save);
    connect(m_delete, &QPushButton::clicked, this, &CContactsDiag::Delete);
    connect(m_cancel, &QPushButton::clicked, this, &CContactsDiag::CancelEdit);
    // Close goes straight to QDialog::reject, not the override, so no discard question is asked;
    // the model drops its list first.
    connect(m_close, &QPushButton::clicked, this, [this] {
        m_model->SetList(nullptr);
        QDialog::reject();
    });
    connect(m_send, &QPushButton::clicked, this, &CContactsDiag::SendMessage);
    connect(m_call, &QPushButton::clicked, this, &CContactsDiag::Call);
}

// Every accessible name copies the text just set, so each setText must come before it.
void CContactsDiag::ApplyTexts() {
    setWindowTitle(ToQString(Text(u"contactsForm.window.title")));
    m_searchLabel->setText(ToQString(Text(u"contactsForm.search.label")));
    m_search->setAccessibleName(m_searchLabel->text());
    m_list->setAccessibleName(ToQString(Text(u"contactsForm.NickName.label")));
    m_group->setTitle(ToQString(Text(u"contactsForm.contactInfo.groupBox")));
    for (int field = 0; field < kFieldCount; ++field) {
        m_fieldLabels[field]->setText(ToQString(Text(kFieldLabelKeys[field])));
        m_edits[field]->setAccessibleName(m_fieldLabels[field]->text());
    }
    // The hand-off buttons reuse the toolbar's menu-item texts.
    const std::pair<QPushButton*, std::u16string_view> buttons[] = {
        {m_add, u"contactsForm.add.button"},
        {m_save, u"contactsForm.save.button"},
        {m_delete, u"contactsForm.delete.button"},
        {m_cancel, u"contactsForm.cancel.button"},
        {m_close, u"contactsForm.close.button"},
        {m_send, u"CorvaneToolbar.sendSMS.menuItem"},
        {m_call, u"CorvaneToolbar.call.voice.menuItem"},
    };
    for (const auto& [button, key] : buttons) {
        button->setText(ToQString(Text(key)));
        button->setAccessibleName(button->text());
    }
    // The status line's accessible name is the group's title.
    m_information->setAccessibleName(m_group->title());
}

// Reads the account's table at each call, so texts follow the table as it is at that moment.
std::u16string CContactsDiag::Text(std::u16string_view key) const { return m_services.account.texts.Get(key); }

std::u16string CContactsDiag::InformationLine() const { return ToU16(m_information->text()); }

// The accessible description mirrors the text, so assistive tools report status changes.
void CContactsDiag::SetInformation(const std::u16string& text) {
    m_information->setText(ToQString(text));
    m_information->setAccessibleDescription(m_information->text());
}

void CContactsDiag::SetInformationKey(std::u16string_view key) { SetInformation(Text(key)); }

// m_mode is assigned first because UpdateHandOffButtons reads it. Edits::Keep leaves every edit
// enabled or disabled as it already was.
void CContactsDiag::SetMode(ContactsDialogMode mode) {
    m_mode = mode;
    const ContactsDialogControls controls = ControlsForMode(mode);
    m_list->setEnabled(controls.list);
    m_search->setEnabled(controls.search);
    m_add->setEnabled(controls.add);
    m_save->setEnabled(controls.save);
    m_delete->setEnabled(controls.remove);
    m_cancel->setEnabled(controls.cancel);
    m_close->setEnabled(controls.close);
    if (controls.edits != ContactsDialogControls::Edits::Keep) {
        for (QLineEdit* edit : m_edits) {
            edit->setEnabled(controls.edits == ContactsDialogControls::Edits::On);
        }
    }
    UpdateHandOffButtons();
}

// The current row counts only while it is also selected. After selectionModel()->clear() the
// current index may still be valid, and the result is then null.
const Contact* CContactsDiag::ShownContact() const {
    const QModelIndex current = m_list->currentIndex();
    return current.isValid() && m_list->selectionModel()->isSelected(current) ? m_model->ContactAt(current.row())
                                                                               : nullptr;
}

// Send and Call are enabled only in ContactShown mode, and only for a contact whose main number is
// not empty. In Changing, Busy and the other modes both stay disabled.
void CContactsDiag::UpdateHandOffButtons() {
    const Contact* contact = m_mode == ContactsDialogMode::ContactShown ? ShownContact() : nullptr;
    const bool hasNumber = contact != nullptr && !ContactMainNumber(*contact).empty();
    m_send->setEnabled(hasNumber);
    m_call->setEnabled(hasNumber);
}

void CContactsDiag::ShowList(std::shared_ptr<const ContactList> list) {
    // Resetting the model emits selection signals; with m_rebuildingList set, SelectionChanged
    // ignores them.
    WithFlag(m_rebuildingList, [&] { m_model->SetList(std::move(list)); });
}

// A negative row clears the selection. Otherwise ClearAndSelect makes the row both current and
// selected, so ShownContact sees it. Because of the flag, the fields are not refreshed; callers
// call ShowSelected themselves when they need that.
void CContactsDiag::SelectRow(int row) {
    WithFlag(m_rebuildingList, [&] {
        if (row < 0) {
            m_list->selectionModel()->clear();
        } else {
            const QModelIndex index = m_model->index(row);
            m_list->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
            m_list->scrollTo(index);
        }
    });
}

// Built in the member order of ContactFields: nick, given, family, mobile, home, work.
ContactFields CContactsDiag::ReadFields() const {
    return {ToU16(m_edits[Nick]->text()),   ToU16(m_edits[Given]->text()), ToU16(m_edits[Family]->text()),
            ToU16(m_edits[Mobile]->text()), ToU16(m_edits[Home]->text()),  ToU16(m_edits[Work]->text())};
}

// Pointers in Field order, so one loop can fill all six edits.
void CContactsDiag::WriteFields(const ContactFields& fields) {
    const std::u16string* texts[kFieldCount] = {&fields.nick,   &fields.given, &fields.family,
                                                &fields.mobile, &fields.home,  &fields.work};
    WithFlag(m_filling, [&] {
        for (int field = 0; field < kFieldCount; ++field) {
            // Typing is limited; a longer text from the service is still shown whole.
            const QString text = ToQString(*texts[field]);
            // A 20-digit mobile number from the service sets the limit to max(14, 20) = 20, so
            // setText does not cut it off. ClearFields writes empty texts, which brings the limits
            // back to 14 and 30.
            m_edits[field]->setMaxLength(std::max(LimitOf(field), static_cast<int>(text.size())));
            m_edits[field]->setText(text);
        }
    });
}

// Empty fields, which also resets every length limit to LimitOf.
void CContactsDiag::ClearFields() { WriteFields({}); }

// This path does not clear the fields when nothing is shown; callers that need empty fields clear
// them.
void CContactsDiag::ShowSelected() {
    const Contact* contact = ShownContact();
    if (contact == nullptr) {
        SetInformation({});
        SetMode(ContactsDialogMode::NothingSelected);
        return;
    }
    m_filling = true;
    WriteFields(ShownContactFields(*contact));
    m_filling = false;
    SetInformation({});
    SetMode(ContactsDialogMode::ContactShown);
}

// Ignores the signals caused by the program's own list rebuilds and reselections.
void CContactsDiag::SelectionChanged() {
    if (m_rebuildingList) {
        return;
    }
    // Another line would overwrite the fields being changed: the same question as Esc and
    // Cancel, and the edited contact stays selected when the user keeps editing.
    if (m_mode == ContactsDialogMode::Changing && !AskDiscardChanges()) {
        // When the edited contact is missing from the filtered list, RowOf gives a negative row
        // and the selection is cleared instead.
        const int row = m_model->RowOf(m_changingId);
        SelectRow(row);
        return;
    }
    ShowSelected();
}

// The same discard question guards a search change, because refiltering can move the selection
// away from the edited contact.
void CContactsDiag::SearchChanged() {
    if (m_ignoreSearchChange) {
        return;
    }
    if (m_mode == ContactsDialogMode::Changing && !AskDiscardChanges()) {
        // Putting the old text back emits textChanged again; m_ignoreSearchChange keeps that from
        // starting this method over.
        WithFlag(m_ignoreSearchChange, [&] { m_search->setText(m_appliedSearch); });
        return;
    }
    m_appliedSearch = m_search->text();
    const Contact* selected = ShownContact();
    // -1 only fills the id when nothing is selected; hadSelection carries that fact separately.
    const std::int32_t selectedId = selected != nullptr ? selected->id : -1;
    const bool hadSelection = selected != nullptr;
    WithFlag(m_rebuildingList, [&] { m_model->SetSearch(ToU16(m_search->text())); });
    // A search that matches nothing leaves the fields empty and selects nothing.
    if (m_model->rowCount() == 0) {
        ClearFields();
        SetInformation({});
        SetMode(ContactsDialogMode::NothingSelected);
        return;
    }
    // The selected contact stays selected if the filter keeps it; otherwise row 0 is selected. For
    // example, id 42 at row 7 stays selected at its new row 2, but a filter that drops it selects
    // row 0.
    const int kept = hadSelection ? m_model->RowOf(selectedId) : -1;
    SelectRow(kept >= 0 ? kept : 0);
    ShowSelected();
}

// Does nothing while the program fills the fields, while a new contact is typed, while a request
// runs, or on an empty list. The first real edit of a shown contact switches to Changing; later
// edits change nothing more.
void CContactsDiag::FieldChanged() {
    if (m_filling || m_mode == ContactsDialogMode::NewContact || m_mode == ContactsDialogMode::Busy ||
        m_model->rowCount() == 0) {
        return;
    }
    if (m_mode != ContactsDialogMode::Changing) {
        const Contact* shown = ShownContact();
        // -1 when no contact was shown. SelectionChanged then finds no row for it and clears the
        // selection.
        m_changingId = shown != nullptr ? shown->id : -1;
        SetInformationKey(u"contactsForm.informationLabel.changing");
        SetMode(ContactsDialogMode::Changing);
    }
}

// Clicking into any field while nothing is selected starts a new contact. The event is always
// passed on.
bool CContactsDiag::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn && m_mode == ContactsDialogMode::NothingSelected &&
        std::find(m_edits.begin(), m_edits.end(), watched) != m_edits.end()) {
        QWidget* focused = static_cast<QWidget*>(watched);
        NewContact();
        // NewContact moves the focus to Nick, so the focus is moved back to the field that was
        // clicked.
        if (focused != m_edits[Nick]) {
            focused->setFocus(Qt::OtherFocusReason);  // stay where the user clicked
        }
    }
    return QDialog::eventFilter(watched, event);
}

// The mode changes first, so clearing the fields does not count as an edit. Clearing the selection
// means Save later sends an Add, because ShownContact is then null.
void CContactsDiag::NewContact() {
    SetMode(ContactsDialogMode::NewContact);
    ClearFields();
    SetInformationKey(u"contactsForm.informationLabel.editing");
    SelectRow(-1);
    m_edits[Nick]->setFocus(Qt::OtherFocusReason);
}

// Only Yes discards; No or closing the box keeps the changes.
bool CContactsDiag::AskDiscardChanges() {
    platform::ui::MessageBox box{Text(u"sendMessageForm.confirmation.exit.text"), Text(u"application.name"),
                                 Icon::Exclamation, Buttons::YesNo};
    return m_services.boxes->Show(box) == Answer::Yes;
}

// Discarding shows the selected contact's stored fields again. Clearing a non-empty search then
// runs SearchChanged; the mode is no longer Changing, so it asks nothing and refilters.
void CContactsDiag::CancelEdit() {
    if (ModeHoldsUnsavedChanges(m_mode) && !AskDiscardChanges()) {
        return;
    }
    ShowSelected();
    if (ShownContact() == nullptr) {
        ClearFields();
    }
    m_search->setFocus();
    m_search->clear();
}

// Escape and the window's close box ask first when the mode holds unsaved changes.
void CContactsDiag::reject() {
    if (ModeHoldsUnsavedChanges(m_mode) && !AskDiscardChanges()) {
        return;
    }
    QDialog::reject();
}

// Validation runs in every mode, and its problems text replaces the status line. After that, only
// NewContact and Changing go on; Changing with no contact shown stops without a message.
void CContactsDiag::Save() {
    const ContactFields fields = ReadFields();
    SetInformation({});
    const std::u16string problems = ContactSaveProblems(fields, m_services.account.texts);
    if (!problems.empty()) {
        SetInformation(problems);
        return;
    }
    const ContactsDialogMode before = m_mode;
    if (before != ContactsDialogMode::NewContact && before != ContactsDialogMode::Changing) {
        return;
    }
    // Kept in members because RequestEnded needs the same fields and contact when the answer
    // arrives.
    m_requestFields = fields;
    const Contact* shown = ShownContact();
    m_requestContact = shown != nullptr ? std::optional<Contact>(*shown) : std::nullopt;
    if (before == ContactsDialogMode::Changing && !m_requestContact) {
        return;
    }
    StartRequest(before == ContactsDialogMode::NewContact ? ContactChange::Add : ContactChange::Update, before);
    m_search->setFocus();
}

// Deleting takes two clicks. In ContactShown the first click only asks, by switching to
// DeletePending; in DeletePending the second click sends the request. In any other mode a click
// does nothing.
void CContactsDiag::Delete() {
    if (m_mode == ContactsDialogMode::ContactShown) {
        SetInformationKey(u"contactsForm.informationLabel.deleting");
        SetMode(ContactsDialogMode::DeletePending);
        return;
    }
    if (m_mode != ContactsDialogMode::DeletePending) {
        return;
    }
    const Contact* shown = ShownContact();
    // If the selection was lost in between, ShowSelected brings the mode back in line with what is
    // shown.
    if (shown == nullptr) {
        ShowSelected();
        return;
    }
    m_requestContact = *shown;
    StartRequest(ContactChange::Delete, ContactsDialogMode::ContactShown);
}

namespace {
// The login dialog before a request when the user is not logged in (a failed request
// logs out). Works on a copy of the services: the dialog may go while the prompt is up.
bool EnsureLoggedIn(const ContactsDialogServices& services) {
    // Asks for a login only when the session is logged out; otherwise the request goes ahead at
    // once.
    LoginSession& session = services.account.session;
    if (session.IsLoggedIn()) {
        return true;
    }
    const platform::ui::LoginAnswer answer =
        services.prompts->AskLogin(platform::ui::LoginRequest{false, LoginDialogPrefill(services.account)});
    if (!answer.confirmed) {
        return false;
    }
    session.SetUserName(answer.userName);
    // The user name is already stored when a password that is too long stops the login.
    if (session.SetPassword(answer.password) == WriteResult::TooLong) {
        services.boxes->Show(platform::ui::MessageBox{services.account.texts.Get(u"loginform.error.passwordTooLong"),
                                                      services.account.texts.Get(u"application.name"), Icon::Warning});
        return false;
    }
    return true;
}
}  // namespace

void CContactsDiag::StartRequest(ContactChange operation, ContactsDialogMode modeBefore) {
    static constexpr std::u16string_view kCommunicationKeys[] = {
        u"contactsForm.informationLabel.communication.adding",
        u"contactsForm.informationLabel.communication.updating",
        u"contactsForm.informationLabel.communication.deleting"};
    SetMode(ContactsDialogMode::Busy);
    // The message arrays here and in RequestEnded are indexed by the ContactChange value, so they
    // follow the order Add, Update, Delete.
    SetInformationKey(kCommunicationKeys[static_cast<int>(operation)]);
    // The login prompt can close and delete the dialog while it waits; the QPointer shows whether
    // the dialog still exists afterwards.
    QPointer<CContactsDiag> self(this);
    if (!EnsureLoggedIn(ContactsDialogServices(m_services))) {
        if (self) {
            // A cancelled login puts back the mode the request started from and clears the status
            // line.
            SetInformation({});
            SetMode(modeBefore);
        }
        return;
    }
    if (!self) {
        return;
    }

    // What the answer changes in the shared list does not depend on the dialog: a
    // dialog closed meanwhile still gets its change published.
    ContactsDialogServices services = m_services;
    const std::optional<Contact> contact = m_requestContact;
    const ContactFields fields = m_requestFields;
    // OnUiThread delivers the answer on the UI thread. Only a Done answer changes the shared list,
    // and RequestEnded runs only while the dialog still exists.
    auto done = OnUiThread<ContactRequestResult>(
        m_services.ui, [self, services, operation, modeBefore, contact, fields](ContactRequestResult result) {
            if (result.status == ContactRequestStatus::Done) {
                const std::u16string domain = services.account.session.DefaultDomain();
                ChangeSharedContactList([&](ContactList& list) {
                    ApplyContactChange(list, operation, result.id, contact ? &*contact : nullptr, fields, domain);
                });
                StartRecipientBoxBackgroundRefresh(services);
            }
            if (self) {
                self->RequestEnded(operation, modeBefore, result);
            }
        });
    // Dereferencing contact is needed only for Update and Delete: Save reaches Update only with a
    // contact set, and Delete always sets one.
    bool started = false;
    switch (operation) {
        case ContactChange::Add:
            started = AddContactRequestAsync(m_services.account, fields, done, m_services.runner);
            break;
        case ContactChange::Update:
            started = UpdateContactRequestAsync(m_services.account, *contact, fields, done, m_services.runner);
            break;
        case ContactChange::Delete:
            started = DeleteContactRequestAsync(m_services.account, contact->id, done, m_services.runner);
            break;
    }
    // If the runner refuses the work, the request ends here with a default-constructed result and
    // never changes the shared list.
    if (!started) {
        RequestEnded(operation, modeBefore, ContactRequestResult{});
    }
}

// Sets the mode and status line for a finished request and, on success, applies the change to the
// dialog's own list.
void CContactsDiag::RequestEnded(ContactChange operation, ContactsDialogMode modeBefore,
                                 const ContactRequestResult& result) {
    static constexpr std::u16string_view kDoneKeys[] = {u"contactsForm.informationLabel.newAdded",
                                                        u"contactsForm.informationLabel.contactUpdated",
                                                        u"contactsForm.informationLabel.contactDeleted"};
    static constexpr std::u16string_view kErrorKeys[] = {u"contactsForm.informationLabel.contactAddedError",
                                                         u"contactsForm.informationLabel.contactUpdateError",
                                                         u"contactsForm.informationLabel.contactDeleteError"};
    const int index = static_cast<int>(operation);
    if (result.status != ContactRequestStatus::Done) {
        // The list is as it was, and what the user typed stays for another try.
        SetMode(modeBefore);
        SetInformationKey(kErrorKeys[index]);
        return;
    }
    // The dialog's own list takes the same change the shared one took.
    auto list = std::make_shared<ContactList>(m_model->List() ? *m_model->List() : ContactList());
    ApplyContactChange(*list, operation, result.id, m_requestContact ? &*m_requestContact : nullptr, m_requestFields,
                       m_services.account.session.DefaultDomain());
    ShowList(std::move(list));
    // After a success nothing is selected, the fields are empty and the status line shows the done
    // message.
    SelectRow(-1);
    ClearFields();
    SetMode(ContactsDialogMode::NothingSelected);
    SetInformationKey(kDoneKeys[index]);
}

// Sends nothing when the contact yields no recipient text.
void CContactsDiag::SendMessage() {
    const Contact* contact = ShownContact();
    if (contact == nullptr) {
        return;
    }
    ComposerOpening opening;
    opening.recipients = ContactRecipientText(*contact);
    if (opening.recipients.empty()) {
        return;
    }
    m_services.composer.OpenComposer(opening, this);
}

void CContactsDiag::Call() {
    const Contact* contact = ShownContact();
    if (contact == nullptr || m_services.callAddressBook == nullptr) {
        return;
    }
    const std::u16string number = ContactMainNumber(*contact);
    if (number.empty()) {
        return;
    }
    // The worker reaches the message boxes and prompts only through these proxies, which hold weak
    // references and the UI dispatcher.
    auto boxes = std::make_shared<platform::ui::MessageBoxesProxy>(
        m_services.ui, platform::ui::ViewRef<platform::ui::MessageBoxes>(std::weak_ptr(m_services.boxes)));
    auto prompts = std::make_shared<platform::ui::PromptsProxy>(
        m_services.ui, platform::ui::ViewRef<platform::ui::Prompts>(std::weak_ptr(m_services.prompts)));
    AddressBookCheck* addressBook = m_services.callAddressBook;
    // The account is copied into the worker; the address-book check is a plain pointer that the
    // services struct requires to outlive the dialog.
    AccountContext account = m_services.account;
    // The stop token goes unused; once started, the call command runs to its end.
    m_services.runner.Start("contact call", [number, boxes, prompts, addressBook, account](std::stop_token) {
        // The call command reads its number from a strip's recipient box; for a call from the
        // dialog that box is this stand-in, owned by the worker, holding the contact's number.
        platform::ui::DetachedStripView strip(number);
        clicktocall::CallCommand(clicktocall::CallContext{strip, *boxes, *prompts, *addressBook, account});
    });
}

void OpenContactsDialog(ContactsDialogServices services, QWidget* parent) {
    if (CContactsDiag* open = CContactsDiag::OpenDialog()) {
        open->raise();
        open->activateWindow();
        return;
    }
    // The dialog works on the shared list as it is at this moment. WA_DeleteOnClose frees it when
    // it closes, and open() shows it window-modal.
    auto* dialog = new CContactsDiag(std::move(services), SharedContactList(), parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

bool StartRecipientBoxBackgroundRefresh(const ContactsDialogServices& services) {
    // Copies and the table pointer are captured, so the callback does not depend on the services
    // object still existing.
    std::shared_ptr<platform::ui::MessageBoxes> boxes = services.boxes;
    std::function<void()> changed = services.recipientListChanged;
    TextTable* texts = &services.account.texts;
    auto done = OnUiThread<AddressBookRefreshResult>(
        services.ui, [boxes, changed, texts](AddressBookRefreshResult result) {
            switch (result.status) {
                case AddressBookRefreshStatus::Read:
                    // Only a list that was read replaces the shared one; then the strips are told,
                    // if a callback was given.
                    ReplaceSharedContactList(std::move(result.list));
                    if (changed) {
                        changed();
                    }
                    break;
                // A request that was never sent shows the connection box, and only when a
                // message-box view exists.
                case AddressBookRefreshStatus::NotSent:
                    if (boxes) {
                        boxes->Show(platform::ui::MessageBox{
                            texts->Get(u"CorvaneToolbar.sendSMS.connectionError.getContacts.text"),
                            texts->Get(u"application.name"), Icon::Error, Buttons::Ok});
                    }
                    break;
                case AddressBookRefreshStatus::StatusFailed:
                case AddressBookRefreshStatus::Refused:
                case AddressBookRefreshStatus::Unreadable:
                    break;  // the list stays as the dialog left it
            }
        });
    // True when the runner accepted the fetch; the outcome comes later through done.
    return FetchAddressBookForRefreshAsync(services.account, done, services.runner);
}
