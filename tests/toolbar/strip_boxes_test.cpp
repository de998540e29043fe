// The message box and the recipient box on real widgets, with keys delivered the way
// bandhost delivers them (through the strip's key filter first).
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include "tests/toolbar/host_key_route.h"
#include "tests/toolbar/strip_test_support.h"
#include "toolbar/ac_list_wnd.h"

namespace {

using namespace relaystrip::test;
using namespace toolbar;
namespace vk = platform::shell;

// Looks a key up in the shared TextTable and turns its UTF-16 text into a QString, so that
// expectations follow the loaded texts rather than fixed strings.
QString Texts(std::u16string_view key) { return QString::fromStdU16String(TextTable::Instance().Get(key)); }

// Sends an input-method event that carries only a commit string and no preedit, as an input method
// does when it finishes composing; the box receives it as text that is final.
void Commit(QWidget* box, const QString& text) {
    QInputMethodEvent commit;
    commit.setCommitString(text);
    QCoreApplication::sendEvent(box, &commit);
}

// Each test builds its own hosted strip from the fixture's module and the recording UI. The module
// takes the account by reference, so the account must be declared, and therefore built, before it.
class StripBoxes : public ::testing::Test {
protected:
    // The settings are written before account.Load() so that the load reads them; loading first
    // would keep whatever values the reset left.
    void SetUp() override {
        ResetStripSettings();
        WriteStripSetting(u"AppCompact", u"false");
        WriteStripSetting(u"LoginOption", u"0");
        account.Load();
    }

    // Entries as the address book would give them.
    static std::shared_ptr<const RecipientEntries> Book() {
        // Two entries begin with accented letters (André starts with A, Ângela with Â). The cases
        // below count matches against these twelve labels, so adding or renaming an entry changes
        // their expected numbers.
        return std::make_shared<const RecipientEntries>(RecipientEntries::FromLabels(
            {u"Ana (913000001)", u"Anabela (913000003)", u"André (913000004)", u"Antónia (913000005)",
             u"Anselmo (913000006)", u"Ângela (913000007)", u"Anita (913000008)", u"Aníbal (913000009)",
             u"Anacleto (913000010)", u"Alice (913000012)", u"Rui (913000002)", u"Rita (913000011)"}));
    }

