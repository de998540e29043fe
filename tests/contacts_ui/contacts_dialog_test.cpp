/*
 * Drives the Qt contacts dialog through clicks and keystrokes against the dev service. Each test
 * starts logged in, with five contacts imported, the service's book loaded as the shared contact
 * list, and CContactsDiag opened on that list. Changes run on TaskRunner workers and report back
 * through the Qt UI dispatcher. Tests call Drain so workers finish and their queued results run,
 * plus any refresh those start. The fixture's recorded UI answers boxes and log-in prompts from
 * queued answers, and RecordingComposer keeps what Send hands over.
 */
#include "contacts/qt_contacts_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTest>
#include <cstdlib>

#include "contacts/address_book.h"
#include "contacts/contacts_dialog_refresh.h"
#include "contacts/qt_contacts_list_model.h"
#include "config/text_table.h"
#include "history/sent_log.h"
#include "platform/ui/qt_ui_dispatcher.h"
#include "tests/clicktocall/softphone_stand_in.h"

// The shared account fixture still empties the log the way it did before the log took
// its text table; this form bridges until it catches up.
inline void SentLogDelete() { SentLogDelete(TextTable::Instance()); }

#include "tests/login/service_account.h"

namespace {

using namespace relaystrip::test;
using devservice::ContactRecord;
using devservice::Fault;
using Mode = ContactsDialogMode;
using Rows = std::vector<std::string>;

std::string Utf8(const QString& text) { return text.toStdString(); }
std::string Utf8(const std::u16string& text) { return platform::codepage::Utf16ToUtf8(text); }
std::u16string Text(std::u16string_view key) { return TextTable::Instance().Get(key); }

// Keeps each opening and parent widget instead of opening a composer, so tests can check what Send
// handed over.
class RecordingComposer : public ComposerLauncher {
public:
    void OpenComposer(const ComposerOpening& opening, QWidget* parent) override {
        openings.push_back(opening);
        parents.push_back(parent);
    }
    std::vector<ComposerOpening> openings;
    std::vector<QWidget*> parents;
};

// An empty mobile gives an empty im; a home number becomes one home:fixed entry.
ContactRecord ContactFor(std::string nick, std::string mobile, std::string given = {}, std::string home = {}) {
    ContactRecord record;
    record.nick = std::move(nick);
    record.im = mobile.empty() ? std::string() : mobile + "@sms.corvane.example";
    record.given = std::move(given);
    if (!home.empty()) {
        record.phones.push_back({-1, "home:fixed", home});
    }
    return record;
}

class ContactsDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(s.service.Started()) << s.service.Error();
        s.SaveCredentials(kUser16, kPassword16);
        s.Load();
        // The contact with an empty nick is on the service and in the shared list but never
        // appears as a row.
        s.service.ImportContacts(kAccountLogin, {ContactFor("Ana Rita", "912000001", "", "211000001"),
                                                 ContactFor("Rui", "912000002", "Ana"), ContactFor("Mariana", "912000003"),
                                                 ContactFor("José", "912000004"), ContactFor("", "912000005")});
        LoadSharedList();
    }
    // Draining first lets every worker finish and run what it queued before the dispatcher is shut
    // down.
    void TearDown() override {
        Drain();
        ui->Shutdown();
    }

    // What the log-in step leaves behind: the book from the service as the shared list.
    void LoadSharedList() {
        AddressBookRefreshResult fetched = FetchAddressBookForRefresh(s.Account());
        // A fatal failure here only returns from this helper; the calling test keeps going.
        ASSERT_EQ(fetched.status, AddressBookRefreshStatus::Read);
        ReplaceSharedContactList(fetched.list);
    }

    // The last callback counts each time the recipient list is published, which tests compare
    // after refreshes.
    ContactsDialogServices Services() {
        return ContactsDialogServices{s.Account(), runner,   ui, s.uiShared, s.uiShared, composer, callAddressBook,
                                      [this] { ++recipientListChanges; }};
    }

    // Waiting for the window to become active lets focus and key events reach it. EXPECT is used
    // because ASSERT can't be used in a function that returns a value.
    std::unique_ptr<CContactsDiag> Open() {
        auto dialog = std::make_unique<CContactsDiag>(Services(), SharedContactList());
        dialog->show();
        dialog->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
        return dialog;
    }

    // Lets the workers finish and runs what they queued, including the refresh a
    // finished change starts.
    void Drain() {
        // The outer loop checks Busy again after running queued events, since a finished change
        // starts a refresh on a worker from those events.
        do {
            while (runner.Busy()) {
                // Waits up to 20 ms per pass for events a worker posts instead of spinning.
                QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
            }
            QCoreApplication::processEvents();
        } while (runner.Busy());
    }

    // Rows as the model displays them, in model order.
    static Rows RowsOf(const CContactsDiag& dialog) {
        Rows rows;
        for (int row = 0; row < dialog.Model()->rowCount(); ++row) {
            rows.push_back(Utf8(dialog.Model()->index(row).data().toString()));
        }
        return rows;
    }

    static void Select(CContactsDiag& dialog, std::string_view nick) {
        for (int row = 0; row < dialog.Model()->rowCount(); ++row) {
            const QModelIndex index = dialog.Model()->index(row);
            if (Utf8(index.data().toString()) == nick) {
                // Scrolled into view first, since the click lands on the row's visible rectangle;
                // this matters in the 10000-row list.
                dialog.List()->scrollTo(index);
                QTest::mouseClick(dialog.List()->viewport(), Qt::LeftButton, {},
                                  dialog.List()->visualRect(index).center());
                return;
            }
        }
        // A missing row fails the test but lets it continue.
        ADD_FAILURE() << "no row " << nick;
    }

    // Keys for ASCII text; other letters go in as an input method would put them.
    static void Type(QLineEdit* edit, const QString& text) {
        edit->setFocus();
        // Selecting all first makes the typed text replace what the field held.
        edit->selectAll();
        const bool ascii = std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
        if (ascii) {
            QTest::keyClicks(edit, text);
        } else {
            edit->insert(text);
        }
    }

    static void Click(QPushButton* button) {
        // Clicking a disabled button would do nothing, so it fails here instead; the fatal failure
        // returns only from this helper.
        ASSERT_TRUE(button->isEnabled()) << Utf8(button->text());
        QTest::mouseClick(button, Qt::LeftButton);
    }

    std::vector<std::string> ServiceNicks() const {
        std::vector<std::string> nicks;
        for (const ContactRecord& record : s.service.Contacts(kAccountLogin)) {
            nicks.push_back(record.nick);
        }
        // Sorted so comparisons don't depend on the order the service keeps.
        std::sort(nicks.begin(), nicks.end());
        return nicks;
    }

    ServiceAccount s;
    RecordingComposer composer;
    // Null unless a test sets it before Open.
    AddressBookCheck* callAddressBook = nullptr;
    int recipientListChanges = 0;
    std::shared_ptr<platform::ui::QtUiDispatcher> ui = std::make_shared<platform::ui::QtUiDispatcher>();
    platform::tasks::TaskRunner runner;  // last: joined before what its workers use goes
};

