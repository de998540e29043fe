#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <string>

#include "config/text_table.h"
#include "dialogs/login_dialog.h"

namespace {

using platform::ui::LoginAnswer;
using platform::ui::LoginRequest;

template <class Widget>
Widget& Child(QWidget& dialog, const char* name) {
    auto* child = dialog.findChild<Widget*>(QString::fromLatin1(name));
    if (child == nullptr) {
        ADD_FAILURE() << "no control " << name;
        std::abort();
    }
    return *child;
}

// Runs the dialog modally as the log-in step does; the script plays the user once the
// dialog is up. A script that leaves the dialog open fails the test instead of hanging it.
LoginAnswer AskWith(CLoginDiag& dialog, const std::function<void(CLoginDiag&)>& script) {
    QTimer::singleShot(0, &dialog, [&dialog, &script] {
        script(dialog);
        if (dialog.isVisible()) {
            ADD_FAILURE() << "the dialog is still open after the script";
            dialog.reject();
        }
    });
    return dialog.Ask();
}

void Click(QWidget& dialog, const char* button) { QTest::mouseClick(&Child<QPushButton>(dialog, button), Qt::LeftButton); }

class LoginDialog : public ::testing::Test {
protected:
    TextTable texts;
};

TEST_F(LoginDialog, AnswersWhatWasTypedWithoutEchoingThePassword) {
    CLoginDiag dialog(LoginRequest{false, u"912345678"}, texts, nullptr);
    QString echoed;
    LoginAnswer answer = AskWith(dialog, [&](CLoginDiag& shown) {
        auto& password = Child<QLineEdit>(shown, "loginPassword");
        EXPECT_EQ(Child<QLineEdit>(shown, "loginUserName").text(), QStringLiteral("912345678"));
        EXPECT_TRUE(password.text().isEmpty()) << "the password is never prefilled";
        EXPECT_EQ(shown.focusWidget(), &password) << "with a name prefilled the password is next";
        QTest::keyClicks(&password, QStringLiteral("s3cret pw"));
        echoed = password.displayText();
        Click(shown, "loginButton");
    });
    EXPECT_TRUE(answer.confirmed);
    EXPECT_EQ(answer.userName, u"912345678");
    EXPECT_EQ(answer.password, u"s3cret pw") << "taken as typed, spaces included";
    EXPECT_FALSE(echoed.contains(QStringLiteral("s3cret")));
    EXPECT_EQ(echoed.size(), 9);
    EXPECT_TRUE(Child<QLineEdit>(dialog, "loginPassword").text().isEmpty()) << "wiped after the answer";
}

TEST_F(LoginDialog, ShowsTheErrorLineOnlyWhenAsked) {
    for (bool showError : {false, true}) {
        CLoginDiag dialog(LoginRequest{showError, u""}, texts, nullptr);
        dialog.show();
        auto& error = Child<QLabel>(dialog, "loginError");
        EXPECT_EQ(error.isVisible(), showError);
        EXPECT_EQ(error.text().toStdU16String(), texts.Get(u"loginform.error.label"));
        EXPECT_FALSE(Child<QLabel>(dialog, "loginPasswordTooLong").isVisible());
        EXPECT_EQ(dialog.focusWidget(), &Child<QLineEdit>(dialog, "loginUserName")) << "nothing prefilled: the name is first";
    }
}

TEST_F(LoginDialog, CancelOrEscapeAnswersNothing) {
    const std::function<void(CLoginDiag&)> ways[] = {
        [](CLoginDiag& shown) { Click(shown, "loginCancelButton"); },
        [](CLoginDiag& shown) { QTest::keyClick(&shown, Qt::Key_Escape); },
    };
    for (const auto& cancel : ways) {
        CLoginDiag dialog(LoginRequest{true, u"912345678"}, texts, nullptr);
        LoginAnswer answer = AskWith(dialog, [&](CLoginDiag& shown) {
            QTest::keyClicks(&Child<QLineEdit>(shown, "loginPassword"), QStringLiteral("typed"));
            cancel(shown);
        });
        EXPECT_FALSE(answer.confirmed);
        EXPECT_TRUE(answer.userName.empty());
        EXPECT_TRUE(answer.password.empty());
    }
}

TEST_F(LoginDialog, RefusesAPasswordTooLongToStoreAndLetsItBeRetyped) {
    CLoginDiag dialog(LoginRequest{false, u"912345678"}, texts, nullptr);
    // 60 two-byte letters fit the edit's 254 characters but not the protected value.
    const QString tooLong(60, QChar(0x00E9));
    bool stayedOpen = false;
    bool lineShown = false;
    LoginAnswer answer = AskWith(dialog, [&](CLoginDiag& shown) {
        auto& password = Child<QLineEdit>(shown, "loginPassword");
        password.setText(tooLong);
        Click(shown, "loginButton");
        stayedOpen = shown.isVisible();
        lineShown = Child<QLabel>(shown, "loginPasswordTooLong").isVisible();
        EXPECT_EQ(Child<QLabel>(shown, "loginPasswordTooLong").text().toStdU16String(),
                  texts.Get(u"loginform.error.passwordTooLong"));
        password.setText(QStringLiteral("short"));
        Click(shown, "loginButton");
    });
    EXPECT_TRUE(stayedOpen);
    EXPECT_TRUE(lineShown);
    EXPECT_TRUE(answer.confirmed);
    EXPECT_EQ(answer.password, u"short");

    CLoginDiag limits(LoginRequest{}, texts, nullptr);
    EXPECT_EQ(Child<QLineEdit>(limits, "loginUserName").maxLength(), 254);
    EXPECT_EQ(Child<QLineEdit>(limits, "loginPassword").maxLength(), 254);
}

TEST_F(LoginDialog, AccountLinkCancelsAndOpensTheAccountPage) {
    texts.Set(u"Toolbar.account.url", u"https://selfservice.example/register");
    std::u16string opened;
    bool openedWhileShown = true;
    CLoginDiag dialog(LoginRequest{false, u"912345678"}, texts, nullptr, [&](const std::u16string& address) {
        opened = address;
        openedWhileShown = dialog.isVisible();
    });
    LoginAnswer answer = AskWith(dialog, [](CLoginDiag& shown) {
        auto& link = Child<QLabel>(shown, "loginAccountLink");
        EXPECT_EQ(link.accessibleName().toStdU16String(), TextTable().Get(u"loginform.assistent.link"));
        EXPECT_TRUE(link.textInteractionFlags() & Qt::LinksAccessibleByKeyboard);
        emit link.linkActivated(QStringLiteral("account"));  // what a click or Enter on the link sends
    });
    EXPECT_FALSE(answer.confirmed);
    EXPECT_TRUE(answer.userName.empty());
    EXPECT_EQ(opened, u"https://selfservice.example/register");
    EXPECT_FALSE(openedWhileShown) << "the dialog ends before the page is shown";
}

}  // namespace