    std::shared_ptr<platform::ui::RecordingUi> ui = std::make_shared<platform::ui::RecordingUi>();
    StripAccount account;
    StripModule module{account};
};

TEST_F(StripBoxes, CounterFollowsTheCharacterCount) {
    HostedStrip hosted(module.context, ui);
    CKBEdit& box = *hosted.strip->MessageBox();
    EXPECT_TRUE(box.IsPlaceholder());
    EXPECT_EQ(Utf8(hosted.strip->Counter()->text()), "0/160(1)");
    struct Case {
        int characters;
        const char* counter;
    };
    // The counter shows the characters in the current 160-character part, followed by the number
    // of parts. For example, 161 gives part (161-1)/160+1 = 2 with 161-160 = 1 in it, so
    // "1/160(2)"; 320 fills part 2, so "160/160(2)". An empty box still shows part 1.
    for (const Case c : {Case{0, "0/160(1)"}, Case{1, "1/160(1)"}, Case{160, "160/160(1)"}, Case{161, "1/160(2)"},
                         Case{320, "160/160(2)"}, Case{321, "1/160(3)"}, Case{480, "160/160(3)"}}) {
        box.ShowTyped(QString(c.characters, QLatin1Char('x')));
        EXPECT_EQ(Utf8(hosted.strip->Counter()->text()), c.counter) << c.characters;
        // Screen readers get the same text through the accessible name, and it is checked at every
        // count.
        EXPECT_EQ(hosted.strip->Counter()->accessibleName(), hosted.strip->Counter()->text()) << c.characters;
    }
    // Any character counts as one, and right-to-left text does not turn the counter round.
    hosted.strip->setLayoutDirection(Qt::RightToLeft);
    // Nine characters, counting the space.
    box.ShowTyped(QStringLiteral("שלום עולם"));
    EXPECT_EQ(Utf8(hosted.strip->Counter()->text()), "9/160(1)");
    // The counter stays left to right, so "9/160(1)" is not drawn mirrored.
    EXPECT_EQ(hosted.strip->Counter()->layoutDirection(), Qt::LeftToRight);
    module.Drain();
}

TEST_F(StripBoxes, PlaceholderComesBackWhenTheEmptyBoxLosesTheFocus) {
    HostedStrip hosted(module.context, ui);
    CKBEdit& box = *hosted.strip->MessageBox();
    // The placeholder is painted with the palette's disabled text colour, and typed text with
    // black.
    const QColor placeholderColour = QApplication::palette().color(QPalette::Disabled, QPalette::Text);
    EXPECT_EQ(box.text(), Texts(u"CorvaneToolbar.text.inputbox"));
    EXPECT_EQ(box.palette().color(QPalette::Text), placeholderColour);
    box.setFocus();
    EXPECT_TRUE(box.text().isEmpty());  // the placeholder goes when the focus comes
    EXPECT_EQ(box.palette().color(QPalette::Text), QColor(Qt::black));
    EXPECT_EQ(Utf8(hosted.strip->Counter()->text()), "0/160(1)");
    // Moving the focus to the other box makes the message box lose it while empty, and that is
    // what brings the placeholder back.
    hosted.strip->RecipientBox()->setFocus();
    EXPECT_TRUE(box.IsPlaceholder());
    EXPECT_EQ(box.palette().color(QPalette::Text), placeholderColour);
    // While the placeholder shows, MessageText returns the placeholder's own text, not an empty
    // string.
    EXPECT_EQ(hosted.strip->MessageText(), Texts(u"CorvaneToolbar.text.inputbox").toStdU16String());
    module.Drain();
}

TEST_F(StripBoxes, ALetterAtTheTextLimitDoesNotRaiseTheCount) {
    HostedStrip hosted(module.context, ui);
    HostKeyRoute route;
    CKBEdit& box = *hosted.strip->MessageBox();
    // 480 is three parts of 160.
    ASSERT_EQ(box.TextLimit(), 480);
    box.setFocus();
    box.ShowTyped(QString(479, QLatin1Char('x')));
    // end(false) puts the caret after the 479th character with nothing selected, so the next
    // letter is appended.
    box.end(false);

    // The counter is updated on the key press: 480 characters fill part 3, giving "160/160(3)".
    QTest::keyPress(&box, Qt::Key_A);  // below the limit: counted as it goes down
    EXPECT_EQ(Utf8(hosted.strip->Counter()->text()), "160/160(3)");
    QTest::keyRelease(&box, Qt::Key_A);
    EXPECT_EQ(box.text().size(), 480);

    QTest::keyPress(&box, Qt::Key_B);  // at the limit: nothing more
    EXPECT_EQ(Utf8(hosted.strip->Counter()->text()), "160/160(3)");
    QTest::keyRelease(&box, Qt::Key_B);
    EXPECT_EQ(box.text().size(), 480);
    EXPECT_EQ(Utf8(hosted.strip->Counter()->text()), "160/160(3)");
    // With horizontal scrolling on, reaching the limit never asks the dialogs for the pop-up
    // editor.
    EXPECT_TRUE(hosted.dialogs->calls.empty());  // the box scrolls: no pop-up editor
    module.Drain();
}

TEST_F(StripBoxes, KeysOfTheBoxesNeverReachTheBrowser) {
    HostedStrip hosted(module.context, ui);
    // HostKeyRoute records in browserKeys every key that the strip's filter passes on to the
    // browser.
    HostKeyRoute route;
    CKBToolBarCtrl& strip = *hosted.strip;
    CKBEdit& message = *strip.MessageBox();
    message.setFocus();
    QTest::keyClicks(&message, QStringLiteral("abcd"));  // letters are the browser's to offer on
    EXPECT_EQ(message.text(), QStringLiteral("abcd"));
    EXPECT_EQ(Utf8(strip.Counter()->text()), "4/160(1)");
    // Typing the letters left entries in browserKeys, so they are cleared before checking that
    // editing keys add none.
    route.browserKeys.clear();

    QTest::keyClick(&message, Qt::Key_Backspace);  // not the browser's Back
    EXPECT_EQ(message.text(), QStringLiteral("abc"));
    EXPECT_EQ(Utf8(strip.Counter()->text()), "3/160(1)");
    // Home then Delete removes the 'a' of "abc"; End, Left, Backspace then removes the 'b' of
    // "bc", leaving "c".
    QTest::keyClick(&message, Qt::Key_Home);
    QTest::keyClick(&message, Qt::Key_Delete);
    EXPECT_EQ(message.text(), QStringLiteral("bc"));
    QTest::keyClick(&message, Qt::Key_End);
    QTest::keyClick(&message, Qt::Key_Left);
    QTest::keyClick(&message, Qt::Key_Backspace);
    EXPECT_EQ(message.text(), QStringLiteral("c"));
    EXPECT_TRUE(route.browserKeys.empty());
    // Enter going down is the browser's; its release is the box's, which does nothing with it.
    QTest::keyClick(&message, Qt::Key_Return);
    EXPECT_EQ(message.text(), QStringLiteral("c"));
    EXPECT_EQ(route.browserKeys, (std::vector<std::uint32_t>{vk::VK_RETURN}));
    route.browserKeys.clear();

    // Tab from the message box moves the focus inside the strip without involving the browser,
    // unlike Tab from the recipient box below.
    QTest::keyClick(&message, Qt::Key_Tab);  // on to the recipient box
    ASSERT_TRUE(strip.RecipientBox()->hasFocus());
    EXPECT_TRUE(route.browserKeys.empty());
    QTest::keyClicks(strip.RecipientBox(), QStringLiteral("91x"));
    QTest::keyClick(strip.RecipientBox(), Qt::Key_Backspace);
    EXPECT_EQ(strip.RecipientText(), u"91");
    EXPECT_TRUE(route.browserKeys.empty());
    QTest::keyClick(strip.RecipientBox(), Qt::Key_Tab);  // the browser moves the focus on
    EXPECT_EQ(route.browserKeys, (std::vector<std::uint32_t>{vk::VK_TAB}));
    module.Drain();
}

TEST_F(StripBoxes, MatchListShowsEntriesBeginningWithTheText) {
    HostedStrip hosted(module.context, ui);
    HostKeyRoute route;
    CACEdit& box = *hosted.strip->RecipientBox();
    box.SetEntries(Book());
    box.setFocus();
    CACListWnd& list = *box.MatchList();
    struct Case {
        const char* typed;
        int matches;
    };
    // Matching is on the start of the label and ignores case, but not accents. "an" matches 8
    // entries, leaving out Ângela and Alice. Digits never match, because the numbers sit inside
    // the parentheses, and an empty text shows no list.
    for (const Case c : {Case{"an", 8}, Case{"AN", 8}, Case{"ana", 3}, Case{"ANAB", 1}, Case{"r", 2},
                         Case{"aNiT", 1}, Case{"bela", 0}, Case{"913", 0}, Case{"", 0}}) {
        box.lineEdit()->clear();
        QTest::keyClicks(&box, QString::fromUtf8(c.typed));
        EXPECT_EQ(list.isVisible(), c.matches > 0) << c.typed;
        if (c.matches > 0) {
            EXPECT_EQ(list.MatchCount(), c.matches) << c.typed;
        }
        // Matching never fills the rest of an entry into the box.
        EXPECT_EQ(box.currentText(), QString::fromUtf8(c.typed)) << "the typed text stays";
    }

    // More than 8 matches scroll in a list of 8 rows directly under the box, as wide as it.
    box.lineEdit()->clear();
    QTest::keyClicks(&box, QStringLiteral("a"));
    ASSERT_TRUE(list.isVisible());
    EXPECT_EQ(list.MatchCount(), 9);
    EXPECT_EQ(list.width(), box.width());
    EXPECT_EQ(list.geometry().topLeft(), box.mapToGlobal(QPoint(0, box.height())));
    // The height is eight row heights plus the top and bottom frame, so the ninth match is reached
    // by scrolling.
    EXPECT_EQ(list.height(), 8 * list.sizeHintForRow(0) + 2 * list.frameWidth());
    // The list never becomes the active window, so keys keep going to the box.
    EXPECT_FALSE(list.isActiveWindow());
    EXPECT_TRUE(box.hasFocus());

    // Down and Up walk the list and put the entry into the box with the caret at its end.
    QTest::keyClick(&box, Qt::Key_Down);
    // The first row is Alice, not Ana, which comes first in the book.
    EXPECT_EQ(box.currentText(), QStringLiteral("Alice (913000012)"));
    QTest::keyClick(&box, Qt::Key_Down);
    EXPECT_EQ(box.currentText(), QStringLiteral("Ana (913000001)"));
    EXPECT_EQ(box.lineEdit()->cursorPosition(), box.currentText().size());
    QTest::keyClick(&box, Qt::Key_Up);
    EXPECT_EQ(box.currentText(), QStringLiteral("Alice (913000012)"));
    EXPECT_TRUE(list.isVisible());
    // Walking the list changes the box's text, but the match count stays at 9 from the typed "a".
    EXPECT_EQ(list.MatchCount(), 9);  // walking the list does not search again
    QTest::keyClick(&box, Qt::Key_Escape);
    EXPECT_FALSE(list.isVisible());
    EXPECT_EQ(box.currentText(), QStringLiteral("Alice (913000012)"));
    EXPECT_TRUE(route.browserKeys.empty());

    // A click takes the entry; the list goes a moment later.
    box.lineEdit()->clear();
    QTest::keyClicks(&box, QStringLiteral("r"));
    ASSERT_EQ(list.MatchCount(), 2);
    // Row 1 holds Rui, although the book lists Rui before Rita.
    const QRect second = list.visualRect(list.model()->index(1, 0));
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, second.center());
    EXPECT_EQ(box.currentText(), QStringLiteral("Rui (913000002)"));
    EXPECT_TRUE(list.isVisible());
    // The list hides some time after the click, so the test waits for it instead of checking at
    // once.
    EXPECT_TRUE(QTest::qWaitFor([&list] { return !list.isVisible(); }));
    module.Drain();
}

