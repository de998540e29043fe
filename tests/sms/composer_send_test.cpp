/*
 * Drives ComposerSend against the running test service and checks three results per case: the
 * returned ComposerSendResult, the shared UI transcript, and the lines written to the sent log.
 * Before each test the fixture saves login option 2 and the test credentials, then loads them. It
 * shares one recording composer view with the account's log, and reapplies text profile 1 on
 * teardown. Cases cover a normal send and each kind of service answer, including answers rewritten
 * in transit by AnswerRelay. They also cover unreachable services, a server with no connection,
 * input that stops the send, a hidden composer and the recipient steps used by the MMS branch.
 */
#include <gtest/gtest.h>

#include "tests/login/service_account.h"
#include "tests/service/answer_relay.h"
#include "tests/sms/sms_test_support.h"

namespace {

using namespace relaystrip::test;
using Lines = std::vector<std::string>;

class ComposerSendTest : public ::testing::Test {
protected:
    // Started is asserted first, so a service that failed to start reports its Error instead of
    // causing confusing send failures. The option and credentials are saved before Load reads
    // them.
    void SetUp() override {
        ASSERT_TRUE(s.service.Started()) << s.service.Error();
        s.SaveLoginOption(u"2");
        s.SaveCredentials(kUser16, kPassword16);
        s.Load();
    }
    // Tests change text table entries such as Toolbar.messageCloseOnFail; reapplying profile 1
    // keeps those changes from reaching the next test.
    void TearDown() override { TextTable::Instance().ApplyProfile(1); }

    // Built on each call, so it uses the account as it stands after any reload. The shared UI
    // fills two slots of the context.
    ComposerContext Context() { return ComposerContext{composerShared, s.uiShared, s.uiShared, s.Account()}; }

    // Types into the recording composer view, which is where ComposerSend reads recipients and
    // text.
    void Compose(std::u16string recipients, std::u16string text) {
        composer.TypeRecipients(std::move(recipients));
        composer.SetText(std::move(text));
    }

    // The composer view was built with this same log, so composer actions and dialog lines
    // interleave in one transcript.
    Lines Transcript() const { return s.ui.Log()->Lines(); }