// Selecting a row fills the edits and enables Delete and Send. Typing into a field moves to
// Changing, enables Save and disables Add.
TEST_F(ContactsDialogTest, OpensOnTheSharedListAndShowsTheSelectedContact) {
    auto dialog = Open();
    EXPECT_EQ(RowsOf(*dialog), (Rows{"Ana Rita", "José", "Mariana", "Rui"}));  // display order, no empty nick
    EXPECT_EQ(dialog->Mode(), Mode::NothingSelected);
    EXPECT_EQ(dialog->InformationLine(), u"");
    EXPECT_EQ(dialog->focusWidget(), dialog->SearchBox());
    EXPECT_FALSE(dialog->SaveButton()->isEnabled());
    EXPECT_FALSE(dialog->DeleteButton()->isEnabled());
    EXPECT_EQ(Utf8(dialog->windowTitle()), Utf8(Text(u"contactsForm.window.title")));

    Select(*dialog, "Ana Rita");
    EXPECT_EQ(dialog->Mode(), Mode::ContactShown);
    EXPECT_EQ(Utf8(dialog->Edit(CContactsDiag::Nick)->text()), "Ana Rita");
    EXPECT_EQ(Utf8(dialog->Edit(CContactsDiag::Mobile)->text()), "912000001");
    EXPECT_EQ(Utf8(dialog->Edit(CContactsDiag::Home)->text()), "211000001");
    EXPECT_EQ(Utf8(dialog->Edit(CContactsDiag::Work)->text()), "");
    EXPECT_TRUE(dialog->DeleteButton()->isEnabled());
    EXPECT_TRUE(dialog->SendButton()->isEnabled());

    // When this environment variable is set, a picture of the dialog is saved to that folder.
    if (const char* folder = std::getenv("RELAYSTRIP_SCREENSHOT_DIR")) {
        dialog->grab().save(QString::fromLocal8Bit(folder) + QStringLiteral("/contacts_dialog.png"));
    }

    Type(dialog->Edit(CContactsDiag::Family), QStringLiteral("Sousa"));
    EXPECT_EQ(dialog->Mode(), Mode::Changing);
    EXPECT_EQ(dialog->InformationLine(), Text(u"contactsForm.informationLabel.changing"));
    EXPECT_TRUE(dialog->SaveButton()->isEnabled());
    EXPECT_FALSE(dialog->AddButton()->isEnabled());
}