TEST_F(StripBoxes, EnterReleasedSendsUnlessAnErrorBoxJustAnsweredTheBox) {
    HostedStrip hosted(module.context, ui);
    HostKeyRoute route;
    CACEdit& box = *hosted.strip->RecipientBox();
    box.SetEntries(Book());
    box.setFocus();
    QSignalSpy sends(&box, &CACEdit::SendRequested);
    QTest::keyClicks(&box, QStringLiteral("an"));
    ASSERT_TRUE(box.MatchList()->isVisible());
    // Enter going down only closes the list; the send is emitted when the key comes back up.
    QTest::keyPress(&box, Qt::Key_Return);  // hides the list, sends nothing yet
    EXPECT_FALSE(box.MatchList()->isVisible());
    EXPECT_EQ(sends.count(), 0);
    QTest::keyRelease(&box, Qt::Key_Return);
    EXPECT_EQ(sends.count(), 1);

    // IgnoreNextEnter swallows exactly one press-and-release of Enter, so the second Enter sends
    // again.
    hosted.strip->IgnoreNextEnter();
    QTest::keyClick(&box, Qt::Key_Return);
    EXPECT_EQ(sends.count(), 1);
    QTest::keyClick(&box, Qt::Key_Return);
    EXPECT_EQ(sends.count(), 2);
    EXPECT_TRUE(route.browserKeys.empty());
    module.Drain();
}

