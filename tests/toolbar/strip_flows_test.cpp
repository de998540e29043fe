#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QToolButton>

#include "tests/clicktocall/softphone_stand_in.h"
#include "tests/login/service_account.h"
#include "tests/sms/sms_test_support.h"
#include "tests/toolbar/strip_test_support.h"

namespace {

using namespace relaystrip::test;
using namespace toolbar;
using Lines = std::vector<std::string>;

// Writes what the user sees change on the strip into the transcript the message boxes
// use, so the order of both can be checked together.
class StripWatcher : public QObject {
public:
    StripWatcher(CKBToolBarCtrl& strip, std::shared_ptr<platform::ui::Transcript> log)
        : m_strip(&strip), m_log(std::move(log)) {
        strip.Button(2)->installEventFilter(this);
        connect(strip.MessageBox(), &QLineEdit::textChanged, this,
                [this](const QString& text) { m_log->Add("message box: " + text.toStdString()); });
        connect(strip.RecipientBox(), &QComboBox::editTextChanged, this,
                [this](const QString& text) { m_log->Add("recipient box: " + text.toStdString()); });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::EnabledChange && m_strip && watched == m_strip->Button(2)) {
            m_log->Add(m_strip->Button(2)->isEnabled() ? "send enabled" : "send disabled");
        }
        return false;
    }

private:
    QPointer<CKBToolBarCtrl> m_strip;
    std::shared_ptr<platform::ui::Transcript> m_log;
};

class StripFlows : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(s.service.Started()) << s.service.Error();
        s.SaveLoginOption(u"2");
        s.SaveCredentials(kUser16, kPassword16);
        Load();
    }
    void TearDown() override { StripCommands::SetAccount(std::nullopt); }
    void Load() {
        s.Load();
        StripCommands::SetAccount(s.Account());
    }

    ServiceAccount s;
    StripWorkers workers;
};

TEST_F(StripFlows, QuickSendOfTypedTextReachesTheServiceAndResetsTheStrip) {
    HostedStrip hosted(s.uiShared);
    ASSERT_TRUE(hosted.built);
    CKBToolBarCtrl& strip = *hosted.strip;
    strip.MessageBox()->setFocus();
    QTest::keyClicks(strip.MessageBox(), QStringLiteral("Bom dia"));
    EXPECT_EQ(Utf8(strip.Counter()->text()), "7/160(1)");
    QTest::keyClicks(strip.RecipientBox()->lineEdit(), QStringLiteral("913000001;"));
    StripWatcher watcher(strip, s.ui.Log());
    s.ui.Log()->Clear();

    QTest::mouseClick(strip.Button(2), Qt::LeftButton, {}, QPoint(8, strip.Button(2)->height() / 2));
    workers.Drain();

    const auto outbox = s.service.Outbox().sms;
    ASSERT_EQ(outbox.size(), 1u);
    EXPECT_EQ(outbox[0].recipients, "913000001;");
    EXPECT_EQ(outbox[0].text, "Bom dia");

    const std::string placeholder = platform::codepage::Utf16ToUtf8(TextTable::Instance().Get(u"CorvaneToolbar.text.inputbox"));
    // The log-in step makes the strip busy and lets it go; then the send, its box, and
    // the boxes emptied with the placeholder back before Send is enabled again.
    EXPECT_EQ(s.ui.Log()->Lines(),
              (Lines{"send disabled", "send enabled", "send disabled",
                     BoxLine("information", u"application.name", u"CorvaneToolbar.smsSent.messageBox"),
                     "message box: ", "recipient box: ", "message box: " + placeholder, "send enabled"}));
    EXPECT_TRUE(strip.Button(2)->isEnabled());
    EXPECT_TRUE(strip.MessageBox()->isEnabled());
    EXPECT_TRUE(strip.MessageIsPlaceholderText());
    EXPECT_EQ(Utf8(strip.Counter()->text()), "0/160(1)");
}

