#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QToolButton>

#include "tests/clicktocall/softphone_stand_in.h"
#include "tests/login/service_account.h"
#include "tests/sms/sms_test_support.h"
#include "tests/toolbar/host_key_route.h"
#include "tests/toolbar/strip_test_support.h"
#include "toolbar/ac_list_wnd.h"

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
    void Load() { s.Load(); }

    ServiceAccount s;
    StripModule module{[this] { return s.Account(); }};
};

TEST_F(StripFlows, QuickSendOfTypedTextReachesTheServiceAndResetsTheStrip) {
    HostedStrip hosted(module.context, s.uiShared);
    ASSERT_TRUE(hosted.built);
    CKBToolBarCtrl& strip = *hosted.strip;
    strip.MessageBox()->setFocus();
    QTest::keyClicks(strip.MessageBox(), QStringLiteral("Bom dia"));
    EXPECT_EQ(Utf8(strip.Counter()->text()), "7/160(1)");
    // Typed into the box the recipients would start its own address-book fetch, which
    // logs in first; this case is about the send's own log-in step.
    strip.RecipientBox()->SetTextQuietly(QStringLiteral("913000001;"));
    StripWatcher watcher(strip, s.ui.Log());
    s.ui.Log()->Clear();

    QTest::mouseClick(strip.Button(2), Qt::LeftButton, {}, QPoint(8, strip.Button(2)->height() / 2));
    module.Drain();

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

TEST_F(StripFlows, ContactCompletedFromTheServiceAddressBookIsSentWithEnter) {
    s.service.ImportContacts(
        kAccountLogin, {devservice::ContactRecord{-1, 1, "Rui", "913000002@sms.corvane.example", "", "", 0, {}},
                        devservice::ContactRecord{-1, 1, "Ana", "913000001@sms.corvane.example", "", "", 0, {}}});
    HostedStrip hosted(module.context, s.uiShared);
    HostKeyRoute route;
    CKBToolBarCtrl& strip = *hosted.strip;
    strip.MessageBox()->setFocus();
    QTest::keyClicks(strip.MessageBox(), QStringLiteral("Bom dia"));
    route.browserKeys.clear();  // letters in the message box are offered to the browser first
    QTest::keyClick(strip.MessageBox(), Qt::Key_Tab);
    ASSERT_TRUE(strip.RecipientBox()->hasFocus());

    // Not logged in yet: the first letter fetches the address book beside the typing.
    QTest::keyClick(strip.RecipientBox(), Qt::Key_A);
    EXPECT_TRUE(strip.FetchingRecipients());
    EXPECT_TRUE(strip.RecipientBox()->isEnabled());
    EXPECT_TRUE(strip.RecipientBox()->hasFocus());
    module.Drain();
    EXPECT_FALSE(strip.FetchingRecipients());
    EXPECT_TRUE(strip.Button(2)->isEnabled());
    EXPECT_TRUE(strip.MessageBox()->isEnabled());
    EXPECT_EQ(strip.RecipientText(), u"a");
    EXPECT_TRUE(s.ui.LoginRequests().empty());
    EXPECT_EQ(strip.RecipientBox()->Entries()->Size(), 2u);
    // The offscreen platform lets the window go inactive while nothing in it could take
    // the focus; the browser window of a user who keeps typing stays active.
    QApplication::setActiveWindow(hosted.host.get());
    EXPECT_TRUE(QTest::qWaitFor([&strip] { return strip.RecipientBox()->hasFocus(); }));
    QTest::keyClick(strip.RecipientBox(), Qt::Key_N);
    EXPECT_EQ(strip.RecipientText(), u"an");
    ASSERT_TRUE(strip.RecipientBox()->MatchList()->isVisible());
    EXPECT_EQ(strip.RecipientBox()->MatchList()->MatchCount(), 1);
    if (const char* folder = std::getenv("RELAYSTRIP_STRIP_SCREENSHOTS")) {
        strip.grab().save(QString::fromUtf8(folder) + QStringLiteral("/strip_typed.png"));
        strip.RecipientBox()->MatchList()->grab().save(QString::fromUtf8(folder) + QStringLiteral("/match_list.png"));
    }

    QTest::keyClick(strip.RecipientBox(), Qt::Key_Down);
    EXPECT_EQ(strip.RecipientText(), u"Ana (913000001)");
    StripWatcher watcher(strip, s.ui.Log());
    s.ui.Log()->Clear();
    QTest::keyClick(strip.RecipientBox(), Qt::Key_Return);
    module.Drain();

    const auto outbox = s.service.Outbox().sms;
    ASSERT_EQ(outbox.size(), 1u);
    EXPECT_TRUE(outbox[0].recipients.starts_with("913000001")) << outbox[0].recipients;
    EXPECT_EQ(outbox[0].text, "Bom dia");
    const std::string placeholder =
        platform::codepage::Utf16ToUtf8(TextTable::Instance().Get(u"CorvaneToolbar.text.inputbox"));
    EXPECT_EQ(s.ui.Log()->Lines(),
              (Lines{"send disabled", BoxLine("information", u"application.name", u"CorvaneToolbar.smsSent.messageBox"),
                     "message box: ", "recipient box: ", "message box: " + placeholder, "send enabled"}));
    EXPECT_EQ(Utf8(strip.Counter()->text()), "0/160(1)");
    EXPECT_TRUE(route.browserKeys.empty());
}

TEST_F(StripFlows, ARefusedRecipientKeepsTheTextsAndTheEnterAnsweringItsBoxDoesNotSend) {
    HostedStrip hosted(module.context, s.uiShared);
    HostKeyRoute route;
    CKBToolBarCtrl& strip = *hosted.strip;
    strip.MessageBox()->setFocus();
    QTest::keyClicks(strip.MessageBox(), QStringLiteral("Bom dia"));
    QTest::keyClick(strip.MessageBox(), Qt::Key_Tab);
    QTest::keyClicks(strip.RecipientBox(), QStringLiteral("1"));
    module.Drain();  // the box's fetch logged in on the first digit
    QTest::keyClicks(strip.RecipientBox(), QStringLiteral("23"));
    ASSERT_EQ(strip.RecipientText(), u"123");

    QTest::keyClick(strip.RecipientBox(), Qt::Key_Return);
    module.Drain();
    ASSERT_EQ(s.ui.Boxes().size(), 1u);
    EXPECT_EQ(s.ui.Boxes()[0].icon, platform::ui::Icon::Warning);
    EXPECT_TRUE(s.service.Outbox().sms.empty());
    EXPECT_EQ(strip.MessageText(), u"Bom dia");  // nothing typed is lost
    EXPECT_EQ(strip.RecipientText(), u"123");
    EXPECT_TRUE(strip.Button(2)->isEnabled());

    QTest::keyClick(strip.RecipientBox(), Qt::Key_Return);  // the release that closed the box
    module.Drain();
    EXPECT_EQ(s.ui.Boxes().size(), 1u);
    QTest::keyClick(strip.RecipientBox(), Qt::Key_Return);
    module.Drain();
    EXPECT_EQ(s.ui.Boxes().size(), 2u);
}

// The fetch that typing starts, with the service out of reach: one box, then typing goes
// on undisturbed and starts no other fetch until the pause is over.
TEST_F(StripFlows, TypingWithTheServiceDownSaysSoOnceAndIsNeverInterrupted) {
    WriteToolbarSetting(u"Server", u"http://127.0.0.1:9/");
    Load();
    auto now = std::make_shared<std::chrono::steady_clock::time_point>();
    module.context.FetchPause().SetClock([now] { return *now; });
    HostedStrip hosted(module.context, s.uiShared);
    HostKeyRoute route;
    CKBToolBarCtrl& strip = *hosted.strip;
    strip.RecipientBox()->setFocus();
    const auto typeKey = [&](Qt::Key key) {
        QApplication::setActiveWindow(hosted.host.get());
        QTest::keyClick(strip.RecipientBox(), key);
        // Never taken from the user while the fetch runs nor after it.
        EXPECT_TRUE(strip.RecipientBox()->isEnabled());
        EXPECT_TRUE(strip.MessageBox()->isEnabled());
        EXPECT_TRUE(strip.Button(2)->isEnabled());
        module.Drain();
    };
    typeKey(Qt::Key_9);
    ASSERT_EQ(s.ui.Boxes().size(), 1u);  // reported once
    EXPECT_EQ(s.ui.Boxes()[0].icon, platform::ui::Icon::Error);
    EXPECT_EQ(s.ui.Log()->Lines(), (Lines{ConnectionBoxLine()}));

    for (Qt::Key key : {Qt::Key_1, Qt::Key_2, Qt::Key_3}) {
        typeKey(key);
        EXPECT_FALSE(strip.FetchingRecipients());
    }
    *now += std::chrono::seconds(59);
    typeKey(Qt::Key_4);
    EXPECT_EQ(s.ui.Boxes().size(), 1u);
    EXPECT_EQ(strip.RecipientText(), u"91234");
    EXPECT_TRUE(QTest::qWaitFor([&strip] { return strip.RecipientBox()->hasFocus(); }));
    for (int i : {2, 5, 6}) {
        EXPECT_TRUE(strip.Button(i)->isEnabled()) << i;
    }
    EXPECT_FALSE(strip.Button(3)->isEnabled());  // the call button keeps its own rule
    EXPECT_FALSE(strip.RecipientBox()->HasEntries());

    // After the pause the next key asks the service again, and says so again.
    *now += std::chrono::seconds(1);
    typeKey(Qt::Key_5);
    EXPECT_EQ(s.ui.Boxes().size(), 2u);
    EXPECT_EQ(strip.RecipientText(), u"912345");
    module.context.FetchPause().SetClock({});
}

// A log-in ends the pause: once the user has logged in, typing may fetch again at once.
TEST_F(StripFlows, ALogInEndsThePauseOfTheTypingFetch) {
    s.SaveCredentials(kUser16, u"wrong");
    Load();
    auto now = std::make_shared<std::chrono::steady_clock::time_point>();
    module.context.FetchPause().SetClock([now] { return *now; });
    HostedStrip hosted(module.context, s.uiShared);
    HostKeyRoute route;
    CKBToolBarCtrl& strip = *hosted.strip;
    strip.RecipientBox()->setFocus();
    QTest::keyClick(strip.RecipientBox(), Qt::Key_9);
    module.Drain();  // refused, and the dialog that asked again was cancelled
    ASSERT_EQ(s.ui.LoginRequests().size(), 1u);
    QApplication::setActiveWindow(hosted.host.get());
    QTest::keyClick(strip.RecipientBox(), Qt::Key_1);
    module.Drain();
    EXPECT_EQ(s.ui.LoginRequests().size(), 1u);  // no dialog at every key

    s.ui.QueueLogin(kUser16, kPassword16);
    strip.RunCommand(kCmdContacts);
    module.Drain();
    ASSERT_EQ(hosted.dialogs->calls, (Lines{"contacts"}));
    s.session->SetLoggedIn(false);  // as a change of the log-in option does

    QApplication::setActiveWindow(hosted.host.get());
    QTest::keyClick(strip.RecipientBox(), Qt::Key_2);
    EXPECT_TRUE(strip.FetchingRecipients());
    module.Drain();
    EXPECT_TRUE(s.session->IsLoggedIn());
    EXPECT_EQ(strip.RecipientText(), u"912");
    module.context.FetchPause().SetClock({});
}

TEST_F(StripFlows, DropDownFetchesTheAddressBookOnceAndShowsIt) {
    s.service.ImportContacts(
        kAccountLogin, {devservice::ContactRecord{-1, 1, "Ana", "913000001@sms.corvane.example", "", "", 0,
                                                  {{-1, "work:fixed", "213000001"}}}});
    HostedStrip hosted(module.context, s.uiShared);
    CACEdit& box = *hosted.strip->RecipientBox();
    box.setFocus();
    box.showPopup();
    EXPECT_TRUE(hosted.strip->FetchingRecipients());
    module.Drain();
    ASSERT_EQ(box.count(), 2);
    EXPECT_EQ(box.itemText(0), QStringLiteral("Ana (213000001)"));
    EXPECT_TRUE(QTest::qWaitFor([&box] { return box.view()->isVisible(); }));
    box.hidePopup();
    const std::size_t requests = s.service.RequestCount();
    box.showPopup();  // logged in now: the entries come from the shared list
    EXPECT_FALSE(hosted.strip->FetchingRecipients());
    EXPECT_EQ(s.service.RequestCount(), requests);
    box.hidePopup();
    EXPECT_TRUE(box.currentText().isEmpty());
}

TEST_F(StripFlows, ContactsAndComposerCommandsLogInFirst) {
    HostedStrip hosted(module.context, s.uiShared);
    CKBToolBarCtrl& strip = *hosted.strip;
    strip.SetMessageTyped(QStringLiteral("Bom dia"));
    strip.RecipientBox()->setEditText(QStringLiteral("913000001;"));

    strip.RunCommand(kCmdContacts);
    module.Drain();
    strip.RunCommand(kCmdSendMms);
    module.Drain();
    strip.RecipientBox()->setEditText(QStringLiteral("913000002;"));
    strip.RunCommand(kCmdSendUrl);
    module.Drain();
    strip.EmptyMessageBox();
    strip.EmptyRecipientBox();
    strip.RunCommand(kCmdLogoSendMms);  // both boxes empty: an empty composer
    module.Drain();
    EXPECT_EQ(hosted.dialogs->calls,
              (Lines{"contacts", "composer mms text=Bom dia recipients=913000001;",
                     "composer sms text=http://example.test/page recipients=913000002;",
                     "composer mms text= recipients="}));
    EXPECT_TRUE(s.ui.Boxes().empty());
    EXPECT_TRUE(strip.Button(5)->isEnabled());
}

// The composer opened for the page's address or for a page's text has texts of its own:
// an SMS being typed in the strip stays there.
TEST_F(StripFlows, TheComposerForAnAddressOrAPageLeavesTheStripBoxesAsTheyAre) {
    HostedStrip hosted(module.context, s.uiShared);
    CKBToolBarCtrl& strip = *hosted.strip;
    strip.SetMessageTyped(QStringLiteral("Bom dia"));
    strip.RecipientBox()->setEditText(QStringLiteral("913000001;"));

    strip.RunCommand(kCmdSendUrl);
    module.Drain();
    bool loggedIn = false;
    strip.RunLoginStep(LoginCaller::PageMessage, [&](bool result) {
        loggedIn = result;
        if (result) {
            strip.OpenComposer(false, u"Texto da pagina", u"");  // as the band does for a page's text
        }
    });
    module.Drain();
    ASSERT_TRUE(loggedIn);
    EXPECT_EQ(hosted.dialogs->calls, (Lines{"composer sms text=http://example.test/page recipients=913000001;",
                                            "composer sms text=Texto da pagina recipients="}));
    EXPECT_EQ(strip.MessageText(), u"Bom dia");
    EXPECT_FALSE(strip.MessageIsPlaceholderText());
    EXPECT_EQ(Utf8(strip.Counter()->text()), "7/160(1)");
    EXPECT_EQ(strip.RecipientText(), u"913000001;");
}

// The history shows what was sent and to whom: it opens only to a user who has logged in.
TEST_F(StripFlows, HistoryOpensOnlyAfterTheLogInStep) {
    s.SaveLoginOption(u"0");
    Load();
    HostedStrip hosted(module.context, s.uiShared);
    CKBToolBarCtrl& strip = *hosted.strip;
    strip.RunCommand(kCmdHistory);  // nobody logged in: the dialog asks, and is cancelled
    module.Drain();
    EXPECT_EQ(s.ui.LoginRequests().size(), 1u);
    EXPECT_TRUE(hosted.dialogs->calls.empty());
    EXPECT_TRUE(s.ui.Boxes().empty());

    s.ui.QueueLogin(kUser16, kPassword16);
    strip.RunCommand(kCmdLogoHistory);
    module.Drain();
    EXPECT_EQ(s.ui.LoginRequests().size(), 2u);
    EXPECT_EQ(hosted.dialogs->calls, (Lines{"history"}));

    ASSERT_TRUE(s.session->IsLoggedIn());
    s.settings->SetLoginOption(1, 0);  // asked at every use from now on
    strip.RunCommand(kCmdHistory);
    module.Drain();
    EXPECT_EQ(s.ui.LoginRequests().size(), 3u);
    EXPECT_EQ(hosted.dialogs->calls, (Lines{"history"}));
}

// What each command says when the log-in step leaves the user logged out, against a
// service that refuses the saved password and one that is down.
TEST_F(StripFlows, EachCommandSaysInItsOwnWordsWhyItCouldNotGoOn) {
    enum class Service { Refusing, Down };
    struct Case {
        const char* name;
        Service service;
        const char16_t* loginOption;
        int command;  // 0: the page's message
        Lines expected;
    };
    const std::string connection = ConnectionBoxLine();
    const std::string pageMessage = BoxLine("error", u"CorvaneToolbar.sendSMS.connectionError.caption",
                                            u"CorvaneToolbar.sendSMS.connectionError.sendMessage.text");
    const std::string getContacts = BoxLine("error", u"CorvaneToolbar.sendSMS.connectionError.caption",
                                            u"CorvaneToolbar.sendSMS.connectionError.getContacts.text");
    const std::string refused = BoxLine("warning", u"application.name", u"loginform.error.label");
    const std::string cancelled = "login error=1 user=912345678";
    const Case cases[] = {
        // No dialog may ask again (no option chosen yet): the refusal is final.
        {"page message, refused", Service::Refusing, u"-1", 0, {pageMessage}},
        {"send MMS, refused", Service::Refusing, u"-1", kCmdSendMms, {getContacts}},
        {"send URL, refused", Service::Refusing, u"-1", kCmdSendUrl, {getContacts}},
        {"contacts, refused", Service::Refusing, u"-1", kCmdContacts, {refused}},
        // The dialog asks again, with its error line, and is cancelled: no box after it.
        {"page message, refused, asked", Service::Refusing, u"2", 0, {cancelled}},
        {"send MMS, refused, asked", Service::Refusing, u"2", kCmdSendMms, {cancelled}},
        {"contacts, refused, asked", Service::Refusing, u"2", kCmdContacts, {cancelled}},
        // The request cannot be sent: Contacts has the step say so; the others say it in
        // their own words, once.
        {"page message, down", Service::Down, u"2", 0, {pageMessage}},
        {"send MMS, down", Service::Down, u"2", kCmdSendMms, {getContacts}},
        {"send URL, down", Service::Down, u"2", kCmdSendUrl, {getContacts}},
        {"contacts, down", Service::Down, u"2", kCmdContacts, {connection}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s.SaveLoginOption(c.loginOption);
        s.SaveCredentials(kUser16, u"wrong");
        WriteToolbarSetting(u"Server", c.service == Service::Down ? u"http://127.0.0.1:9/" : s.service.BaseUrl16());
        Load();
        s.ui.Log()->Clear();
        HostedStrip hosted(module.context, s.uiShared);
        CKBToolBarCtrl& strip = *hosted.strip;
        strip.SetMessageTyped(QStringLiteral("Bom dia"));
        bool answered = false;
        if (c.command == 0) {
            strip.RunLoginStep(LoginCaller::PageMessage, [&](bool loggedIn) { answered = !loggedIn; });
        } else {
            strip.RunCommand(c.command);
            answered = true;
        }
        module.Drain();
        EXPECT_TRUE(answered);
        EXPECT_EQ(s.ui.Log()->Lines(), c.expected);
        for (const std::string& call : hosted.dialogs->calls) {
            EXPECT_EQ(call, "settings");  // the first-run settings of option -1; nothing that needs the log-in
        }
    }
}

TEST_F(StripFlows, WithoutTheServiceOneConnectionBoxAndNoDialog) {
    WriteToolbarSetting(u"Server", u"http://127.0.0.1:9/");
    Load();
    HostedStrip hosted(module.context, s.uiShared);
    hosted.strip->RunCommand(kCmdContacts);
    module.Drain();
    hosted.strip->RunCommand(kCmdSendMms);
    module.Drain();
    EXPECT_TRUE(hosted.dialogs->calls.empty());
    EXPECT_EQ(s.ui.Boxes().size(), 2u);  // one box per command, never a second one
    EXPECT_TRUE(hosted.strip->Button(2)->isEnabled());

    bool answered = false;
    bool loggedIn = true;
    hosted.strip->RunLoginStep(LoginCaller::PageMessage, [&](bool result) {
        answered = true;
        loggedIn = result;
    });
    module.Drain();
    EXPECT_TRUE(answered);
    EXPECT_FALSE(loggedIn);
    EXPECT_EQ(s.ui.Boxes().size(), 3u);
}

TEST_F(StripFlows, CallStartsTheSoftphoneWithTheRecipientNumber) {
    StandInSoftphone softphone;
    RegisterSoftphone(softphone.RegisteredFolder());
    WriteToolbarSetting(u"Click2Call", u"true");
    Load();
    HostedStrip hosted(module.context, s.uiShared);
    ASSERT_TRUE(hosted.strip->Button(3)->isEnabled());
    hosted.strip->RecipientBox()->setEditText(QStringLiteral("913000001"));
    QTest::mouseClick(hosted.strip->Button(3), Qt::LeftButton, {}, QPoint(8, hosted.strip->Button(3)->height() / 2));
    module.Drain();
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
    auto* hosted = new HostedStrip(module.context, s.uiShared);
    auto prompts = std::make_shared<ClosingPrompts>();
    prompts->host = hosted->host.release();
    hosted->strip->SetUi(s.uiShared, prompts);
    QPointer<CKBToolBarCtrl> strip = hosted->strip;
    strip->SetMessageTyped(QStringLiteral("Bom dia"));
    strip->RecipientBox()->setEditText(QStringLiteral("913000001;"));

    strip->RunCommand(kCmdSendSms);
    module.Drain();
    EXPECT_EQ(prompts->asked, 1);
    EXPECT_TRUE(strip.isNull());
    EXPECT_TRUE(s.service.Outbox().sms.empty());
    delete hosted;
}

}  // namespace
