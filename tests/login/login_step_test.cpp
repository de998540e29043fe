/*
 * Tests EnsureLogin, the step that makes sure the session is logged in and loads the shared
 * address book. Step calls it and appends "error shown" when the outcome reports an error, so each
 * test compares the whole transcript of busy markers, dialogs and boxes. The result is 1 when
 * logged in, -1 when it ends after a cancel, a silent refusal or an unusable server, and 0 when
 * talking with the service fails. The saved login option decides when the dialog appears: 2
 * without a saved password or after a refusal, 1 at every step, 0 until the process has logged in,
 * -1 never.
 */
#include <gtest/gtest.h>

#include "config/registry_key.h"
#include "tests/login/service_account.h"
#include "tests/service/answer_relay.h"

namespace {

using platform::ui::Icon;
using relaystrip::test::kPassword16;
using relaystrip::test::kUser16;
using Lines = std::vector<std::string>;

class EnsureLoginTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(s.service.Started()) << s.service.Error(); }

    // The step's result; that it told the user goes into the transcript after it.
    int Step(bool reportSendFailure = false) {
        const LoginStepOutcome outcome =
            EnsureLogin(s.strip, s.ui, s.ui, SharedAddressBook(), reportSendFailure, s.Account());
        if (outcome.errorShown) {
            s.ui.Log()->Add("error shown");
        }
        return outcome.result;
    }
    Lines Transcript() const { return s.ui.Log()->Lines(); }
    std::u16string StoredPassword() {
        RegistryKey key;
        OpenSettingsKey(key);
        return key.ReadString(u"Password", u"");
    }

    relaystrip::test::ServiceAccount s;
};

// The box for any failure to reach or read the service, as the transcript records it.
const std::string kConnectionBox =
    "box error: Corvane Toolbar | Ocorreu um erro na comunica\xC3\xA7\xC3\xA3o com a Corvane. Por favor, tente "
    "novamente ou contacte o 16440.";

}  // namespace

TEST_F(EnsureLoginTest, OptionTwoWithASavedPasswordLogsInWithoutADialog) {
    s.SaveLoginOption(u"2");
    s.SaveCredentials(kUser16, kPassword16);
    s.Load();
    s.service.ImportContacts(relaystrip::test::kAccountLogin,
                             {devservice::ContactRecord{-1, 1, "Ana", "911111111@x", "", "", 0, {}}});

    EXPECT_EQ(Step(), 1);
    EXPECT_TRUE(s.session->IsLoggedIn());
    EXPECT_EQ(Transcript(), (Lines{"busy", "not busy"}));
    ASSERT_NE(SharedContactList(), nullptr);
    ASSERT_EQ(SharedContactList()->Size(), 1u);
    EXPECT_EQ(SharedContactList()->begin()->nick, "Ana");
    // The address book is asked for in the international form of the login.
    EXPECT_NE(s.service.LastRequest().find("KzM1MTkxMjM0NTY3OEBzbXMuY29ydmFuZS5leGFtcGxl"), std::string::npos);
}

TEST_F(EnsureLoginTest, OptionTwoRefusedShowsTheDialogWithItsErrorLineAndCancelEndsTheStep) {
    s.SaveLoginOption(u"2");
    s.SaveCredentials(kUser16, u"wrong");
    s.Load();
    s.ui.QueueLoginCancel();

    EXPECT_EQ(Step(), -1);
    // The refusal opens the dialog with error=1 and the saved name filled in. Cancelling returns
    // -1, and no contact list is shared.
    EXPECT_EQ(Transcript(), (Lines{"busy", "login error=1 user=912345678", "not busy", "error shown"}));
    EXPECT_FALSE(s.session->IsLoggedIn());
    EXPECT_EQ(SharedContactList(), nullptr);
    EXPECT_EQ(s.session->Password(), u"wrong");  // cancelling stores nothing
}

TEST_F(EnsureLoginTest, OptionTwoRefusedThenTheRightPasswordIsStoredAndAccepted) {
    s.SaveLoginOption(u"2");
    s.SaveCredentials(kUser16, u"wrong");
    s.Load();
    s.ui.QueueLogin(kUser16, kPassword16);

    EXPECT_EQ(Step(), 1);
    // The right password from the dialog is saved in the settings key as well as being accepted.
    EXPECT_EQ(Transcript(), (Lines{"busy", "login error=1 user=912345678", "not busy"}));
    EXPECT_EQ(StoredPassword(), kPassword16);
    EXPECT_TRUE(s.session->IsLoggedIn());
}

TEST_F(EnsureLoginTest, OptionTwoWithoutASavedPasswordAsksFirst) {
    s.SaveLoginOption(u"2");
    s.SaveCredentials(kUser16, u"");
    s.Load();
    s.ui.QueueLogin(kUser16, kPassword16);
    EXPECT_EQ(Step(), 1);
    // Without a saved password the dialog opens first with error=0, since nothing has been refused
    // yet.
    EXPECT_EQ(Transcript(), (Lines{"busy", "login error=0 user=912345678", "not busy"}));
}