TEST_F(StripBoxes, TextsReachTheOtherStripsWhenTheFocusLeaves) {
    HostedStrip first(module.context, ui);
    HostedStrip second(module.context, ui);
    HostKeyRoute route;
    // The window is made active so that setFocus and Tab actually move the focus under the
    // offscreen platform.
    QApplication::setActiveWindow(first.host.get());
    CKBToolBarCtrl& a = *first.strip;
    CKBToolBarCtrl& b = *second.strip;
    a.MessageBox()->setFocus();
    QTest::keyClicks(a.MessageBox(), QStringLiteral("Bom dia"));
    EXPECT_TRUE(b.MessageBox()->IsPlaceholder());  // not while typing
    QTest::keyClick(a.MessageBox(), Qt::Key_Tab);
    EXPECT_EQ(b.MessageText(), u"Bom dia");
    EXPECT_FALSE(b.MessageBox()->IsPlaceholder());
    EXPECT_EQ(b.MessageBox()->palette().color(QPalette::Text), QColor(Qt::black));
    EXPECT_EQ(Utf8(b.Counter()->text()), "7/160(1)");

    QTest::keyClicks(a.RecipientBox(), QStringLiteral("913000001"));
    EXPECT_TRUE(b.RecipientText().empty());
    // Focusing button 2 takes the focus from the recipient box, and that is when its text is
    // copied to the other strip.
    a.Button(2)->setFocus();
    EXPECT_EQ(b.RecipientText(), u"913000001");
    // A copied text does not open the other strip's match list.
    EXPECT_FALSE(b.RecipientBox()->MatchList()->isVisible());

    // Emptied here, the placeholder shows there too.
    a.MessageBox()->setFocus();
    QTest::keyClick(a.MessageBox(), Qt::Key_Backspace);  // everything was selected
    EXPECT_TRUE(a.MessageBox()->text().isEmpty());
    a.Button(2)->setFocus();
    EXPECT_TRUE(b.MessageBox()->IsPlaceholder());
    EXPECT_EQ(Utf8(b.Counter()->text()), "0/160(1)");
    module.Drain();
}