// Searching keeps the selected contact when its row survives and shows the first row when it does
// not. It clears the fields when no row is left. Clearing the search brings back all four rows.
TEST_F(ContactsDialogTest, SearchNarrowsTheListAndKeepsTheSelectedContact) {
    auto dialog = Open();
    Select(*dialog, "Rui");
    Type(dialog->SearchBox(), QStringLiteral("ana"));
    EXPECT_EQ(RowsOf(*dialog), (Rows{"Ana Rita", "Rui"}));  // Rui by his given name; not Mariana
    ASSERT_NE(dialog->ShownContact(), nullptr);
    EXPECT_EQ(dialog->ShownContact()->nick, "Rui");
    EXPECT_EQ(dialog->Mode(), Mode::ContactShown);

    Type(dialog->SearchBox(), QStringLiteral("jose"));
    EXPECT_EQ(RowsOf(*dialog), (Rows{"José"}));
    EXPECT_EQ(Utf8(dialog->Edit(CContactsDiag::Nick)->text()), "José");  // the first row is shown

    Type(dialog->SearchBox(), QStringLiteral("zzz"));
    EXPECT_TRUE(RowsOf(*dialog).empty());
    EXPECT_EQ(dialog->Mode(), Mode::NothingSelected);
    EXPECT_EQ(Utf8(dialog->Edit(CContactsDiag::Nick)->text()), "");

    dialog->SearchBox()->clear();
    EXPECT_EQ(RowsOf(*dialog).size(), 4u);
}

// Both Rui rows must show different mobiles; they are sorted because the rows' order is not fixed.
TEST_F(ContactsDialogTest, TwoContactsOfOneNicknameEachShowTheirOwnDetails) {
    s.service.ImportContacts(kAccountLogin, {ContactFor("Rui", "966000000")});
    LoadSharedList();
    auto dialog = Open();
    Type(dialog->SearchBox(), QStringLiteral("rui"));
    ASSERT_EQ(RowsOf(*dialog), (Rows{"Rui", "Rui"}));
    std::vector<std::string> mobiles;
    // Rows are clicked by index, since Select would always stop at the first "Rui".
    for (int row = 0; row < 2; ++row) {
        QTest::mouseClick(dialog->List()->viewport(), Qt::LeftButton, {},
                          dialog->List()->visualRect(dialog->Model()->index(row)).center());
        mobiles.push_back(Utf8(dialog->Edit(CContactsDiag::Mobile)->text()));
    }
    std::sort(mobiles.begin(), mobiles.end());
    EXPECT_EQ(mobiles, (std::vector<std::string>{"912000002", "966000000"}));
}