TEST_F(EnsureLoginTest, OptionOneAsksAtEveryStepEvenRightAfterASuccess) {
    s.SaveLoginOption(u"1");
    s.SaveCredentials(kUser16, kPassword16);
    s.Load();
    s.ui.QueueLogin(kUser16, kPassword16);
    s.ui.QueueLogin(kUser16, kPassword16);

    EXPECT_EQ(Step(), 1);
    EXPECT_EQ(Step(), 1);
    // With option 1 the dialog never offers the stored name.
    EXPECT_EQ(Transcript(),
              (Lines{"busy", "login error=0 user=", "not busy", "busy", "login error=0 user=", "not busy"}));
}

TEST_F(EnsureLoginTest, OptionZeroAsksOnlyUntilTheProcessHasLoggedIn) {
    s.SaveLoginOption(u"0");
    s.SaveCredentials(kUser16, u"");
    s.Load();
    s.ui.QueueLogin(kUser16, kPassword16);

    EXPECT_EQ(Step(), 1);
    std::size_t requests = s.service.RequestCount();
    EXPECT_EQ(Step(), 1);
    EXPECT_EQ(s.service.RequestCount(), requests + 1);  // checked again, silently
    EXPECT_EQ(Transcript(), (Lines{"busy", "login error=0 user=912345678", "not busy", "busy", "not busy"}));
}

TEST_F(EnsureLoginTest, OptionZeroRefusedThenCancelled) {
    s.SaveLoginOption(u"0");
    s.Load();
    s.ui.QueueLogin(kUser16, u"wrong");
    s.ui.QueueLoginCancel();
    EXPECT_EQ(Step(), -1);
    // The first dialog offers no name because none was saved; the second shows the name typed into
    // the first.
    EXPECT_EQ(Transcript(),
              (Lines{"busy", "login error=0 user=", "login error=1 user=912345678", "not busy", "error shown"}));
}

TEST_F(EnsureLoginTest, NoOptionChosenUsesTheSavedCredentialsAndNeverAsks) {
    s.SaveLoginOption(u"-1");
    s.SaveCredentials(kUser16, kPassword16);
    s.Load();
    EXPECT_EQ(Step(), 1);
    EXPECT_EQ(Transcript(), (Lines{"busy", "not busy"}));
}

TEST_F(EnsureLoginTest, NoOptionChosenAndRefusedGivesUpAfterOneRequest) {
    s.SaveLoginOption(u"-1");
    s.SaveCredentials(kUser16, u"wrong");
    s.Load();
    std::size_t requests = s.service.RequestCount();
    EXPECT_EQ(Step(), -1);
    // Option -1 sends the saved account once. On refusal it returns -1 with no dialog and no box.
    EXPECT_EQ(s.service.RequestCount(), requests + 1);
    EXPECT_EQ(Transcript(), (Lines{"busy", "not busy"}));
    EXPECT_TRUE(s.ui.LoginRequests().empty());
}

TEST_F(EnsureLoginTest, ServiceFaults) {
    struct Case {
        const char* name;
        devservice::Fault fault;
        bool reportSendFailure;
        int result;
        Lines transcript;
    };
    // A status 500 and a closed connection both give 0, but a closed connection shows the box only
    // when reported. An empty 200 answer counts as logged in.
    const std::vector<Case> cases = {
        {"status 500",
         devservice::Fault::Status500,
         false,
         0,
         {"busy", kConnectionBox, "not busy", "error shown"}},
        {"connection closed, not reported", devservice::Fault::CloseConnection, false, 0, {"busy", "not busy"}},
        {"connection closed, reported",
         devservice::Fault::CloseConnection,
         true,
         0,
         {"busy", kConnectionBox, "not busy", "error shown"}},
        {"empty 200 answer is an empty address book", devservice::Fault::EmptyOk, false, 1, {"busy", "not busy"}},
    };
    s.SaveLoginOption(u"2");
    s.SaveCredentials(kUser16, kPassword16);
    for (const Case& c : cases) {
        // Each case reloads the saved account and clears the transcript, so only this step's lines
        // are compared.
        s.Load();
        s.ui.Log()->Clear();
        s.ui.Log()->Clear();
        s.service.SetGlobalFault(c.fault);
        EXPECT_EQ(Step(c.reportSendFailure), c.result) << c.name;
        EXPECT_EQ(Transcript(), c.transcript) << c.name;
    }
    s.service.SetGlobalFault(devservice::Fault::None);
}

