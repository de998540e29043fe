/*
 * Tests the quick-send path of the strip. SendButtonCommand may log in first and decides whether
 * to send or open the composer. QuickSendWorker checks the recipients, sends, and reports through
 * the UI and the sent log. The fixture imports two contacts into the test account, saves login
 * option 2 and credentials, and builds each QuickSendContext from the strip's current message and
 * recipient text. The recorder of the chosen Workers keeps one report per command, which tests
 * read after SendButtonCommand. Transcripts are compared line by line, and kAfterAnswer is the
 * common tail once an answer has been handled.
 */
#include <gtest/gtest.h>

#include "contacts/contact_list.h"
#include "messaging/sms_rules.h"
#include "tests/login/service_account.h"
#include "tests/service/answer_relay.h"
#include "tests/sms/sms_test_support.h"

namespace {

using namespace relaystrip::test;
using Lines = std::vector<std::string>;

// Once an answer is handled, both boxes are emptied, recipient entries refreshed, the message box
// reset and send re-enabled, in this order.
const Lines kAfterAnswer = {"empty message box", "empty recipient box", "refresh recipient entries",
                            "reset message box", "send enabled"};

// Returns a copy of a with b appended.
Lines Concat(Lines a, const Lines& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class QuickSend : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(s.service.Started()) << s.service.Error();
        // The contacts are imported Rui first, so the sorted view checked later has to reorder
        // them.
        s.service.ImportContacts(
            kAccountLogin, {devservice::ContactRecord{-1, 1, "Rui", "913000002@sms.corvane.example", "", "", 0, {}},
                            devservice::ContactRecord{-1, 1, "Ana", "913000001@sms.corvane.example", "", "", 0, {}}});
        s.SaveLoginOption(u"2");
        s.SaveCredentials(kUser16, kPassword16);
        s.Load();
    }

    // The draft is what the strip holds now, as the command reads it.
    QuickSendContext Context(Workers& runWith) {
        // The same shared UI fills both UI slots, and the draft lists message text before
        // recipient text.
        return QuickSendContext{s.stripShared,  s.uiShared,         s.uiShared, SharedAddressBook(),
                                s.Account(),    runWith.runner,     runWith.Recorder(),
                                {s.strip.MessageText(), s.strip.RecipientText()}};
    }
    // Uses the fixture's workers, so reports from every command in a test accumulate in one list.
    QuickSendContext Context() { return Context(workers); }

    // Writes into the strip; a context reads these values only when it is built.
    void Type(std::u16string recipients, std::u16string message) {
        s.strip.SetRecipientText(std::move(recipients));
        s.strip.SetMessageText(std::move(message));
    }

    Lines Transcript() const { return s.ui.Log()->Lines(); }

    ServiceAccount s;
    Workers workers;
};

}  // namespace

// Log in against the service, pick two contacts by their labels, send, and find the
// message at the service, the "sent" box on the screen and the record in the log.
TEST_F(QuickSend, LogsInSendsToTwoContactsPickedByLabelAndLogsIt) {
    // Option 0 with queued credentials makes the command go through the login step first, which
    // appears as the login line between busy and not busy.
    s.SaveLoginOption(u"0");
    s.Load();
    s.ui.QueueLogin(kUser16, kPassword16);
    Type(u"Ana (913000001);Rui (913000002);", u"Olá, mundo");

    SendButtonCommand(Context(), SendCommandVariant::SendButton);
    ASSERT_EQ(workers.Reports().size(), 1u);
    EXPECT_EQ(workers.Reports()[0].outcome, SendOutcome::Sent);

    // After the command the shared contact list holds the imported contacts. Its sorted view
    // labels each one as its name followed by the number in parentheses.
    ASSERT_NE(SharedContactList(), nullptr);
    std::vector<std::u16string> labels;
    for (const Contact* contact : SharedContactList()->SortedView()) {
        labels.push_back(contact->DisplayLabel());
    }
    EXPECT_EQ(labels, (std::vector<std::u16string>{u"Ana (913000001)", u"Rui (913000002)"}));

    auto outbox = s.service.Outbox().sms;
    ASSERT_EQ(outbox.size(), 1u);
    EXPECT_EQ(outbox[0].recipients, "913000001;913000002;");
    EXPECT_EQ(outbox[0].text, "Ol\xC3\xA1, mundo");
    EXPECT_EQ(outbox[0].account, s.service.AccountKey(kAccountLogin));

    EXPECT_EQ(Transcript(),
              Concat({"busy", "login error=0 user=912345678", "not busy", "send disabled",
                      "box information: Corvane Toolbar | Mensagem SMS enviada com sucesso!"},
                     kAfterAnswer));
    // The logged recipient field ends in a doubled semicolon: 913000001;913000002;; here, and
    // 913000001;; for the single label in later rows.
    EXPECT_EQ(SentLogReadAll(TextTable::Instance()), (Lines{"10:00:00|||SMS|||Enviada: |||913000001;913000002;;|||Ol\xE1, mundo"}));
    EXPECT_TRUE(s.strip.SendEnabled());
    EXPECT_TRUE(s.session->IsLoggedIn());
}