// Save sends the request on a worker, and the dialog stays Busy with the list disabled until
// Drain. Afterwards the new row, the service record and the shared list agree on the contact and
// its id.
TEST_F(ContactsDialogTest, AddUpdateAndDeleteReachTheServiceAndTheSharedList) {
    auto dialog = Open();
    Click(dialog->AddButton());
    EXPECT_EQ(dialog->Mode(), Mode::NewContact);
    EXPECT_EQ(dialog->focusWidget(), dialog->Edit(CContactsDiag::Nick));
    EXPECT_EQ(dialog->InformationLine(), Text(u"contactsForm.informationLabel.editing"));
    Type(dialog->Edit(CContactsDiag::Nick), QStringLiteral("Zé"));
    Type(dialog->Edit(CContactsDiag::Mobile), QStringLiteral("913000009"));
    Type(dialog->Edit(CContactsDiag::Work), QStringLiteral("212000009"));
    Click(dialog->SaveButton());
    EXPECT_EQ(dialog->Mode(), Mode::Busy);
    EXPECT_FALSE(dialog->List()->isEnabled());
    Drain();

    EXPECT_EQ(dialog->InformationLine(), Text(u"contactsForm.informationLabel.newAdded"));
    EXPECT_EQ(dialog->Mode(), Mode::NothingSelected);
    EXPECT_EQ(Utf8(dialog->Edit(CContactsDiag::Nick)->text()), "");
    EXPECT_EQ(RowsOf(*dialog), (Rows{"Ana Rita", "José", "Mariana", "Rui", "Zé"}));
    const auto added = s.service.Contacts(kAccountLogin);
    auto it = std::find_if(added.begin(), added.end(), [](const ContactRecord& r) { return r.nick == "Zé"; });
    ASSERT_NE(it, added.end());
    // The typed mobile reaches the service as im with the domain appended.
    EXPECT_EQ(it->im, "913000009@sms.corvane.example");
    ASSERT_NE(SharedContactList()->FindByNick(std::u16string_view(u"Zé")), nullptr);
    EXPECT_EQ(SharedContactList()->FindByNick(std::u16string_view(u"Zé"))->id, it->id);
    EXPECT_EQ(recipientListChanges, 1);  // the background refresh ran and published the book
    EXPECT_TRUE(s.ui.Boxes().empty());

    Select(*dialog, "Zé");
    Type(dialog->Edit(CContactsDiag::Family), QStringLiteral("Silva"));
    Click(dialog->SaveButton());
    Drain();
    EXPECT_EQ(dialog->InformationLine(), Text(u"contactsForm.informationLabel.contactUpdated"));
    const auto updated = s.service.Contacts(kAccountLogin);
    it = std::find_if(updated.begin(), updated.end(), [](const ContactRecord& r) { return r.nick == "Zé"; });
    ASSERT_NE(it, updated.end());
    EXPECT_EQ(it->family, "Silva");
    EXPECT_EQ(SharedContactList()->FindByNick(std::u16string_view(u"Zé"))->family, "Silva");

    Select(*dialog, "Zé");
    // Delete needs two presses: the first only moves to DeletePending.
    Click(dialog->DeleteButton());
    EXPECT_EQ(dialog->Mode(), Mode::DeletePending);
    EXPECT_EQ(dialog->InformationLine(), Text(u"contactsForm.informationLabel.deleting"));
    EXPECT_EQ(ServiceNicks().size(), 6u);  // nothing deleted on the first press
    Click(dialog->DeleteButton());
    Drain();
    EXPECT_EQ(dialog->InformationLine(), Text(u"contactsForm.informationLabel.contactDeleted"));
    // The contact with an empty nick is still on the service.
    EXPECT_EQ(ServiceNicks(), (std::vector<std::string>{"", "Ana Rita", "José", "Mariana", "Rui"}));
    EXPECT_EQ(RowsOf(*dialog), (Rows{"Ana Rita", "José", "Mariana", "Rui"}));
    EXPECT_EQ(SharedContactList()->FindByNick(std::u16string_view(u"Zé")), nullptr);
    // One publication for each of the add, the update and the delete.
    EXPECT_EQ(recipientListChanges, 3);
    EXPECT_TRUE(s.ui.LoginRequests().empty());
}