    ServiceAccount s;
    // Declared after s, so s.ui already exists when its log is handed to the view.
    std::shared_ptr<platform::ui::RecordingComposerView> composerShared =
        std::make_shared<platform::ui::RecordingComposerView>(s.ui.Log());
    // Reference for direct calls; it stays valid for as long as composerShared holds the view.
    platform::ui::RecordingComposerView& composer = *composerShared;
};

// Each send first clears the status line and disables send, so every expected transcript starts
// with these two lines.
const Lines kStart = {"composer status: ", "composer send disabled"};

// Returns a copy of a with b appended.
Lines Concat(Lines a, const Lines& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

}  // namespace

// Display names reduce to their numbers, each followed by a semicolon. The log line joins time,
// type, status, recipients and text with |||.
TEST_F(ComposerSendTest, SendsResolvesTheTypedRecipientsAndCloses) {
    Compose(u"Ana (913000001);Rui (913000002)", u"Olá");
    EXPECT_EQ(ComposerSend(Context()), ComposerSendResult::Sent);
    EXPECT_EQ(Transcript(), Concat(kStart, {"composer recipients: 913000001;913000002;",
                                            BoxLine("information", u"CorvaneToolbar.smsSent.messageBox.title",
                                                    u"CorvaneToolbar.smsSent.messageBox"),
                                            "composer send enabled", "composer close"}));
    auto outbox = s.service.Outbox().sms;
    ASSERT_EQ(outbox.size(), 1u);
    EXPECT_EQ(outbox[0].recipients, "913000001;913000002;");
    EXPECT_EQ(SentLogReadAll(TextTable::Instance()), (Lines{"10:00:00|||SMS|||Enviada: |||913000001;913000002;|||Ol\xE1"}));
}

// Each row sets a service fault, and optionally a rewrite of the answer as it passes through
// AnswerRelay. It then checks the result, the boxes, whether the composer closes and the logged
// status. The two plain refusal rows differ only in closeOnFail: a refusal closes the composer
// only when it is true, while a 500 or an unreadable answer closes it regardless.
TEST_F(ComposerSendTest, OutcomesOfTheAnswer) {
    struct Case {
        const char* name;
        devservice::Fault fault;
        const char* closeOnFail;
        ComposerSendResult result;
        Lines boxes;
        bool closes;
        const char* status;
        AnswerRelay::Rewrite rewrite = {};  // the answer as it reaches the toolbar
    };
    // The refusal box appends the recipient list and a period to the translated text.
    const std::string refused = BoxLine("information", u"CorvaneToolbar.smsFailed.messageBox.title",
                                        Utf8Text(u"CorvaneToolbar.smsFailed.messageBox") + " 913000001;.");
    const std::vector<Case> cases = {
        {"refused, closing on failure",
         devservice::Fault::Refuse,
         "true",
         ComposerSendResult::Refused,
         {refused},
         true,
         "Falhou: "},
        {"refused, staying open",
         devservice::Fault::Refuse,
         "false",
         ComposerSendResult::Refused,
         {refused},
         false,
         "Falhou: "},
        {"empty 200 answer: no box",
         devservice::Fault::EmptyOk,
         "false",
         ComposerSendResult::Sent,
         {},
         true,
         "Enviada: "},
        {"status 500",
         devservice::Fault::Status500,
         "false",
         ComposerSendResult::Failed,
         {ConnectionBoxLine()},
         true,
         "Falhou: "},
        {"refusal after a declaration and a comment",
         devservice::Fault::Refuse,
         "false",
         ComposerSendResult::Refused,
         {refused},
         false,
         "Falhou: ",
         WithProlog},
        {"success after a declaration and a comment",
         devservice::Fault::None,
         "false",
         ComposerSendResult::Sent,
         {BoxLine("information", u"CorvaneToolbar.smsSent.messageBox.title", u"CorvaneToolbar.smsSent.messageBox")},
         true,
         "Enviada: ",
         WithProlog},
        {"unreadable answer",
         devservice::Fault::None,
         "false",
         ComposerSendResult::Failed,
         {BoxLine("error", u"application.name", u"CorvaneToolbar.sms.badAnswer.text")},
         true,
         "Falhou: ",
         WithUnmatchedEndTag},
    };
    // One relay serves the whole loop. Rows with a rewrite point Server at the relay; the others
    // point it straight at the service.
    AnswerRelay relay(s.service);
    ASSERT_TRUE(relay.Started());
    for (const Case& c : cases) {
        relay.SetRewrite(c.rewrite);
        WriteToolbarSetting(u"Server", c.rewrite ? relay.ServerValue() : s.service.BaseUrl16());
        // Reloading after the setting write makes the account pick up the new server.
        s.Load();
        TextTable::Instance().Set("Toolbar.messageCloseOnFail", c.closeOnFail);
        // The fault stays on the account until the next row replaces it.
        s.service.SetFault(kAccountLogin, c.fault);
        // The transcript and sent log are cleared on every row, so each comparison covers only
        // this send.
        s.ui.Log()->Clear();
        SentLogDelete(TextTable::Instance());
        Compose(u"913000001", u"Olá");

        EXPECT_EQ(ComposerSend(Context()), c.result) << c.name;

        // Every outcome records the recipients, then its boxes, then re-enables send; only closing
        // rows end with a close line.
        Lines expected = Concat(kStart, {"composer recipients: 913000001;"});
        expected = Concat(expected, c.boxes);
        expected.push_back("composer send enabled");
        if (c.closes) {
            expected.push_back("composer close");
        }
        EXPECT_EQ(Transcript(), expected) << c.name;
        EXPECT_EQ(SentLogReadAll(TextTable::Instance()), Lines{std::string("10:00:00|||SMS|||") + c.status + "|||913000001;|||Ol\xE1"})
            << c.name;
    }
}

// Each unreachable variant must leave the composer open with its text intact and must log a
// failure. Nothing may reach the outbox across all variants.
TEST_F(ComposerSendTest, AServiceThatCannotBeReachedKeepsTheComposerOpenWithItsContent) {
    for (const UnreachableService& c : UnreachableServices(kAccountLogin)) {
        WriteToolbarSetting(u"Server", c.server(s.service));
        s.Load();
        s.ui.Log()->Clear();
        SentLogDelete(TextTable::Instance());
        Compose(u"913000001;", u"Olá");

        EXPECT_EQ(ComposerSend(Context()), ComposerSendResult::NotReached) << c.name;
        EXPECT_EQ(Transcript(), Concat(kStart, {"composer recipients: 913000001;", ConnectionBoxLine(),
                                                "composer send enabled"}))
            << c.name;
        EXPECT_FALSE(composer.Closed()) << c.name;
        EXPECT_EQ(composer.Text(), u"Olá") << c.name;
        EXPECT_EQ(SentLogReadAll(TextTable::Instance()), (Lines{"10:00:00|||SMS|||Falhou: |||913000001;|||Ol\xE1"}))
            << c.name;
        // Reset after the checks, so a fault or stalled request does not carry into the next
        // variant.
        s.service.SetFault(kAccountLogin, devservice::Fault::None);
        s.service.ReleaseStalls();
    }
    EXPECT_TRUE(s.service.Outbox().sms.empty());
}

// A Server value naming a bare host gives NoConnection: the composer closes without a box, and
// nothing is logged.
TEST_F(ComposerSendTest, NoConnectionClosesWithoutAWord) {
    WriteToolbarSetting(u"Server", u"https://host");
    s.Load();
    Compose(u"913000001;", u"x");
    EXPECT_EQ(ComposerSend(Context()), ComposerSendResult::NoConnection);
    EXPECT_EQ(Transcript(),
              Concat(kStart, {"composer recipients: 913000001;", "composer send enabled", "composer close"}));
    EXPECT_TRUE(SentLogReadAll(TextTable::Instance()).empty());
}

// Input problems stop the send before any request. The status line gets the rule's text, focus
// returns to the recipients and send stays disabled. Rows that got past normalisation first show
// the rewritten list, while 26 recipients and empty lists stop before that step.
TEST_F(ComposerSendTest, InputProblemsGoToTheStatusLineAndKeepTheComposerOpen) {
    struct Case {
        const char* name;
        std::u16string recipients;
        std::u16string statusKey;
        Lines before;  // changes made before the stop
    };
    const std::vector<Case> cases = {
        {"26 recipients", NumberList(26), u"sendMessageForm.invalid.maxrecipients.label", {}},
        {"too short", u"123", u"sendMessageForm.invalid.recipient.label", {"composer recipients: 123;"}},
        {"no recipients", u"", u"sendMessageForm.noRecipients.messageBox", {}},
        {"only separators", u";;", u"sendMessageForm.noRecipients.messageBox", {}},
        {"not a number", u"Anabela", u"sendMessageForm.invalid.recipient.label", {"composer recipients: Anabela;"}},
        {"blank inside the list",
         u"Ana (913000001); 913000002",
         u"sendMessageForm.invalid.recipient.label",
         {"composer recipients: 913000001; 913000002;"}},
    };
    // Taken once and compared after the loop, which proves no row reached the service.
    std::size_t requests = s.service.RequestCount();
    for (const Case& c : cases) {
        s.ui.Log()->Clear();
        Compose(c.recipients, u"x");
        EXPECT_EQ(ComposerSend(Context()), ComposerSendResult::Stopped) << c.name;
        Lines expected = Concat(kStart, c.before);
        expected.push_back("composer status: " + Utf8Text(c.statusKey));
        expected.push_back("composer focus recipients");
        EXPECT_EQ(Transcript(), expected) << c.name;
        EXPECT_FALSE(composer.SendEnabled()) << c.name;
        EXPECT_FALSE(composer.Closed()) << c.name;
    }
    EXPECT_EQ(s.service.RequestCount(), requests);
    EXPECT_TRUE(SentLogReadAll(TextTable::Instance()).empty());
}

// 25 is the most recipients the composer accepts, one under the 26 that stops it, and the list
// reaches the outbox as typed.
TEST_F(ComposerSendTest, TwentyFiveRecipientsPass) {
    Compose(NumberList(25), u"x");
    EXPECT_EQ(ComposerSend(Context()), ComposerSendResult::Sent);
    ASSERT_EQ(s.service.Outbox().sms.size(), 1u);
    EXPECT_EQ(s.service.Outbox().sms[0].recipients, platform::codepage::Utf16ToUtf8(NumberList(25)));
}

// The first confirmation is declined, so nothing is sent. The second is accepted, and the empty
// text goes out as a single blank in both the request and the log.
TEST_F(ComposerSendTest, AnEmptyMessageIsSentAsOneBlankOnlyWhenConfirmed) {
    Compose(u"913000001;", u"");
    s.ui.QueueConfirmation(false);
    EXPECT_EQ(ComposerSend(Context()), ComposerSendResult::Stopped);
    EXPECT_EQ(Transcript(), Concat(kStart, {"confirm empty-message"}));
    EXPECT_TRUE(s.service.Outbox().sms.empty());

    s.ui.QueueConfirmation(true);
    EXPECT_EQ(ComposerSend(Context()), ComposerSendResult::Sent);
    EXPECT_EQ(s.service.Outbox().sms.size(), 1u);
    EXPECT_NE(s.service.LastRequest().find("<text> </text>"), std::string::npos);
    EXPECT_EQ(SentLogReadAll(TextTable::Instance()), (Lines{"10:00:00|||SMS|||Enviada: |||913000001;||| "}));
}

// A hidden composer stops right after the two starting lines and never touches the recipients.
TEST_F(ComposerSendTest, AHiddenComposerSendsNothing) {
    composer.SetVisible(false);
    Compose(u"913000001;", u"x");
    EXPECT_EQ(ComposerSend(Context()), ComposerSendResult::Stopped);
    EXPECT_EQ(Transcript(), kStart);
}

// ComposerRecipientSteps returns the normalised list, each number followed by a semicolon, without
// sending; an empty text does not block it.
TEST_F(ComposerSendTest, RecipientStepsGiveTheMmsBranchACheckedList) {
    Compose(u"Ana (913000001);913000002", u"");
    auto list = ComposerRecipientSteps(Context());
    ASSERT_TRUE(list.has_value());
    EXPECT_EQ(*list, u"913000001;913000002;");
}