// Each row calls QuickSendWorker directly and checks that it returns 0, then checks the box, the
// logged status and whether the outbox grew. An unreadable answer logs a failure even when the
// message reached the outbox, and an empty 200 answer counts as sent without an outbox entry. In
// quick send the refusal box uses the application name as title and ends with the bare number and
// a period.
TEST_F(QuickSend, OutcomesOfTheAnswer) {
    struct Case {
        const char* name;
        devservice::Fault fault;
        std::string box;
        std::string log;
        bool inOutbox;
        AnswerRelay::Rewrite rewrite = {};  // the answer as it reaches the toolbar
    };
    const std::string unreadable = BoxLine("error", u"application.name", u"CorvaneToolbar.sms.badAnswer.text");
    const std::vector<Case> cases = {
        {"sent", devservice::Fault::None,
         BoxLine("information", u"application.name", u"CorvaneToolbar.smsSent.messageBox"),
         "10:00:00|||SMS|||Enviada: |||913000001;;|||Ol\xE1", true},
        {"refused with its tail", devservice::Fault::Refuse,
         BoxLine("information", u"application.name", Utf8Text(u"CorvaneToolbar.smsFailed.messageBox") + " 913000001."),
         "10:00:00|||SMS|||Falhou: |||913000001;;|||Ol\xE1", false},
        {"empty 200 answer counts as sent", devservice::Fault::EmptyOk,
         BoxLine("information", u"application.name", u"CorvaneToolbar.smsSent.messageBox"),
         "10:00:00|||SMS|||Enviada: |||913000001;;|||Ol\xE1", false},
        {"status 500", devservice::Fault::Status500, ConnectionBoxLine(),
         "10:00:00|||SMS|||Falhou: |||913000001;;|||Ol\xE1", false},
        {"refusal after a declaration and a comment", devservice::Fault::Refuse,
         BoxLine("information", u"application.name", Utf8Text(u"CorvaneToolbar.smsFailed.messageBox") + " 913000001."),
         "10:00:00|||SMS|||Falhou: |||913000001;;|||Ol\xE1", false, WithProlog},
        {"success after a declaration and a comment", devservice::Fault::None,
         BoxLine("information", u"application.name", u"CorvaneToolbar.smsSent.messageBox"),
         "10:00:00|||SMS|||Enviada: |||913000001;;|||Ol\xE1", true, WithProlog},
        {"unreadable answer to a message that went", devservice::Fault::None, unreadable,
         "10:00:00|||SMS|||Falhou: |||913000001;;|||Ol\xE1", true, WithUnmatchedEndTag},
        {"unreadable refusal", devservice::Fault::Refuse, unreadable,
         "10:00:00|||SMS|||Falhou: |||913000001;;|||Ol\xE1", false, WithBareAmpersand},
    };
    AnswerRelay relay(s.service);
    ASSERT_TRUE(relay.Started());
    for (const Case& c : cases) {
        relay.SetRewrite(c.rewrite);
        WriteToolbarSetting(u"Server", c.rewrite ? relay.ServerValue() : s.service.BaseUrl16());
        s.Load();
        s.service.SetFault(kAccountLogin, c.fault);
        s.ui.Log()->Clear();
        SentLogDelete(TextTable::Instance());
        // Read before the send and compared as a difference, because earlier rows leave their
        // entries behind.
        std::size_t sent = s.service.Outbox().sms.size();
        Type(u"Ana (913000001)", u"Olá");

        EXPECT_EQ(QuickSendWorker(Context()), 0);

        EXPECT_EQ(Transcript(), Concat({"send disabled", c.box}, kAfterAnswer)) << c.name;
        EXPECT_EQ(SentLogReadAll(TextTable::Instance()), Lines{c.log}) << c.name;
        EXPECT_EQ(s.service.Outbox().sms.size(), sent + (c.inOutbox ? 1 : 0)) << c.name;
    }
}

