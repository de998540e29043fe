// The composer on real widgets, opened through its launcher as the strip opens it:
// each mode's look, the counter and the mode switch, the address-book list with its cap
// and search, the sends reaching the dev service, and the closing rule.
#include <gtest/gtest.h>

#include <QListView>
#include <QSignalSpy>
#include <QTest>

#include "contacts/contact_list.h"
#include "tests/composer/composer_test_support.h"

namespace {

using namespace relaystrip::test;
using Lines = std::vector<std::string>;

TEST_F(ComposerTest, SmsOpeningShowsWhatTheStripHandedOver) {
    ComposerOpening opening;
    // The strip's text is unescaped, so "a &amp; b" shows as "a & b". Its recipients lose the
    // empty entry between ";;", and each kept one ends in ';'.
    opening.text = u"a &amp; b";
    opening.recipients = u"913000001;;913000002;";
    CSendMessageDialog* dialog = Open(opening);
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    EXPECT_EQ(Utf8(TextEdit(dialog)->toPlainText()), "a & b");
    EXPECT_EQ(Utf8(SendTo(dialog)->text()), "913000001;913000002;");
    EXPECT_EQ(dialog->windowTitle(), Q(TextTable::Instance().Get(u"sendMessageForm.windowSMS.title")));
    // "a & b" is 5 characters: 5 of 160 in the first SMS part, one part in all.
    EXPECT_EQ(Utf8(Counter(dialog)->text()), "5/160(1)");
    // SMS mode disables the subject and both picture buttons and labels the switch with the text
    // for changing to MMS.
    EXPECT_FALSE(SubjectEdit(dialog)->isEnabled());
    EXPECT_FALSE(Button(dialog, "addPictureButton")->isEnabled());
    EXPECT_FALSE(Button(dialog, "removePictureButton")->isEnabled());
    EXPECT_EQ(Button(dialog, "switchModeButton")->text(),
              Q(TextTable::Instance().Get(u"sendMessageForm.changeMessageTypeToMMS.button")));
    EXPECT_EQ(dialog->focusWidget(), TextEdit(dialog));
    QCoreApplication::processEvents();  // the layout follows the texts the mode set
    // The rendered dialog is saved as an image in the working folder; nothing in the test compares
    // it.
    dialog->grab().save(QStringLiteral("composer_sms.png"));
}

TEST_F(ComposerTest, MmsOpeningEnablesSubjectAndPictureButtons) {
    ComposerOpening opening;
    opening.mms = true;
    opening.subject = u"Olá";
    CSendMessageDialog* dialog = Open(opening);
    EXPECT_EQ(dialog->windowTitle(), Q(TextTable::Instance().Get(u"sendMessageForm.windowMMS.title")));
    EXPECT_EQ(Utf8(SubjectEdit(dialog)->text()), "Olá");
    EXPECT_TRUE(SubjectEdit(dialog)->isEnabled());
    // MMS shows no part counter, so the label is blank; adding a picture is enabled, removing one
    // is not.
    EXPECT_TRUE(Counter(dialog)->text().isEmpty());
    EXPECT_TRUE(Button(dialog, "addPictureButton")->isEnabled());
    EXPECT_FALSE(Button(dialog, "removePictureButton")->isEnabled());
    dialog->grab().save(QStringLiteral("composer_mms.png"));
}

TEST_F(ComposerTest, WithoutTheMmsCapabilityThereIsNoSwitch) {
    // Set before Open, so the composer opens already without the MMS capability.
    TextTable::Instance().Set(u"Toolbar.capability.mms", u"false");
    CSendMessageDialog* dialog = Open({});
    EXPECT_FALSE(Button(dialog, "switchModeButton")->isVisible());
    EXPECT_FALSE(Button(dialog, "switchModeButton")->isEnabled());
}

TEST_F(ComposerTest, CounterFollowsTheTextAndTheSwitchToSmsCutsIt) {
    CSendMessageDialog* dialog = Open({});
    QPlainTextEdit* text = TextEdit(dialog);
    text->setFocus();
    QTest::keyClicks(text, QString(160, QLatin1Char('a')));
    // The counter shows characters in the current 160-character part, then the part count: 160
    // letters fill part 1, and the 161st starts part 2 at 1/160.
    EXPECT_EQ(Utf8(Counter(dialog)->text()), "160/160(1)");
    QTest::keyClicks(text, QStringLiteral("b"));
    EXPECT_EQ(Utf8(Counter(dialog)->text()), "1/160(2)");
    QTest::keyClicks(text, QString(400, QLatin1Char('c')));  // beyond the SMS limit of 480
    // Of the 400 keys only 319 are taken: 161 plus 319 stops the text at 480, three full parts,
    // shown as 160/160(3) rather than 0/160(4).
    EXPECT_EQ(text->toPlainText().size(), 480);
    EXPECT_EQ(Utf8(Counter(dialog)->text()), "160/160(3)");

    QTest::mouseClick(Button(dialog, "switchModeButton"), Qt::LeftButton);
    EXPECT_EQ(dialog->Mode(), ComposerMode::Mms);
    QTest::keyClicks(text, QString(120, QLatin1Char('d')));
    // In MMS the same text takes all 120 characters, growing to 600.
    EXPECT_EQ(text->toPlainText().size(), 600);
    QTest::mouseClick(Button(dialog, "switchModeButton"), Qt::LeftButton);
    EXPECT_EQ(dialog->Mode(), ComposerMode::Sms);
    // Switching back to SMS cuts the text to the 480-character SMS limit.
    EXPECT_EQ(text->toPlainText().size(), 480);
}

// Fills the shared contact list before each composer opens with 26 entries, one more than the 25
// the list lets the user check: ids 1 to 26, numbers 914000000 to 914000025.
class ComposerListTest : public ComposerTest {
protected:
    void SetUp() override {
        ComposerTest::SetUp();
        auto contacts = std::make_shared<ContactList>();
        for (int i = 0; i < 26; ++i) {
            Contact contact;
            contact.id = i + 1;
            contact.nick = i == 0 ? "\xC3\x81na" : "Rui" + std::to_string(10 + i);  // Ána, Rui11, ...
            contact.im = std::to_string(914000000 + i) + "@sms.corvane.example";
            contacts->Insert(std::move(contact));
        }
        ReplaceSharedContactList(contacts);
    }
    QListView* List(QWidget* dialog) { return Find<QListView>(dialog, "addressList"); }
    // Counts rows whose check state is Qt::Checked; the comparison adds 1 or 0 per row.
    static int Checked(QListView* list) {
        int count = 0;
        for (int row = 0; row < list->model()->rowCount(); ++row) {
            count += list->model()->index(row, 0).data(Qt::CheckStateRole).toInt() == Qt::Checked;
        }
        return count;
    }
    // Space on the current row: the user's check or uncheck.
    static void ToggleRow(QListView* list, int row) {
        list->setFocus();
        // The current index is set before Space so the key acts on the intended row.
        list->setCurrentIndex(list->model()->index(row, 0));
        QTest::keyClick(list, Qt::Key_Space);
    }
};

TEST_F(ComposerListTest, ChecksFillSendToUpToTwentyFive) {
    CSendMessageDialog* dialog = Open({});
    QListView* list = List(dialog);
    ASSERT_EQ(list->model()->rowCount(), 26);
    // Toggling all 26 rows in display order stops at the cap: the 26th toggle leaves its row
    // unchecked.
    for (int row = 0; row < 26; ++row) ToggleRow(list, row);
    EXPECT_EQ(Checked(list), 25);
    EXPECT_EQ(list->model()->index(25, 0).data(Qt::CheckStateRole).toInt(), Qt::Unchecked);
    // Each checked entry adds "Nick (number);" to Send to. The 25 checks give 25 separators,
    // starting with row 0, Rui11, and row 1, Rui12.
    const QString sendTo = SendTo(dialog)->text();
    EXPECT_EQ(sendTo.count(QLatin1Char(';')), 25);
    // Display order puts the accented capital after the plain letters: Ána is the 26th.
    EXPECT_TRUE(sendTo.startsWith(QStringLiteral("Rui11 (914000001);Rui12 (914000002);")));
    // Ána's number is absent, since hers was the toggle past the cap.
    EXPECT_FALSE(sendTo.contains(QStringLiteral("914000000")));

    ToggleRow(list, 0);  // unchecking takes the label out again
    // Row 0 is Rui11, whose number 914000001 leaves Send to.
    EXPECT_FALSE(SendTo(dialog)->text().contains(QStringLiteral("914000001")));
    EXPECT_EQ(Checked(list), 24);

    // Typing a number checks its entry.
    SendTo(dialog)->clear();
    QTest::keyClicks(SendTo(dialog), QStringLiteral("914000003;x"));
    // Checks follow the Send to text. After it is cleared, the only checked entry is row 2, Rui13
    // with 914000003, and the trailing "x" matches no entry.
    EXPECT_EQ(Checked(list), 1);
    EXPECT_EQ(list->model()->index(2, 0).data(Qt::CheckStateRole).toInt(), Qt::Checked);
}

TEST_F(ComposerListTest, SearchKeepsMatchesAndCheckedEntries) {
    ComposerOpening opening;
    // Rui20 starts checked, from the opening recipients, before any search is typed.
    opening.recipients = u"Rui20 (914000010);";
    CSendMessageDialog* dialog = Open(opening);
    QTest::keyClicks(Search(dialog), QStringLiteral("ana"));
    QListView* list = List(dialog);
    // "ana" matches Ána regardless of case and accent; Rui20 does not match but stays because it
    // is checked.
    ASSERT_EQ(list->model()->rowCount(), 2);
    EXPECT_EQ(Utf8(list->model()->index(0, 0).data().toString()), "Rui20 (914000010)");
    EXPECT_EQ(Utf8(list->model()->index(1, 0).data().toString()), "\xC3\x81na (914000000)");
    Search(dialog)->clear();
    EXPECT_EQ(list->model()->rowCount(), 26);
}

// --- Sends ------------------------------------------------------------------------------

TEST_F(ComposerTest, SmsSendArrivesAndClosesTheComposer) {
    CSendMessageDialog* dialog = Open({});
    // The pointer turns null once the dialog is deleted, which is how the test sees that a
    // successful send closed it. QTRY_VERIFY keeps processing events until then.
    QPointer<CSendMessageDialog> alive(dialog);
    TextEdit(dialog)->insertPlainText(QStringLiteral("Bom dia & até já"));  // typed; QTest types ASCII only
    QTest::keyClicks(SendTo(dialog), QStringLiteral("913000001;Ana (913000002)"));
    QTest::mouseClick(Button(dialog, "sendButton"), Qt::LeftButton);
    QTRY_VERIFY(alive.isNull());
    Drain();

    const auto outbox = s.service.Outbox().sms;
    ASSERT_EQ(outbox.size(), 1u);
    // The labelled recipient is reduced to its number, and each number ends with ';'.
    EXPECT_EQ(outbox[0].recipients, "913000001;913000002;");
    EXPECT_EQ(outbox[0].text, "Bom dia & até já");
    // The only thing shown is the information box with the sent title and text keys.
    EXPECT_EQ(Transcript(), (Lines{BoxLine("information", u"CorvaneToolbar.smsSent.messageBox.title",
                                           u"CorvaneToolbar.smsSent.messageBox")}));
}

TEST_F(ComposerTest, InputProblemsStayInTheStatusLine) {
    CSendMessageDialog* dialog = Open({});
    TextEdit(dialog)->insertPlainText(QStringLiteral("Olá"));
    QTest::keyClicks(SendTo(dialog), QStringLiteral("123"));  // shorter than the minimum
    QTest::mouseClick(Button(dialog, "sendButton"), Qt::LeftButton);
    // The complaint appears in bold in the status line, Send is disabled and focus moves to Send
    // to. The dialog stays open and nothing reaches the service.
    QTRY_COMPARE(Status(dialog)->text(), Q(TextTable::Instance().Get(u"sendMessageForm.invalid.recipient.label")));
    Drain();
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(Status(dialog)->font().bold());
    EXPECT_FALSE(Button(dialog, "sendButton")->isEnabled());
    EXPECT_EQ(dialog->focusWidget(), SendTo(dialog));
    QTest::keyClicks(TextEdit(dialog), QStringLiteral("!"));  // the next edit enables Send again
    EXPECT_TRUE(Button(dialog, "sendButton")->isEnabled());
    EXPECT_TRUE(s.service.Outbox().sms.empty());
}

TEST_F(ComposerTest, DecliningTheEmptyMessageQuestionSendsNothing) {
    ComposerOpening opening;
    opening.mms = true;
    opening.recipients = u"913000001;";
    CSendMessageDialog* dialog = Open(opening);
    // The queued false answers the empty-message question: an MMS with recipients but no subject
    // or text asks before sending.
    s.ui.QueueConfirmation(false);
    QTest::mouseClick(Button(dialog, "sendButton"), Qt::LeftButton);
    Drain();
    EXPECT_EQ(Transcript(), (Lines{"confirm empty-message"}));
    EXPECT_TRUE(dialog->isVisible());
    // Declining leaves Send disabled and the MMS outbox empty.
    EXPECT_FALSE(Button(dialog, "sendButton")->isEnabled());
    EXPECT_TRUE(s.service.Outbox().mms.empty());
}

TEST_F(ComposerTest, AnMmsTheServiceRefusesKeepsEverythingWhenTheProfileSaysSo) {
    // With messageCloseOnFail false, a refused send leaves the composer open with its content.
    TextTable::Instance().Set(u"Toolbar.messageCloseOnFail", u"false");
    // The dev service is set to refuse MMS from this account.
    ASSERT_TRUE(s.service.SetMmsAnswer(kAccountLogin, devservice::MmsAnswer::Refuse200, "9"));
    ComposerOpening opening;
    opening.mms = true;
    CSendMessageDialog* dialog = Open(opening);
    QTest::keyClicks(SubjectEdit(dialog), QStringLiteral("Assunto"));
    QTest::keyClicks(TextEdit(dialog), QStringLiteral("Texto"));
    QTest::keyClicks(SendTo(dialog), QStringLiteral("913000001;"));
    QTest::mouseClick(Button(dialog, "sendButton"), Qt::LeftButton);
    // QTRY_VERIFY processes events until the send attempt is over.
    QTRY_VERIFY(!dialog->Sending());
    Drain();
    // The refusal shows exactly one box; subject, text and recipients are kept, and Send is
    // enabled again.
    ASSERT_EQ(s.ui.Boxes().size(), 1u);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(Utf8(SubjectEdit(dialog)->text()), "Assunto");
    EXPECT_EQ(Utf8(TextEdit(dialog)->toPlainText()), "Texto");
    EXPECT_EQ(Utf8(SendTo(dialog)->text()), "913000001;");
    EXPECT_TRUE(Button(dialog, "sendButton")->isEnabled());
}

TEST_F(ComposerTest, AServerThatCannotBeReachedKeepsTheComposerAndSaysSo) {
    // A server address the service cannot be reached through. s.Load() rereads the settings, and
    // the launcher is rebuilt from the reloaded account so the composer it opens uses them.
    WriteToolbarSetting(u"Server", u"gopher://nowhere/");
    s.Load();
    launcher = std::make_unique<QtComposerLauncher>(ComposerServices{s.Account(), &runner, ui, s.uiShared, s.uiShared});
    CSendMessageDialog* dialog = Open({});
    TextEdit(dialog)->insertPlainText(QStringLiteral("Olá"));
    QTest::keyClicks(SendTo(dialog), QStringLiteral("913000001;"));
    QTest::mouseClick(Button(dialog, "sendButton"), Qt::LeftButton);
    // The connection problem is reported with exactly one box line; text and recipients stay and
    // Send is enabled again.
    QTRY_COMPARE(Transcript(), (Lines{ConnectionBoxLine()}));
    Drain();
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(Utf8(TextEdit(dialog)->toPlainText()), "Olá");
    EXPECT_EQ(Utf8(SendTo(dialog)->text()), "913000001;");
    EXPECT_TRUE(Button(dialog, "sendButton")->isEnabled());
}

TEST_F(ComposerTest, EveryFailureToReachTheServiceKeepsTheComposerAndItsContent) {
    for (const bool mms : {false, true}) {
        // Every unreachable-service case runs once for SMS and once for MMS; name labels the
        // failing assertions.
        for (const UnreachableService& c : UnreachableServices(kAccountLogin)) {
            const std::string name = std::string(mms ? "MMS, " : "SMS, ") + c.name;
            // Each case rewrites the server, reloads the settings and rebuilds the launcher. It
            // then clears the log so Transcript() holds only this case's lines.
            WriteToolbarSetting(u"Server", c.server(s.service));
            s.Load();
            launcher = std::make_unique<QtComposerLauncher>(
                ComposerServices{s.Account(), &runner, ui, s.uiShared, s.uiShared});
            s.ui.Log()->Clear();
            ComposerOpening opening;
            opening.mms = mms;
            QPointer<CSendMessageDialog> dialog(Open(opening));
            // Only MMS has an enabled subject, so only then is one typed; the SMS check expects it
            // empty.
            if (mms) QTest::keyClicks(SubjectEdit(dialog), QStringLiteral("Assunto"));
            TextEdit(dialog)->insertPlainText(QStringLiteral("Olá"));
            QTest::keyClicks(SendTo(dialog), QStringLiteral("913000001;"));
            QTest::mouseClick(Button(dialog, "sendButton"), Qt::LeftButton);
            QTRY_COMPARE(Transcript(), (Lines{ConnectionBoxLine()}));
            Drain();
            ASSERT_FALSE(dialog.isNull()) << name;
            EXPECT_TRUE(dialog->isVisible()) << name;
            EXPECT_FALSE(dialog->Sending()) << name;
            EXPECT_EQ(Utf8(SubjectEdit(dialog)->text()), mms ? "Assunto" : "") << name;
            EXPECT_EQ(Utf8(TextEdit(dialog)->toPlainText()), "Olá") << name;
            EXPECT_EQ(Utf8(SendTo(dialog)->text()), "913000001;") << name;
            EXPECT_TRUE(Button(dialog, "sendButton")->isEnabled()) << name;
            // The dialog is rejected and awaited until deleted, then the fault is cleared and
            // stalls released. The next case starts with no composer and no fault set.
            dialog->done(QDialog::Rejected);
            QTRY_VERIFY(dialog.isNull());
            s.service.SetFault(kAccountLogin, devservice::Fault::None);
            s.service.ReleaseStalls();
        }
    }
    // Across all cases nothing reached either outbox.
    EXPECT_TRUE(s.service.Outbox().sms.empty());
    EXPECT_TRUE(s.service.Outbox().mms.empty());
}

TEST_F(ComposerTest, AnMmsThatCannotBeEncodedSaysSoAndKeepsEverything) {
    ComposerOpening opening;
    opening.mms = true;
    opening.recipients = u"913000001;";
    CSendMessageDialog* dialog = Open(opening);
    // A NUL character inside the subject makes the MMS impossible to encode. The error box uses
    // the application name as caption, and the content stays for editing.
    SubjectEdit(dialog)->setText(QStringLiteral("a") + QChar(0) + QStringLiteral("b"));
    TextEdit(dialog)->insertPlainText(QStringLiteral("Texto"));
    QTest::mouseClick(Button(dialog, "sendButton"), Qt::LeftButton);
    QTRY_VERIFY(!dialog->Sending());
    Drain();
    EXPECT_EQ(Transcript(), (Lines{BoxLine("error", u"application.name", u"CorvaneToolbar.mmsNotEncoded.messageBox")}));
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(Utf8(TextEdit(dialog)->toPlainText()), "Texto");
    EXPECT_TRUE(Button(dialog, "sendButton")->isEnabled());
    EXPECT_TRUE(s.service.Outbox().mms.empty());
}

// What assistive tools read follows the language like what is shown.
TEST_F(ComposerTest, AccessibleNamesComeFromTheLanguageTexts) {
    const struct {
        const char* control;
        const char16_t* key;
    } cases[] = {
        {"counterLabel", u"sendMessageForm.counter.label"},
        {"statusLine", u"historyForm.column.status"},
        {"sendToEdit", u"sendMessageForm.recipients.label"},
        {"sendButton", u"sendMessageForm.send.button"},
    };
    CSendMessageDialog* dialog = Open({});
    for (const auto& c : cases) {
        auto* control = Find<QWidget>(dialog, c.control);
        ASSERT_NE(control, nullptr) << c.control;
        // Checking that the text is non-empty keeps the comparison from passing on two empty
        // strings.
        EXPECT_FALSE(TextTable::Instance().Get(c.key).empty()) << c.control;
        EXPECT_EQ(control->accessibleName(), Q(TextTable::Instance().Get(c.key))) << c.control;
    }
}

// --- Closing ------------------------------------------------------------------------------

TEST_F(ComposerTest, ClosingAsksOnlyWhenSomethingWouldBeLost) {
    ComposerOpening fromHistory;
    fromHistory.text = u"Resend me";
    fromHistory.recipients = u"913000001;";
    // keepsQuiet marks an opening with nothing new to lose, so Escape closes it at once without a
    // question.
    fromHistory.keepsQuiet = true;
    QPointer<CSendMessageDialog> quiet(Open(fromHistory));
    QTest::keyClick(quiet, Qt::Key_Escape);
    QTRY_VERIFY(quiet.isNull());
    EXPECT_TRUE(Transcript().empty());

    int discarded = 0;
    // Called when edited content is thrown away on close; it must run once, for the accepted close
    // only.
    fromHistory.discarded = [&discarded] { ++discarded; };
    QPointer<CSendMessageDialog> edited(Open(fromHistory));
    QTest::keyClicks(TextEdit(edited), QStringLiteral("!"));
    // Any edit ends the quiet state, so closing now asks.
    EXPECT_FALSE(edited->KeepsQuiet());
    s.ui.QueueConfirmation(false);
    QTest::keyClick(edited, Qt::Key_Escape);
    // Declining keeps the dialog. Accepting on close() deletes it, leaving two identical question
    // lines in the transcript.
    EXPECT_TRUE(edited->isVisible());
    s.ui.QueueConfirmation(true);
    edited->close();
    QTRY_VERIFY(edited.isNull());
    EXPECT_EQ(Transcript(), (Lines{"confirm discard-changes", "confirm discard-changes"}));
    EXPECT_EQ(discarded, 1);

    QPointer<CSendMessageDialog> empty(Open({}));  // nothing typed: nothing to ask
    QTest::keyClick(empty, Qt::Key_Escape);
    QTRY_VERIFY(empty.isNull());
    // The transcript stays at the two earlier lines.
    EXPECT_EQ(Transcript().size(), 2u);
}

TEST_F(ComposerTest, EditingOnlyTheSubjectOfAQuietComposerAsksBeforeClosing) {
    ComposerOpening fromHistory;
    fromHistory.mms = true;
    fromHistory.text = u"Resend me";
    fromHistory.recipients = u"913000001;";
    fromHistory.keepsQuiet = true;
    QPointer<CSendMessageDialog> dialog(Open(fromHistory));
    QTest::keyClicks(SubjectEdit(dialog), QStringLiteral("Assunto"));
    // The subject alone also ends the quiet state, though the text handed over is untouched.
    EXPECT_FALSE(dialog->KeepsQuiet());
    s.ui.QueueConfirmation(false);
    QTest::keyClick(dialog, Qt::Key_Escape);
    EXPECT_EQ(Transcript(), (Lines{"confirm discard-changes"}));
    ASSERT_FALSE(dialog.isNull());
    EXPECT_TRUE(dialog->isVisible());
    // Declined, the dialog keeps the typed subject.
    EXPECT_EQ(Utf8(SubjectEdit(dialog)->text()), "Assunto");
}

// --- One composer per browser window ------------------------------------------------------

std::vector<CSendMessageDialog*> OpenComposersOver(QWidget& window) {
    // Composers parented to window that are not hidden; a hidden one left behind is not counted
    // here, so the test below also checks findChildren.
    std::vector<CSendMessageDialog*> open;
    for (CSendMessageDialog* dialog : window.findChildren<CSendMessageDialog*>()) {
        if (!dialog->isHidden()) open.push_back(dialog);
    }
    return open;
}

TEST_F(ComposerTest, RequestsInARowKeepOneComposerWithTheLastAcceptedContent) {
    // A page hands over message after message; each finds the composer holding the one
    // before, so the user is asked every time: even requests accepted, odd ones declined.
    constexpr int kRequests = 41;
    Lines expected;
    for (int i = 1; i <= kRequests; ++i) {
        ComposerOpening opening;
        opening.text = u"message " + platform::codepage::Utf8ToUtf16(std::to_string(i));
        if (i > 1) {
            // Requests 2 to 41 each queue one answer and one expected question line, 40 in all.
            // The last accepted is request 40, since 41 is odd and declined.
            s.ui.QueueConfirmation(i % 2 == 0);
            expected.push_back("confirm discard-changes");
        }
        launcher->OpenComposer(opening, &host);
        // After every request exactly one visible composer sits over host.
        ASSERT_EQ(OpenComposersOver(host).size(), 1u) << i;
    }
    Drain();
    const std::vector<CSendMessageDialog*> open = OpenComposersOver(host);
    ASSERT_EQ(open.size(), 1u);
    EXPECT_EQ(Utf8(TextEdit(open[0])->toPlainText()), "message 40");
    EXPECT_EQ(Transcript(), expected);
    // Counting all children, hidden ones included, shows that new content reused the one composer.
    EXPECT_EQ(host.findChildren<CSendMessageDialog*>().size(), 1) << "no composer left behind, hidden or not";
}

TEST_F(ComposerTest, NewContentReplacesAComposerThatHoldsNothingUnsentWithoutAsking) {
    ComposerOpening fromHistory;
    fromHistory.text = u"Resend me";
    fromHistory.keepsQuiet = true;
    CSendMessageDialog* dialog = Open({});
    QTest::keyClicks(SendTo(dialog), QStringLiteral("913000001;"));  // recipients alone lose nothing

    launcher->OpenComposer(fromHistory, &host);  // empty before: no question
    ASSERT_EQ(OpenComposersOver(host), std::vector<CSendMessageDialog*>{dialog});
    EXPECT_EQ(Utf8(TextEdit(dialog)->toPlainText()), "Resend me");
    // Replacing content also clears the recipients typed before and takes on the opening's quiet
    // state.
    EXPECT_TRUE(SendTo(dialog)->text().isEmpty());
    EXPECT_TRUE(dialog->KeepsQuiet());

    ComposerOpening page;
    page.mms = true;
    page.text = u"a &amp; b";
    launcher->OpenComposer(page, &host);  // quiet before: no question
    ASSERT_EQ(OpenComposersOver(host), std::vector<CSendMessageDialog*>{dialog});
    // The page's content switches the same composer to MMS, unescapes its text and ends the quiet
    // state, still without a question.
    EXPECT_EQ(dialog->Mode(), ComposerMode::Mms);
    EXPECT_EQ(Utf8(TextEdit(dialog)->toPlainText()), "a & b");
    EXPECT_FALSE(dialog->KeepsQuiet());
    EXPECT_TRUE(Transcript().empty());

    // Declined: the composer keeps what it held and the new content goes.
    QTest::keyClicks(SubjectEdit(dialog), QStringLiteral("Assunto"));
    s.ui.QueueConfirmation(false);
    ComposerOpening other;
    other.text = u"other";
    launcher->OpenComposer(other, &host);
    // Once the subject was typed, new content asks; declined, the MMS mode, subject and text all
    // stay.
    EXPECT_EQ(Transcript(), (Lines{"confirm discard-changes"}));
    EXPECT_EQ(dialog->Mode(), ComposerMode::Mms);
    EXPECT_EQ(Utf8(SubjectEdit(dialog)->text()), "Assunto");
    EXPECT_EQ(Utf8(TextEdit(dialog)->toPlainText()), "a & b");
}

TEST_F(ComposerTest, EachBrowserWindowHasItsOwnComposer) {
    QWidget otherWindow;
    otherWindow.resize(400, 300);
    otherWindow.show();
    ComposerOpening first;
    first.text = u"first window";
    ComposerOpening second;
    second.text = u"second window";
    launcher->OpenComposer(first, &host);
    // Each parent window gets its own composer, and neither request asks a question since neither
    // window had one open.
    launcher->OpenComposer(second, &otherWindow);
    ASSERT_EQ(OpenComposersOver(host).size(), 1u);
    ASSERT_EQ(OpenComposersOver(otherWindow).size(), 1u);
    EXPECT_EQ(Utf8(TextEdit(OpenComposersOver(host)[0])->toPlainText()), "first window");
    EXPECT_EQ(Utf8(TextEdit(OpenComposersOver(otherWindow)[0])->toPlainText()), "second window");
    EXPECT_TRUE(Transcript().empty());
    delete OpenComposersOver(otherWindow)[0];
}

}  // namespace