// Each fault is tried on an add, an update and a delete. Each shows its own error line, stays in
// its editing mode with the typed text, and leaves rows, service and shared list as they were. A
// failure logs the session out, so a log-in answer is queued before each next change.
TEST_F(ContactsDialogTest, FailedChangesLeaveTheListAndKeepWhatWasTyped) {
    struct Case {
        Fault fault;
        const char* name;
    };
    const Case cases[] = {{Fault::Refuse, "refused"}, {Fault::Status500, "status 500"},
                          {Fault::CloseConnection, "connection closed"}};
    auto dialog = Open();
    const Rows before = RowsOf(*dialog);
    const auto serviceBefore = ServiceNicks();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s.service.SetFault(kAccountLogin, c.fault);
        if (!s.session->IsLoggedIn()) {
            s.ui.QueueLogin(kUser16, kPassword16);  // a failed change logs out
        }
        // Add
        Click(dialog->AddButton());
        Type(dialog->Edit(CContactsDiag::Nick), QStringLiteral("Eva"));
        Type(dialog->Edit(CContactsDiag::Mobile), QStringLiteral("913000010"));
        Click(dialog->SaveButton());
        Drain();
        EXPECT_EQ(dialog->InformationLine(), Text(u"contactsForm.informationLabel.contactAddedError"));
        EXPECT_EQ(dialog->Mode(), Mode::NewContact);
        EXPECT_EQ(Utf8(dialog->Edit(CContactsDiag::Nick)->text()), "Eva");
        Click(dialog->CancelButton());  // the confirmation box: its first button, Yes

        // Update
        s.ui.QueueLogin(kUser16, kPassword16);
        Select(*dialog, "Mariana");
        Type(dialog->Edit(CContactsDiag::Family), QStringLiteral("Lopes"));
        Click(dialog->SaveButton());
        Drain();
        EXPECT_EQ(dialog->InformationLine(), Text(u"contactsForm.informationLabel.contactUpdateError"));
        EXPECT_EQ(dialog->Mode(), Mode::Changing);
        EXPECT_EQ(Utf8(dialog->Edit(CContactsDiag::Family)->text()), "Lopes");
        // Cancel puts back the shown contact's values.
        Click(dialog->CancelButton());
        EXPECT_EQ(Utf8(dialog->Edit(CContactsDiag::Family)->text()), "");

        // Delete
        s.ui.QueueLogin(kUser16, kPassword16);
        // The first press arms the delete, and the second sends it.
        Click(dialog->DeleteButton());
        Click(dialog->DeleteButton());
        Drain();
        EXPECT_EQ(dialog->InformationLine(), Text(u"contactsForm.informationLabel.contactDeleteError"));
        EXPECT_EQ(dialog->Mode(), Mode::ContactShown);

        EXPECT_EQ(RowsOf(*dialog), before);
        EXPECT_EQ(ServiceNicks(), serviceBefore);
        EXPECT_EQ(SharedContactList()->Size(), 5u);
        EXPECT_FALSE(s.session->IsLoggedIn());
    }
    // No change succeeded, so nothing was published.
    EXPECT_EQ(recipientListChanges, 0);
    // Every queued log-in answer was taken by a prompt.
    EXPECT_EQ(s.ui.UnusedLoginAnswers(), 0u);

    // The service is back: the log-in dialog comes first (the failure logged out), then the change.
    s.service.SetFault(kAccountLogin, Fault::None);
    s.ui.QueueLogin(kUser16, kPassword16);
    const std::size_t prompts = s.ui.LoginRequests().size();
    Select(*dialog, "Mariana");
    Click(dialog->DeleteButton());
    Click(dialog->DeleteButton());
    Drain();
    EXPECT_EQ(s.ui.LoginRequests().size(), prompts + 1);
    EXPECT_EQ(dialog->InformationLine(), Text(u"contactsForm.informationLabel.contactDeleted"));
    EXPECT_TRUE(s.session->IsLoggedIn());
}

// The session starts logged out and no log-in answer is queued, so the prompt is cancelled. The
// service gets no request, and the dialog stays in NewContact with the typed text and Save enabled
// to try again.
TEST_F(ContactsDialogTest, ACancelledLoginSendsNothingAndLeavesTheDialogUsable) {
    s.session->SetLoggedIn(false);
    auto dialog = Open();
    const std::size_t requests = s.service.RequestCount();
    Click(dialog->AddButton());
    Type(dialog->Edit(CContactsDiag::Nick), QStringLiteral("Eva"));
    Type(dialog->Edit(CContactsDiag::Mobile), QStringLiteral("913000010"));
    Click(dialog->SaveButton());  // no login answer queued: the dialog is cancelled
    Drain();
    EXPECT_EQ(s.ui.LoginRequests().size(), 1u);
    EXPECT_EQ(s.service.RequestCount(), requests);
    EXPECT_EQ(dialog->Mode(), Mode::NewContact);
    EXPECT_EQ(Utf8(dialog->Edit(CContactsDiag::Nick)->text()), "Eva");
    EXPECT_TRUE(dialog->SaveButton()->isEnabled());
}