// With the service stopped, the connection box appears and a failure is logged. The boxes are
// emptied recipient first, unlike kAfterAnswer, and recipient entries are not refreshed.
TEST_F(QuickSend, ServiceDownShowsTheErrorLogsAFailureAndEmptiesTheBoxes) {
    s.service.Stop();
    Type(u"913000001;", u"Olá");
    QuickSendWorker(Context());
    EXPECT_EQ(Transcript(), (Lines{"send disabled", ConnectionBoxLine(), "empty recipient box", "empty message box",
                                   "reset message box", "send enabled"}));
    EXPECT_EQ(SentLogReadAll(TextTable::Instance()), (Lines{"10:00:00|||SMS|||Falhou: |||913000001;|||Ol\xE1"}));
}

// A Server value naming a bare host yields only the disable and enable pair: no box and no log.
TEST_F(QuickSend, ANoConnectionSendShowsAndLogsNothing) {
    WriteToolbarSetting(u"Server", u"https://host");
    s.Load();
    Type(u"913000001;", u"Olá");
    QuickSendWorker(Context());
    EXPECT_EQ(Transcript(), (Lines{"send disabled", "send enabled"}));
    EXPECT_TRUE(SentLogReadAll(TextTable::Instance()).empty());
}

// Recipient rules are checked before any request. A too-short number, a 16-digit number or a
// single bad number among good ones gives the invalid-recipient warning and makes the strip ignore
// the next Enter. 25 recipients gives the too-many warning without that step.
TEST_F(QuickSend, RecipientRulesStopTheSendWithAWarning) {
    struct Case {
        const char* name;
        std::u16string recipients;
        Lines transcript;
    };
    const std::string tooShort =
        BoxLine("warning", u"sendMessageForm.windowSMS.title", u"sendMessageForm.invalid.recipient.label");
    const std::string tooMany =
        BoxLine("warning", u"sendMessageForm.windowSMS.title", u"sendMessageForm.invalid.maxrecipients.label");
    const std::vector<Case> cases = {
        {"too short", u"123;", {"send disabled", "ignore next enter", tooShort, "send enabled"}},
        {"sixteen digits", u"1234567890123456", {"send disabled", "ignore next enter", tooShort, "send enabled"}},
        {"one bad among good", u"913000001;12;", {"send disabled", "ignore next enter", tooShort, "send enabled"}},
        {"25 recipients", NumberList(25), {"send disabled", tooMany, "send enabled"}},
    };
    std::size_t requests = s.service.RequestCount();
    for (const Case& c : cases) {
        s.ui.Log()->Clear();
        Type(c.recipients, u"x");
        QuickSendWorker(Context());
        EXPECT_EQ(Transcript(), c.transcript) << c.name;
    }
    EXPECT_EQ(s.service.RequestCount(), requests);
    EXPECT_TRUE(SentLogReadAll(TextTable::Instance()).empty());
    // Still set after the loop, from the invalid-recipient rows; the last row does not clear it.
    EXPECT_TRUE(s.strip.IgnoringNextEnter());
}