TEST_F(StripFlows, ContactsAndComposerCommandsLogInFirst) {
    HostedStrip hosted(s.uiShared);
    CKBToolBarCtrl& strip = *hosted.strip;
    strip.SetMessageTyped(QStringLiteral("Bom dia"));
    strip.RecipientBox()->setEditText(QStringLiteral("913000001;"));

    strip.RunCommand(kCmdContacts);
    workers.Drain();
    strip.RunCommand(kCmdSendMms);
    workers.Drain();
    strip.RecipientBox()->setEditText(QStringLiteral("913000002;"));
    strip.RunCommand(kCmdSendUrl);
    workers.Drain();
    strip.RunCommand(kCmdLogoSendMms);  // both boxes empty now: an empty composer
    workers.Drain();
    EXPECT_EQ(hosted.dialogs->calls,
              (Lines{"contacts", "composer mms text=Bom dia recipients=913000001;",
                     "composer sms text=http://example.test/page recipients=913000002;",
                     "composer mms text= recipients="}));
    EXPECT_TRUE(s.ui.Boxes().empty());
    EXPECT_TRUE(strip.Button(5)->isEnabled());
}

TEST_F(StripFlows, WithoutTheServiceOneConnectionBoxAndNoDialog) {
    WriteToolbarSetting(u"Server", u"http://127.0.0.1:9/");
    Load();
    HostedStrip hosted(s.uiShared);
    hosted.strip->RunCommand(kCmdContacts);
    workers.Drain();
    hosted.strip->RunCommand(kCmdSendMms);
    workers.Drain();
    EXPECT_TRUE(hosted.dialogs->calls.empty());
    EXPECT_EQ(s.ui.Boxes().size(), 2u);  // one box per command, never a second one
    EXPECT_FALSE(hosted.strip->ErrorReported());
    EXPECT_TRUE(hosted.strip->Button(2)->isEnabled());

    bool answered = false;
    bool loggedIn = true;
    hosted.strip->RunLoginStep(true, [&](bool result) {
        answered = true;
        loggedIn = result;
    });
    workers.Drain();
    EXPECT_TRUE(answered);
    EXPECT_FALSE(loggedIn);
    EXPECT_EQ(s.ui.Boxes().size(), 3u);
}

TEST_F(StripFlows, CallStartsTheSoftphoneWithTheRecipientNumber) {
    StandInSoftphone softphone;
    RegisterSoftphone(softphone.RegisteredFolder());
    WriteToolbarSetting(u"Click2Call", u"true");
    Load();
    HostedStrip hosted(s.uiShared);
    ASSERT_TRUE(hosted.strip->Button(3)->isEnabled());
    hosted.strip->RecipientBox()->setEditText(QStringLiteral("913000001"));
    QTest::mouseClick(hosted.strip->Button(3), Qt::LeftButton, {}, QPoint(8, hosted.strip->Button(3)->height() / 2));
    workers.Drain();
    ASSERT_TRUE(s.ui.Boxes().empty()) << "the softphone was not started";
    const Record record = softphone.Read();
    ASSERT_EQ(record.arguments.size(), 1u);
    EXPECT_TRUE(record.arguments[0].starts_with("tel://913000001@")) << record.arguments[0];
    UnregisterSoftphone();
}

// Closes the browser window while the log-in step waits for the user.
class ClosingPrompts : public platform::ui::Prompts {
public:
    platform::ui::LoginAnswer AskLogin(const platform::ui::LoginRequest&) override {
        ++asked;
        delete host.data();
        return {};
    }
    bool Confirm(platform::ui::Confirmation) override { return false; }
    QPointer<QWidget> host;
    int asked = 0;
};

TEST_F(StripFlows, StripClosedWhileItsWorkerRunsIsNeverTouched) {
    s.SaveLoginOption(u"0");
    s.SaveCredentials(u"", u"");
    Load();
    auto* hosted = new HostedStrip(s.uiShared);
    auto prompts = std::make_shared<ClosingPrompts>();
    prompts->host = hosted->host.release();
    hosted->strip->SetUi(s.uiShared, prompts);
    QPointer<CKBToolBarCtrl> strip = hosted->strip;
    strip->SetMessageTyped(QStringLiteral("Bom dia"));
    strip->RecipientBox()->setEditText(QStringLiteral("913000001;"));

    strip->RunCommand(kCmdSendSms);
    workers.Drain();
    EXPECT_EQ(prompts->asked, 1);
    EXPECT_TRUE(strip.isNull());
    EXPECT_TRUE(s.service.Outbox().sms.empty());
    delete hosted;
}

}  // namespace