// The dev service decides; the relay puts a declaration and a comment before its answer,
// or breaks the answer, on the way back.
TEST_F(EnsureLoginTest, AnswersAfterADeclarationAndUnreadableAnswers) {
    relaystrip::test::AnswerRelay relay(s.service);
    ASSERT_TRUE(relay.Started());
    relaystrip::test::WriteToolbarSetting(u"Server", relay.ServerValue());
    s.SaveLoginOption(u"2");
    s.SaveCredentials(kUser16, kPassword16);
    s.Load();
    s.service.ImportContacts(relaystrip::test::kAccountLogin,
                             {devservice::ContactRecord{-1, 1, "Ana", "911111111@x", "", "", 0, {}}});
    relay.SetRewrite(relaystrip::test::WithProlog);

    EXPECT_EQ(Step(), 1);
    EXPECT_EQ(Transcript(), (Lines{"busy", "not busy"}));
    const std::shared_ptr<const ContactList> list = SharedContactList();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->Size(), 1u);
    EXPECT_EQ(list->begin()->nick, "Ana");

    // A refusal behind the declaration is still a refusal: the dialog comes back.
    s.ui.Log()->Clear();
    s.SaveCredentials(kUser16, u"wrong");
    s.Load();
    s.ui.QueueLoginCancel();
    EXPECT_EQ(Step(), -1);
    EXPECT_EQ(Transcript(), (Lines{"busy", "login error=1 user=912345678", "not busy", "error shown"}));
    EXPECT_EQ(SharedContactList(), nullptr);

    // An answer that cannot be read is the service's fault, not a wrong password: one
    // error box, no dialog, and the shared list stays as it was.
    ReplaceSharedContactList(list);
    s.ui.Log()->Clear();
    s.SaveCredentials(kUser16, kPassword16);
    s.Load();
    relay.SetRewrite(relaystrip::test::WithUnmatchedEndTag);
    EXPECT_EQ(Step(), 0);
    EXPECT_EQ(Transcript(), (Lines{"busy", kConnectionBox, "not busy", "error shown"}));
    EXPECT_EQ(SharedContactList(), list);
    EXPECT_FALSE(s.session->IsLoggedIn());
}

TEST_F(EnsureLoginTest, ServiceDownIsASendFailure) {
    s.SaveLoginOption(u"2");
    s.SaveCredentials(kUser16, kPassword16);
    s.Load();
    // A stopped service fails like a closed connection, so with reportSendFailure set the box is
    // shown and the step returns 0.
    s.service.Stop();
    EXPECT_EQ(Step(true), 0);
    EXPECT_EQ(Transcript(), (Lines{"busy", kConnectionBox, "not busy", "error shown"}));
}

TEST_F(EnsureLoginTest, AServerWithoutAUsableBaseCannotConnect) {
    s.SaveLoginOption(u"2");
    s.SaveCredentials(kUser16, kPassword16);
    // A server value without a usable base shows the connection box but returns -1, not 0.
    relaystrip::test::WriteToolbarSetting(u"Server", u"https://host");
    s.Load();
    EXPECT_EQ(Step(), -1);
    EXPECT_EQ(Transcript(), (Lines{"busy", kConnectionBox, "not busy", "error shown"}));
}

TEST_F(EnsureLoginTest, APasswordTooLongToStoreIsAskedAgain) {
    s.SaveLoginOption(u"0");
    s.Load();
    // A 200-character password passes the dialog but cannot be stored. A warning box appears and
    // the dialog asks again, now offering the typed name, before the second password logs in.
    s.ui.QueueLogin(kUser16, std::u16string(200, u'p'));
    s.ui.QueueLogin(kUser16, kPassword16);
    EXPECT_EQ(Step(), 1);
    Lines transcript = Transcript();
    ASSERT_EQ(transcript.size(), 5u);
    EXPECT_EQ(transcript[1], "login error=0 user=");
    EXPECT_EQ(transcript[2].rfind("box warning: Corvane Toolbar | ", 0), 0u) << transcript[2];
    EXPECT_EQ(transcript[3], "login error=0 user=912345678");
}

TEST_F(EnsureLoginTest, DialogPrefill) {
    struct Case {
        std::u16string option;
        std::u16string user;
        std::u16string prefill;
    };
    // Options 2 and 0 offer the saved name and option 1 never does. An empty name, or one that is
    // only the domain suffix, offers nothing.
    const std::vector<Case> cases = {
        {u"2", u"912", u"912"},
        {u"0", u"912", u"912"},
        {u"1", u"912", u""},
        {u"2", u"", u""},
        {u"2", u"@sms.corvane.example", u""},
    };
    for (const Case& c : cases) {
        s.SaveLoginOption(c.option);
        s.SaveCredentials(c.user, u"");
        s.Load();
        EXPECT_EQ(LoginDialogPrefill(s.Account()), c.prefill);
    }
}