// The quick-send limits sit one below the failing rows: 24 recipients and 15 digits pass and reach
// the outbox exactly as typed.
TEST_F(QuickSend, TwentyFourRecipientsAndFifteenDigitsPass) {
    Type(NumberList(24), u"x");
    QuickSendWorker(Context());
    Type(u"123456789012345", u"y");
    QuickSendWorker(Context());
    auto outbox = s.service.Outbox().sms;
    ASSERT_EQ(outbox.size(), 2u);
    EXPECT_EQ(outbox[0].recipients, platform::codepage::Utf16ToUtf8(NumberList(24)));
    EXPECT_EQ(outbox[1].recipients, "123456789012345");
}

// Markup characters are written as entities inside the request's text element, while the service's
// stored text and the sent log keep them as typed.
TEST_F(QuickSend, TheMessageIsEscapedInTheDocumentAndLoggedAsTyped) {
    Type(u"913000001;", u"a<b & 'c'");
    QuickSendWorker(Context());
    EXPECT_NE(s.service.LastRequest().find("<text>a&lt;b &amp; &apos;c&apos;</text>"), std::string::npos);
    ASSERT_EQ(s.service.Outbox().sms.size(), 1u);
    EXPECT_EQ(s.service.Outbox().sms[0].text, "a<b & 'c'");
    EXPECT_EQ(SentLogReadAll(TextTable::Instance()), (Lines{"10:00:00|||SMS|||Enviada: |||913000001;;|||a<b & 'c'"}));
}

// Each markup character in the password becomes an entity in the request's password attribute, and
// the send still succeeds under that password.
TEST_F(QuickSend, CredentialsWithMarkupCharactersStillMakeAWellFormedDocument) {
    s.service.AddAccount(kAccountLogin, "p\"&<'>");
    s.SaveCredentials(kUser16, u"p\"&<'>");
    s.Load();
    Type(u"913000001;", u"hi");
    QuickSendWorker(Context());
    EXPECT_NE(s.service.LastRequest().find("password=\"p&quot;&amp;&lt;&apos;&gt;\""), std::string::npos);
    EXPECT_EQ(s.service.Outbox().sms.size(), 1u);
}

// Recipients made only of semicolons still pass DecideQuickSend and go out unchanged in the to
// element.
TEST_F(QuickSend, SemicolonsAloneAreSentAsTheWholeText) {
    Type(u";;", u"x");
    EXPECT_EQ(DecideQuickSend(Context().draft, TextTable::Instance()), QuickSendDecision::Send);
    QuickSendWorker(Context());
    EXPECT_NE(s.service.LastRequest().find("<to>;;</to>"), std::string::npos);
}

// DecideQuickSend picks between sending and opening the composer. The open line shows the text,
// escaped, and left empty when it was blank or the text Inserir texto, followed by the recipients
// as typed. Sending rows reach the stopped service and report Unreachable. Composer rows report
// InputProblem, and the open line is their only transcript line.
TEST_F(QuickSend, CommandOpensTheComposerWhenTheBoxesCannotBeSentAsTheyAre) {
    struct Case {
        std::u16string recipients;
        std::u16string message;
        std::string composer;  // empty: the message is sent
    };
    // The service is stopped: a send finds no service and ends there. Logged in already,
    // so the command goes straight to the check of its draft.
    s.service.Stop();
    s.session->SetLoggedIn(true);
    const std::vector<Case> cases = {
        {u"Ana (912345678); 913000000", u"hi", "open composer text=hi recipients=Ana (912345678); 913000000"},
        {u"912345678", u"Inserir texto", "open composer text= recipients=912345678"},
        {u"", u"a<b", "open composer text=a&lt;b recipients="},
        {u"912345678", u"", "open composer text= recipients=912345678"},
        {u"Ana", u"x", "open composer text=x recipients=Ana"},
        {u"Ana (912345678)", u"x", ""},
        {u"912345678;913000000;", u"x", ""},
    };
    for (const Case& c : cases) {
        s.ui.Log()->Clear();
        Type(c.recipients, c.message);
        // A fresh Workers per row, so the row's own report is the only one.
        Workers local;
        const QuickSendContext context = Context(local);
        SendButtonCommand(context, SendCommandVariant::SendButton);
        ASSERT_EQ(local.Reports().size(), 1u);
        if (c.composer.empty()) {
            EXPECT_EQ(DecideQuickSend(context.draft, TextTable::Instance()), QuickSendDecision::Send);
            EXPECT_EQ(Transcript().at(0), "send disabled");
            EXPECT_EQ(local.Reports()[0].outcome, SendOutcome::Unreachable);
        } else {
            EXPECT_EQ(DecideQuickSend(context.draft, TextTable::Instance()), QuickSendDecision::OpenComposer);
            EXPECT_EQ(Transcript(), Lines{c.composer});
            EXPECT_EQ(local.Reports()[0].outcome, SendOutcome::InputProblem);
        }
    }
}