// Save problems are shown on the information line while the dialog stays in NewContact and no
// request is made. First a missing number, then a mobile with letters and a work number "+1" that
// fails the number check.
TEST_F(ContactsDialogTest, SaveProblemsAreShownAndNothingIsSent) {
    auto dialog = Open();
    const std::size_t requests = s.service.RequestCount();
    Click(dialog->AddButton());
    Type(dialog->Edit(CContactsDiag::Nick), QStringLiteral("Ana"));
    Click(dialog->SaveButton());
    EXPECT_EQ(dialog->InformationLine(), Text(u"contactsForm.informationLabel.msidn.mandatory"));
    Type(dialog->Edit(CContactsDiag::Mobile), QStringLiteral("12ab"));
    Type(dialog->Edit(CContactsDiag::Work), QStringLiteral("+1"));
    Click(dialog->SaveButton());
    EXPECT_EQ(dialog->InformationLine(), Text(u"contactsForm.informationLabel.invalidNumber.mobile") + u"\n" +
                                             Text(u"contactsForm.informationLabel.invalidNumber.work"));
    EXPECT_EQ(dialog->Mode(), Mode::NewContact);
    EXPECT_EQ(s.service.RequestCount(), requests);
}

// Cancel on a pending delete goes back to ContactShown without asking. Escape asks only while
// changes are unsaved: No keeps the dialog open in NewContact, and Yes hides it. Close hides the
// dialog without asking.
TEST_F(ContactsDialogTest, DeleteThenCancelKeepsTheContactAndEscapeAsksOnlyWithChanges) {
    auto dialog = Open();
    Select(*dialog, "Mariana");
    Click(dialog->DeleteButton());
    Click(dialog->CancelButton());
    EXPECT_EQ(dialog->Mode(), Mode::ContactShown);
    EXPECT_EQ(Utf8(dialog->Edit(CContactsDiag::Nick)->text()), "Mariana");
    EXPECT_EQ(ServiceNicks().size(), 5u);
    EXPECT_TRUE(s.ui.Boxes().empty());  // no confirmation for a pending delete

    Click(dialog->AddButton());
    // The answer is queued before the key, since the box takes it from the queue when it appears.
    s.ui.QueueAnswer(platform::ui::Answer::No);
    QTest::keyClick(dialog.get(), Qt::Key_Escape);
    ASSERT_EQ(s.ui.Boxes().size(), 1u);
    EXPECT_EQ(s.ui.Boxes()[0].text, Text(u"sendMessageForm.confirmation.exit.text"));
    EXPECT_EQ(s.ui.Boxes()[0].buttons, platform::ui::Buttons::YesNo);
    EXPECT_EQ(s.ui.Boxes()[0].icon, platform::ui::Icon::Exclamation);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->Mode(), Mode::NewContact);

    s.ui.QueueAnswer(platform::ui::Answer::Yes);
    QTest::keyClick(dialog.get(), Qt::Key_Escape);
    EXPECT_FALSE(dialog->isVisible());

    auto second = Open();
    Select(*second, "Rui");
    Click(second->CloseButton());
    EXPECT_FALSE(second->isVisible());
    EXPECT_EQ(s.ui.Boxes().size(), 2u);  // Close never asks
}