TEST_F(StripBoxes, InputMethodsCountAsTheCommittedText) {
    HostedStrip hosted(module.context, ui);
    CKBToolBarCtrl& strip = *hosted.strip;
    strip.MessageBox()->setFocus();
    QInputMethodEvent preedit(QStringLiteral("a"), {});
    QCoreApplication::sendEvent(strip.MessageBox(), &preedit);
    // The preedit "a" is still being composed and is not counted; only the committed "ã" and "日本",
    // three characters, are.
    EXPECT_EQ(Utf8(strip.Counter()->text()), "0/160(1)");  // still being composed
    Commit(strip.MessageBox(), QStringLiteral("ã"));
    Commit(strip.MessageBox(), QStringLiteral("日本"));
    EXPECT_EQ(strip.MessageText(), u"ã日本");
    EXPECT_EQ(Utf8(strip.Counter()->text()), "3/160(1)");

    strip.RecipientBox()->SetEntries(Book());
    strip.RecipientBox()->setFocus();
    // A committed "Â" matches only Ângela, so input-method text drives matching just as key
    // presses do.
    Commit(strip.RecipientBox(), QStringLiteral("Â"));
    EXPECT_TRUE(strip.RecipientBox()->MatchList()->isVisible());
    EXPECT_EQ(strip.RecipientBox()->MatchList()->MatchCount(), 1);
    module.Drain();
}

TEST_F(StripBoxes, BoxesAreNamedByTheirLabels) {
    HostedStrip hosted(module.context, ui);
    CKBToolBarCtrl& strip = *hosted.strip;
    // Builds the expected accessible name from a label's text by dropping its colons and trimming
    // the spaces around it.
    auto name = [](std::u16string_view key) { return Texts(key).remove(QLatin1Char(':')).trimmed(); };
    EXPECT_EQ(strip.MessageBox()->accessibleName(), name(u"CorvaneToolbar.text.label"));
    EXPECT_EQ(strip.MessageBox()->accessibleDescription(), Texts(u"CorvaneToolbar.text.inputbox"));
    EXPECT_EQ(strip.RecipientBox()->accessibleName(), name(u"CorvaneToolbar.to.label"));
    EXPECT_FALSE(strip.RecipientBox()->accessibleDescription().isEmpty());
    EXPECT_EQ(strip.RecipientBox()->MatchList()->accessibleName(), strip.RecipientBox()->accessibleName());
    EXPECT_EQ(strip.Counter()->accessibleName(), QStringLiteral("0/160(1)"));
    module.Drain();
}

TEST_F(StripBoxes, ABoxThatDoesNotScrollHandsLongTextToThePopUpEditor) {
    TextTable& table = TextTable::Instance();
    // TextTable is a shared instance, so the test saves the value here and restores it after the
    // hosted strip's scope has ended.
    const std::u16string saved = table.Get(u"Toolbar.sms.horizontalScroll");
    {
        HostedStrip hosted(module.context, ui);
        // After the build, which applies the first operator profile ("true").
        table.Set(u"Toolbar.sms.horizontalScroll", u"FALSE");
        HostKeyRoute route;
        CKBEdit& box = *hosted.strip->MessageBox();
        box.setFocus();
        QTest::keyClicks(&box, QString(120, QLatin1Char('W')));  // far more than the box shows
        ASSERT_FALSE(hosted.dialogs->calls.empty());
        const QString kept = box.text();
        EXPECT_LT(kept.size(), 120);  // the box took what fits
        // The request records the box's width, a fixed height of 150 and the text the box kept.
        EXPECT_EQ(hosted.dialogs->calls.front(),
                  "sms text popup " + std::to_string(box.width()) + "x150 text=" + kept.toStdString());
        EXPECT_EQ(hosted.dialogs->popupPlacement.topLeft(), box.mapToGlobal(QPoint(0, 0)));
        // The pop-up threshold is static and learns from this box how much text fits, so it is
        // reset below for the tests that follow.
        EXPECT_EQ(CKBEdit::PopupThreshold(), kept.size());
        module.Drain();
    }
    table.Set(u"Toolbar.sms.horizontalScroll", saved);
    CKBEdit::SetPopupThreshold(CKBEdit::kInitialPopupThreshold);
}

}  // namespace
