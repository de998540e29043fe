#pragma once

#include <QDialog>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "contacts/contact_list.h"
#include "contacts/contact_requests.h"
#include "contacts/contacts_dialog_rules.h"
#include "platform/tasks/task_runner.h"
#include "platform/ui/message_box.h"
#include "platform/ui/prompts.h"
#include "platform/ui/qt_composer_launcher.h"
#include "platform/ui/ui_dispatcher.h"
#include "service/account_context.h"

class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class ContactsListModel;

// What the contacts dialog works with. The account, runner, composer and address book
// must outlive the dialog and the requests it starts (the process-wide ones do).
struct ContactsDialogServices {
    AccountContext account;
    platform::tasks::TaskRunner& runner;
    std::shared_ptr<platform::ui::UiDispatcher> ui;
    // The confirmation box, and the refresh's connection box (shown on the UI thread).
    std::shared_ptr<platform::ui::MessageBoxes> boxes;
    // The login dialog, asked when a change is saved while logged out.
    std::shared_ptr<platform::ui::Prompts> prompts;
    ComposerLauncher& composer;
    // The call command's log-in step; null leaves the Call button out (click-to-call
    // off or no softphone).
    AddressBookCheck* callAddressBook = nullptr;
    // Runs on the UI thread once the background refresh has published a new shared
    // contact list: the strips rebuild their recipient suggestions from it.
    std::function<void()> recipientListChanged;
};

// The address-book dialog: browse and search the contacts, add, change and delete them
// on the service, and hand a contact to the composer or the softphone. Works on the
// shared contact list it gets when it opens; each change made on the service is applied
// to that list and published (copy, change, swap), then a background refresh fetches the
// whole book again for the recipient boxes. UI thread only.
class CContactsDiag final : public QDialog {
    Q_OBJECT

public:
    enum Field { Nick, Given, Family, Mobile, Home, Work, kFieldCount };

    // list: the shared contact list (SharedContactList()); null shows the listing
    // error and lets the user only close.
    CContactsDiag(ContactsDialogServices services, std::shared_ptr<const ContactList> list, QWidget* parent = nullptr);
    ~CContactsDiag() override;

    // The dialog open now, if any.
    static CContactsDiag* OpenDialog();

    ContactsDialogMode Mode() const { return m_mode; }
    std::u16string InformationLine() const;
    const Contact* ShownContact() const;

    QLineEdit* SearchBox() const { return m_search; }
    QListView* List() const { return m_list; }
    ContactsListModel* Model() const { return m_model; }
    QLineEdit* Edit(Field field) const { return m_edits[field]; }
    QPushButton* AddButton() const { return m_add; }
    QPushButton* SaveButton() const { return m_save; }
    QPushButton* DeleteButton() const { return m_delete; }
    QPushButton* CancelButton() const { return m_cancel; }
    QPushButton* CloseButton() const { return m_close; }
    QPushButton* SendButton() const { return m_send; }
    QPushButton* CallButton() const { return m_call; }

    void reject() override;  // Escape and the close box: asks first when changes would be lost

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildWidgets();
    void ApplyTexts();
    void SetMode(ContactsDialogMode mode);
    void SetInformation(const std::u16string& text);
    void SetInformationKey(std::u16string_view key);
    std::u16string Text(std::u16string_view key) const;

    void ShowSelected();
    void SelectionChanged();
    void SearchChanged();
    void FieldChanged();
    void NewContact();
    void Save();
    void Delete();
    void CancelEdit();
    void SendMessage();
    void Call();
    bool AskDiscardChanges();

    void StartRequest(ContactChange operation, ContactsDialogMode modeBefore);
    void RequestEnded(ContactChange operation, ContactsDialogMode modeBefore, const ContactRequestResult& result);
    void ShowList(std::shared_ptr<const ContactList> list);
    void SelectRow(int row);
    ContactFields ReadFields() const;
    void WriteFields(const ContactFields& fields);
    void ClearFields();
    void UpdateHandOffButtons();

    ContactsDialogServices m_services;
    ContactsDialogMode m_mode = ContactsDialogMode::NothingSelected;
    // Set while the program writes the fields, so that those writes are not edits; also
    // set from opening until a contact has been shown.
    bool m_filling = true;
    bool m_ignoreSearchChange = false;
    bool m_rebuildingList = false;
    // The search the list was last built for: put back when the user keeps editing.
    QString m_appliedSearch;
    // The contact whose fields are being changed (mode Changing).
    std::int32_t m_changingId = -1;
    // The contact shown when an update or delete was started; the one the request is about.
    std::optional<Contact> m_requestContact;
    ContactFields m_requestFields;

    ContactsListModel* m_model = nullptr;
    QLineEdit* m_search = nullptr;
    QListView* m_list = nullptr;
    std::array<QLineEdit*, kFieldCount> m_edits{};
    std::array<QLabel*, kFieldCount> m_fieldLabels{};
    QLabel* m_searchLabel = nullptr;
    QLabel* m_information = nullptr;
    class QGroupBox* m_group = nullptr;
    QPushButton* m_add = nullptr;
    QPushButton* m_save = nullptr;
    QPushButton* m_delete = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_close = nullptr;
    QPushButton* m_send = nullptr;
    QPushButton* m_call = nullptr;
};

// The Contacts command's dialog over parent with the shared contact list as it is now:
// not modal towards other windows, window-modal over its parent, deleted when closed;
// an open one is brought to the front instead.
void OpenContactsDialog(ContactsDialogServices services, QWidget* parent);

// The background refresh after a change, started by the dialog (exposed for the
// strip's wiring and tests): fetches the address book on a worker, publishes the list
// and runs recipientListChanged on the UI thread; a connection failure shows the
// "getContacts" connection box, other failures end silently. False when the runner
// refused the work.
bool StartRecipientBoxBackgroundRefresh(const ContactsDialogServices& services);