// With unsaved changes, clicking another row or typing in the search box asks first. No undoes the
// click or keystroke and keeps editing; Yes drops the changes and lets the click or search go on.
TEST_F(ContactsDialogTest, AnotherLineOrASearchAsksBeforeReplacingAChangedContact) {
    auto dialog = Open();
    Select(*dialog, "Ana Rita");
    Type(dialog->Edit(CContactsDiag::Family), QStringLiteral("Sousa"));
    ASSERT_EQ(dialog->Mode(), Mode::Changing);
    const std::size_t boxesBefore = s.ui.Boxes().size();
    // ASSERT inside the lambda only returns from the lambda; the test goes on.
    const auto expectAsked = [&](std::size_t times) {
        ASSERT_EQ(s.ui.Boxes().size(), boxesBefore + times);
        EXPECT_EQ(s.ui.Boxes().back().text, Text(u"sendMessageForm.confirmation.exit.text"));
        EXPECT_EQ(s.ui.Boxes().back().buttons, platform::ui::Buttons::YesNo);
    };
    const auto expectStillEditing = [&] {
        EXPECT_EQ(dialog->Mode(), Mode::Changing);
        EXPECT_EQ(Utf8(dialog->Edit(CContactsDiag::Family)->text()), "Sousa");
        ASSERT_NE(dialog->ShownContact(), nullptr);
        EXPECT_EQ(dialog->ShownContact()->nick, "Ana Rita");
    };

    // Keep editing: the line clicked and the key typed are undone.
    s.ui.QueueAnswer(platform::ui::Answer::No);
    Select(*dialog, "Rui");
    expectAsked(1);
    expectStillEditing();
    s.ui.QueueAnswer(platform::ui::Answer::No);
    QTest::keyClick(dialog->SearchBox(), 'm');
    expectAsked(2);
    expectStillEditing();
    EXPECT_EQ(dialog->SearchBox()->text(), QString());
    EXPECT_EQ(RowsOf(*dialog).size(), 4u);

    // Discard: the line clicked is shown.
    s.ui.QueueAnswer(platform::ui::Answer::Yes);
    Select(*dialog, "Rui");
    expectAsked(3);
    EXPECT_EQ(dialog->Mode(), Mode::ContactShown);
    EXPECT_EQ(Utf8(dialog->Edit(CContactsDiag::Nick)->text()), "Rui");
    EXPECT_EQ(Utf8(dialog->Edit(CContactsDiag::Family)->text()), "");

    // Discard: the search runs.
    Type(dialog->Edit(CContactsDiag::Given), QStringLiteral("Rodrigo"));
    ASSERT_EQ(dialog->Mode(), Mode::Changing);
    s.ui.QueueAnswer(platform::ui::Answer::Yes);
    // Only "Mariana" has a word starting with m, so the search leaves one row, which is then
    // shown.
    QTest::keyClick(dialog->SearchBox(), 'm');
    expectAsked(4);
    EXPECT_EQ(RowsOf(*dialog), (Rows{"Mariana"}));
    EXPECT_EQ(Utf8(dialog->Edit(CContactsDiag::Nick)->text()), "Mariana");
    EXPECT_EQ(dialog->Mode(), Mode::ContactShown);
    EXPECT_EQ(ServiceNicks().size(), 5u);  // nothing was sent
}

// Clicking an edit field with no row selected starts a new contact and locks the list and the
// search box.
TEST_F(ContactsDialogTest, FocusingAFieldWithNothingSelectedStartsANewContact) {
    auto dialog = Open();
    QTest::mouseClick(dialog->Edit(CContactsDiag::Mobile), Qt::LeftButton);
    EXPECT_EQ(dialog->Mode(), Mode::NewContact);
    EXPECT_EQ(dialog->InformationLine(), Text(u"contactsForm.informationLabel.editing"));
    EXPECT_FALSE(dialog->List()->isEnabled());
    EXPECT_FALSE(dialog->SearchBox()->isEnabled());
}

TEST_F(ContactsDialogTest, SendAndCallHandTheContactOver) {
    StandInSoftphone softphone;
    RegisterSoftphone(softphone.RegisteredFolder());
    WriteToolbarSetting(u"Click2Call", u"true");
    s.Load();
    callAddressBook = &SharedAddressBook();
    auto dialog = Open();
    EXPECT_FALSE(dialog->SendButton()->isEnabled());  // nothing selected
    Select(*dialog, "Ana Rita");
    Click(dialog->SendButton());
    ASSERT_EQ(composer.openings.size(), 1u);
    EXPECT_FALSE(composer.openings[0].mms);
    EXPECT_EQ(Utf8(composer.openings[0].recipients), "Ana Rita (912000001);");
    EXPECT_EQ(composer.parents[0], dialog.get());

    Click(dialog->CallButton());
    Drain();
    ASSERT_TRUE(s.ui.Boxes().empty()) << "the softphone was not started";
    const relaystrip::test::Record record = softphone.Read();
    ASSERT_EQ(record.arguments.size(), 1u);
    EXPECT_TRUE(record.arguments[0].starts_with("tel://912000001@")) << record.arguments[0];
    UnregisterSoftphone();
}

