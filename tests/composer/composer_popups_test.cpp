// The composer's two questions with their texts, buttons and keys, and the strip's text
// pop-up with its counter, limit and write-back.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>

#include "config/text_table.h"
#include "messaging/qt_composer_confirmations.h"
#include "messaging/qt_sms_text_dialog.h"

namespace {

using platform::ui::Confirmation;

// Looks up a key's text in the shared text table, to compare with what the dialog shows.
QString Text(std::u16string_view key) { return QString::fromStdU16String(TextTable::Instance().Get(key)); }

// Asks the question and, once its dialog is up, lets act answer it as a user would.
bool Answer(Confirmation question, QWidget* owner, std::function<void(ComposerConfirmationDialog&)> act) {
    // AskComposerConfirmation blocks in the dialog's modal loop, so the answer has to be scheduled
    // before the call: this timer polls every 5 ms until the confirmation dialog is the active
    // modal widget.
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [poll, act] {
        if (auto* dialog = qobject_cast<ComposerConfirmationDialog*>(QApplication::activeModalWidget())) {
            // Stopping and deleting the timer on the first match runs act exactly once; the timer
            // has no parent, so deleteLater is what frees it.
            poll->stop();
            poll->deleteLater();
            act(*dialog);
        }
    });
    poll->start(5);
    // Returns the question's result, which the test below expects to be true for OK and false for
    // Cancel, Escape or a plain close.
    return AskComposerConfirmation(question, TextTable::Instance(), owner);
}

// Pairs a question with the prefix its four text keys share; label, text, ok and cancel are
// appended to it.
struct QuestionCase {
    Confirmation question;
    const char16_t* prefix;
};

TEST(ComposerConfirmations, TextsButtonsAndKeysOfBothQuestions) {
    QWidget owner;
    owner.show();
    for (const QuestionCase& c : {QuestionCase{Confirmation::SendEmptyMessage, u"sendMessageForm.confirmation.window."},
                                  QuestionCase{Confirmation::DiscardChanges, u"sendMessageForm.confirmation.exit."}}) {
        const std::u16string prefix = c.prefix;
        EXPECT_TRUE(Answer(c.question, &owner, [&prefix](ComposerConfirmationDialog& dialog) {
            EXPECT_EQ(dialog.windowTitle(), Text(prefix + u"label"));
            EXPECT_EQ(dialog.TextLabel()->text(), Text(prefix + u"text"));
            QPushButton* ok = dialog.Buttons()->button(QDialogButtonBox::Ok);
            EXPECT_EQ(ok->text(), Text(prefix + u"ok"));
            // OK is the default button, which is why Return below accepts.
            EXPECT_TRUE(ok->isDefault());
            EXPECT_EQ(dialog.Buttons()->button(QDialogButtonBox::Cancel)->text(), Text(prefix + u"cancel"));
            QTest::keyClick(&dialog, Qt::Key_Return);
        }));
        EXPECT_FALSE(Answer(c.question, &owner, [](ComposerConfirmationDialog& dialog) {
            QTest::keyClick(&dialog, Qt::Key_Escape);
        }));
        EXPECT_FALSE(Answer(c.question, &owner, [](ComposerConfirmationDialog& dialog) {
            QTest::mouseClick(dialog.Buttons()->button(QDialogButtonBox::Cancel), Qt::LeftButton);
        }));
        EXPECT_TRUE(Answer(c.question, &owner, [](ComposerConfirmationDialog& dialog) {
            QTest::mouseClick(dialog.Buttons()->button(QDialogButtonBox::Ok), Qt::LeftButton);
        }));
        // Closing the window without a button counts as a refusal.
        EXPECT_FALSE(Answer(c.question, &owner, [](ComposerConfirmationDialog& dialog) { dialog.close(); }));
    }
}

TEST(SmsTextPopup, OpensOnlyWhereHorizontalScrollIsOff) {
    TextTable& texts = TextTable::Instance();
    // Profile 1 does not want the pop-up and profile 2 does; under profile 2, setting horizontal
    // scroll to FALSE keeps it wanted. Profile 1 is restored at the end because every test shares
    // the text table.
    texts.ApplyProfile(1);
    EXPECT_FALSE(CSMSTextDialog::Wanted(texts));
    texts.ApplyProfile(2);
    EXPECT_TRUE(CSMSTextDialog::Wanted(texts));
    texts.Set(u"Toolbar.sms.horizontalScroll", u"FALSE");
    EXPECT_TRUE(CSMSTextDialog::Wanted(texts));
    texts.ApplyProfile(1);
}

TEST(SmsTextPopup, CountsLikeTheStripAndWritesBackWhenLeft) {
    TextTable& texts = TextTable::Instance();
    texts.ApplyProfile(2);
    QWidget window;
    window.resize(900, 400);
    auto* band = new QWidget(&window);
    // The band plays the strip's text field; the pop-up takes its position and width.
    band->setGeometry(10, 20, 700, 29);
    auto* elsewhere = new QPlainTextEdit(&window);
    elsewhere->setGeometry(10, 200, 200, 100);
    window.show();
    // The window must be active for the editor to get focus and for the later focus change to
    // reach the pop-up.
    QApplication::setActiveWindow(&window);

    QString written;
    QString counter;
    // The first callback receives the text written back, the second each new counter text.
    QPointer<CSMSTextDialog> popup = CSMSTextDialog::Open(
        band, QStringLiteral("Hi"), texts,
        {[&written](const QString& text) { written = text; }, [&counter](const QString& text) { counter = text; }});
    ASSERT_TRUE(popup);
    // Same origin and width as the 700 × 29 band, grown to 150 pixels high.
    EXPECT_EQ(popup->geometry(), QRect(10, 20, 700, 150));
    QTRY_VERIFY(popup->Editor()->hasFocus());
    EXPECT_EQ(popup->Editor()->textCursor().position(), 2);  // the caret at the end
    QTest::keyClicks(popup->Editor(), QString(198, QLatin1Char('x')));
    // "Hi" plus 198 letters makes 200 characters, 40 characters into the second 160-character
    // part.
    EXPECT_EQ(counter.toStdString(), "40/160(2)");

    popup->Editor()->setPlainText(Text(u"CorvaneToolbar.text.inputbox"));  // the placeholder counts as nothing
    EXPECT_EQ(counter.toStdString(), "0/160(1)");
    popup->Editor()->setPlainText(QString(5000, QLatin1Char('y')));
    // Profile 2's SMS limit of 4800 cuts the 5000 characters.
    EXPECT_EQ(popup->Editor()->toPlainText().size(), 4800);

    // Moving focus to another widget writes the text back and closes the pop-up; the pop-up goes
    // away later, hence the wait.
    elsewhere->setFocus(Qt::MouseFocusReason);
    EXPECT_EQ(written.size(), 4800);
    QTRY_VERIFY(popup.isNull());
    texts.ApplyProfile(1);
}

}  // namespace