// Option 1 shows the login prompt; cancelling it ends the command with NotLoggedIn and no box
// after not busy.
TEST_F(QuickSend, CommandAfterACancelledLoginShowsNoSecondBox) {
    s.SaveLoginOption(u"1");
    s.Load();
    s.ui.QueueLoginCancel();
    Type(u"913000001;", u"x");
    SendButtonCommand(Context(), SendCommandVariant::SendButton);
    EXPECT_EQ(Transcript(), (Lines{"busy", "login error=0 user=", "not busy"}));
    ASSERT_EQ(workers.Reports().size(), 1u);
    EXPECT_EQ(workers.Reports()[0].outcome, SendOutcome::NotLoggedIn);
}

// When the login step cannot reach the service, each variant shows its own box. The send button
// uses the common connection box; the logo menu uses a send-specific caption and text.
TEST_F(QuickSend, CommandThatCannotLogInShowsItsOwnConnectionBox) {
    s.service.Stop();
    const std::vector<std::pair<SendCommandVariant, std::string>> cases = {
        {SendCommandVariant::SendButton, ConnectionBoxLine()},
        {SendCommandVariant::LogoMenu, BoxLine("error", u"CorvaneToolbar.sendSMS.connectionError.caption",
                                               u"CorvaneToolbar.sendSMS.connectionError.sendMessage.text")},
    };
    for (const auto& [variant, box] : cases) {
        s.ui.Log()->Clear();
        Type(u"913000001;", u"x");
        SendButtonCommand(Context(), variant);
        EXPECT_EQ(Transcript(), (Lines{"busy", "not busy", box}));
    }
    EXPECT_EQ(s.service.Outbox().sms.size(), 0u);
}

TEST_F(QuickSend, LoggedInCommandSkipsTheLogInStepUnlessOptionOne) {
    // Logging in directly first means the command finds a live session and its first line is
    // already send disabled.
    ASSERT_TRUE(EnsureLogin(s.strip, s.ui, s.ui, SharedAddressBook(), false, s.Account()).LoggedIn());
    s.ui.Log()->Clear();
    Type(u"913000001;", u"x");
    SendButtonCommand(Context(), SendCommandVariant::SendButton);
    ASSERT_EQ(workers.Reports().size(), 1u);
    EXPECT_EQ(workers.Reports()[0].outcome, SendOutcome::Sent);
    EXPECT_EQ(Transcript().at(0), "send disabled");

    // With option 1 the login prompt appears even though the session is marked logged in; it shows
    // up at transcript index 1.
    s.SaveLoginOption(u"1");
    s.Load();
    s.session->SetLoggedIn(true);
    s.ui.QueueLogin(kUser16, kPassword16);
    s.ui.Log()->Clear();
    Type(u"913000001;", u"x");
    SendButtonCommand(Context(), SendCommandVariant::SendButton);
    EXPECT_EQ(Transcript().at(1), "login error=0 user=");
    ASSERT_EQ(workers.Reports().size(), 2u);
    EXPECT_EQ(workers.Reports()[1].outcome, SendOutcome::Sent);
}