// An empty shared list is replaced by the service's five contacts and published once. A refused
// answer keeps the list, logs out and shows nothing. An unreachable server shows one connection
// error box and also keeps the list.
TEST_F(ContactsDialogTest, BackgroundRefreshPublishesTheBookOrReportsTheConnection) {
    ReplaceSharedContactList(std::make_shared<ContactList>());
    ASSERT_TRUE(StartRecipientBoxBackgroundRefresh(Services()));
    Drain();
    EXPECT_EQ(SharedContactList()->Size(), 5u);
    EXPECT_EQ(recipientListChanges, 1);
    EXPECT_TRUE(s.ui.Boxes().empty());

    // A refused answer: the login is no longer good; the list stays, nothing is shown.
    s.service.SetFault(kAccountLogin, Fault::Refuse);
    const auto kept = SharedContactList();
    ASSERT_TRUE(StartRecipientBoxBackgroundRefresh(Services()));
    Drain();
    // Compared as pointers: the very same list object is still shared.
    EXPECT_EQ(SharedContactList(), kept);
    EXPECT_FALSE(s.session->IsLoggedIn());
    EXPECT_TRUE(s.ui.Boxes().empty());

    // Nothing answers at this server setting, so the fetch fails to connect.
    WriteToolbarSetting(u"Server", u"http://127.0.0.1:9/");
    s.Load();
    ASSERT_TRUE(StartRecipientBoxBackgroundRefresh(Services()));
    Drain();
    ASSERT_EQ(s.ui.Boxes().size(), 1u);
    EXPECT_EQ(s.ui.Boxes()[0].text, Text(u"CorvaneToolbar.sendSMS.connectionError.getContacts.text"));
    EXPECT_EQ(s.ui.Boxes()[0].icon, platform::ui::Icon::Error);
    EXPECT_EQ(SharedContactList(), kept);
    EXPECT_EQ(recipientListChanges, 1);
}

// With no list the dialog goes to ErrorOnly and shows the listing error; only Close is enabled.
TEST_F(ContactsDialogTest, WithoutAListOnlyClosingIsPossible) {
    // Built on the stack and never shown; its controls are checked directly.
    CContactsDiag dialog(Services(), nullptr);
    EXPECT_EQ(dialog.Mode(), Mode::ErrorOnly);
    EXPECT_EQ(dialog.InformationLine(), Text(u"contactsForm.informationLabel.contactListingError"));
    EXPECT_TRUE(dialog.CloseButton()->isEnabled());
    for (QPushButton* button : {dialog.AddButton(), dialog.SaveButton(), dialog.DeleteButton(), dialog.CancelButton()}) {
        EXPECT_FALSE(button->isEnabled());
    }
    EXPECT_FALSE(dialog.Edit(CContactsDiag::Nick)->isEnabled());
}

// Ids run from 1 to 10000, so "Contact 9999" is the only nick the search can match. Its mobile is
// 910000000 + 9999 = 910009999.
TEST_F(ContactsDialogTest, TenThousandContactsAreListedAndSearched) {
    auto list = std::make_shared<ContactList>();
    for (int id = 1; id <= 10000; ++id) {
        Contact contact;
        contact.id = id;
        contact.nick = "Contact " + std::to_string(id);
        contact.im = std::to_string(910000000 + id) + "@sms.corvane.example";
        list->Insert(std::move(contact));
    }
    ReplaceSharedContactList(list);
    auto dialog = Open();
    // Every contact has a nick, so all 10000 become rows.
    EXPECT_EQ(dialog->Model()->rowCount(), 10000);
    Type(dialog->SearchBox(), QStringLiteral("contact 9999"));
    EXPECT_EQ(RowsOf(*dialog), (Rows{"Contact 9999"}));
    EXPECT_EQ(Utf8(dialog->Edit(CContactsDiag::Mobile)->text()), "910009999");
}

}  // namespace
