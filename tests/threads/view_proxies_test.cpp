/*
 * Tests the view proxies, which pair a weak reference to a view with a QueueUiDispatcher so that a
 * worker task can call views that must be touched on the UI thread only. A call from a worker is
 * queued and runs on the test thread when that thread pumps with RunUntil or RunPending, while a
 * call made on the UI thread runs at once. Queries block the worker until the UI thread answers.
 * Once the view is destroyed, the dispatcher is shut down or the calling task is cancelled, the
 * proxies answer neutrally and leave the view untouched. Assertions read the shared transcript and
 * the wrong-thread counters kept by the UiThread fakes.
 */
#include "platform/ui/view_proxies.h"

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <string>
#include <vector>

#include "platform/tasks/task_runner.h"
#include "platform/ui/queue_ui_dispatcher.h"
#include "tests/threads/ui_thread_views.h"

namespace {

using platform::tasks::TaskRunner;
using namespace platform::ui;
using relaystrip::test::UiThreadComposer;
using relaystrip::test::UiThreadDialogs;
using relaystrip::test::UiThreadStrip;

using Transcript = std::vector<std::string>;

// A UI thread (the test's own) with the views a flow works on and the proxies a worker
// gets. Declared before the runner, so tasks are joined before any of this goes.
struct UiFixture {
    std::shared_ptr<QueueUiDispatcher> ui = std::make_shared<QueueUiDispatcher>();
    Transcript transcript;
    // The views are built here on the test thread, which their UiThreadCheck records as the UI
    // thread.
    std::shared_ptr<UiThreadStrip> strip = std::make_shared<UiThreadStrip>(transcript, u"typed");
    std::shared_ptr<UiThreadComposer> composer = std::make_shared<UiThreadComposer>(transcript);
    std::shared_ptr<UiThreadDialogs> dialogs = std::make_shared<UiThreadDialogs>(transcript);

    std::shared_ptr<StripView> StripProxy() {
        // The proxy keeps only a weak_ptr, so resetting the fixture's shared_ptr is what makes the
        // view gone for it.
        return std::make_shared<StripViewProxy>(ui, ViewRef<StripView>(std::weak_ptr<StripView>(strip)));
    }
    std::shared_ptr<ComposerView> ComposerProxy() {
        return std::make_shared<ComposerViewProxy>(ui, ViewRef<ComposerView>(std::weak_ptr<ComposerView>(composer)));
    }
    std::shared_ptr<MessageBoxes> BoxesProxy() {
        return std::make_shared<MessageBoxesProxy>(ui, ViewRef<MessageBoxes>(std::weak_ptr<MessageBoxes>(dialogs)));
    }
    std::shared_ptr<Prompts> PromptsProxy() {
        return std::make_shared<platform::ui::PromptsProxy>(ui, ViewRef<Prompts>(std::weak_ptr<Prompts>(dialogs)));
    }
    // Wakes RunUntil once the flag is set; the flag itself is touched on the UI thread only.
    void PostDone(bool& done) {
        ui->Post([&done] { done = true; });
    }
};

TEST(ViewProxies, CallsFromAWorkerReachTheViewsOnTheUiThreadInTheOrderMade) {
    UiFixture f;
    TaskRunner runner;
    bool done = false;
    std::u16string message;
    Answer answer = Answer::Ok;
    // The proxies are built on the test thread and moved into the capture, so the worker holds its
    // own shared_ptr to each.
    ASSERT_TRUE(runner.Start("quick send", [&, strip = f.StripProxy(), composer = f.ComposerProxy(),
                                            boxes = f.BoxesProxy()](std::stop_token) {
        strip->SetSendEnabled(false);
        message = strip->MessageText();
        composer->SetStatusLine(u"sending");
        // Show blocks the worker until the UI thread has run the fake box, which answers Retry
        // whatever the buttons.
        answer = boxes->Show({u"failed", u"Corvane", Icon::Error, Buttons::RetryCancel});
        strip->SetSendEnabled(true);
        // Posted after the five view calls, so by the time RunUntil sees done the transcript
        // already holds them, in the order the worker made them.
        f.PostDone(done);
    }));
    ASSERT_TRUE(f.ui->RunUntil([&] { return done; }));
    EXPECT_EQ(f.transcript,
              (Transcript{"send disabled", "message text", "status sending", "box failed", "send enabled"}));
    EXPECT_EQ(message, u"typed");
    EXPECT_EQ(answer, Answer::Retry);
    // Zero across all three fakes shows every call reached its view on the thread that built it.
    EXPECT_EQ(f.strip->WrongThreadCalls() + f.composer->WrongThreadCalls() + f.dialogs->WrongThreadCalls(), 0);
}

TEST(ViewProxies, ACallMadeOnTheUiThreadRunsThereAndThen) {
    UiFixture f;
    auto strip = f.StripProxy();
    auto prompts = f.PromptsProxy();
    strip->SetBusy(true);
    EXPECT_EQ(strip->MessageText(), u"typed");
    EXPECT_TRUE(prompts->Confirm(Confirmation::SendEmptyMessage));
    EXPECT_EQ(f.transcript, (Transcript{"busy", "message text", "confirm open", "confirm closed"}));
    // RunPending finding nothing queued shows each call ran inline on the calling UI thread
    // instead of being posted.
    EXPECT_EQ(f.ui->RunPending(), 0u);
}

// A modal dialog runs its own event loop: while the worker waits for the prompt's
// answer, the UI thread goes on running what other workers post.
TEST(ViewProxies, APromptAskedFromAWorkerIsAnsweredWhileTheUiThreadKeepsWorking) {
    UiFixture f;
    std::promise<void> promptOpen;
    bool clicked = false;
    // The fake prompt calls this while it is open: it lets the other worker go on, then pumps the
    // queue until the posted click, as a modal dialog's loop would.
    f.dialogs->whileOpen = [&] {
        promptOpen.set_value();
        f.ui->RunUntil([&] { return clicked; });
    };
    TaskRunner runner;
    bool confirmed = false;
    bool askerDone = false;
    bool otherDone = false;
    ASSERT_TRUE(runner.Start("composer send", [&, prompts = f.PromptsProxy()](std::stop_token) {
        confirmed = prompts->Confirm(Confirmation::SendEmptyMessage);
        f.PostDone(askerDone);
    }));
    ASSERT_TRUE(runner.Start("other window", [&, composer = f.ComposerProxy()](std::stop_token) {
        // Waiting for the prompt to open puts this worker's calls between "confirm open" and
        // "confirm closed" in the transcript.
        promptOpen.get_future().wait();
        composer->SetStatusLine(u"1");
        EXPECT_EQ(composer->Text(), u"Ola");  // a query too is answered while the prompt is open
        composer->SetStatusLine(u"2");
        f.ui->Post([&clicked] { clicked = true; });  // the user presses OK
        f.PostDone(otherDone);
    }));
    ASSERT_TRUE(f.ui->RunUntil([&] { return askerDone && otherDone; }));
    EXPECT_TRUE(confirmed);
    // The asker's "confirm closed" comes last, so the worker waiting on the prompt did not hold up
    // the calls of the other worker.
    EXPECT_EQ(f.transcript, (Transcript{"confirm open", "status 1", "text", "status 2", "confirm closed"}));
}

TEST(ViewProxies, ClosingTheViewWhileAWorkerCallsItLeavesItAlone) {
    UiFixture f;
    TaskRunner runner;
    std::vector<std::u16string> answers;
    bool done = false;
    ASSERT_TRUE(runner.Start("send", [&, strip = f.StripProxy()](std::stop_token) {
        // Each round adds three transcript lines, so 400 rounds give far more than the 60 awaited
        // below, and the view is dropped while the worker is still calling.
        for (int i = 0; i < 400; ++i) {
            strip->SetBusy(i % 2 == 0);
            answers.push_back(strip->MessageText());
            strip->RefreshRecipientEntries();
        }
        f.PostDone(done);
    }));
    // 60 lines are 20 full rounds, so at least 20 MessageText answers came from the live view;
    // this is why firstNeutral must be at least 20.
    ASSERT_TRUE(f.ui->RunUntil([&] { return f.transcript.size() >= 60; }));
    f.strip.reset();  // the window closes mid-send
    std::size_t callsAtClose = f.transcript.size();
    ASSERT_TRUE(f.ui->RunUntil([&] { return done; }));

    // No call reached the view after the reset, even though the worker kept calling.
    EXPECT_EQ(f.transcript.size(), callsAtClose);
    ASSERT_EQ(answers.size(), 400u);
    std::size_t firstNeutral = 0;
    // The answers switch from "typed" to empty exactly once and never go back.
    while (firstNeutral < answers.size() && answers[firstNeutral] == u"typed") {
        ++firstNeutral;
    }
    EXPECT_GE(firstNeutral, 20u);
    EXPECT_LT(firstNeutral, 400u);
    for (std::size_t i = firstNeutral; i < answers.size(); ++i) {
        ASSERT_EQ(answers[i], u"") << i;
    }
}

TEST(ViewProxies, GoneViewsAnswerNeutrally) {
    UiFixture f;
    auto strip = f.StripProxy();
    auto composer = f.ComposerProxy();
    auto boxes = f.BoxesProxy();
    auto prompts = f.PromptsProxy();
    // All three views are dropped before the worker starts, so every proxy call below finds its
    // view gone.
    f.strip.reset();
    f.composer.reset();
    f.dialogs.reset();
    struct BoxCase {
        Buttons buttons;
        Answer dismissed;
    };
    // The neutral answer for each button set is the dismissing one: Cancel where offered, No for
    // YesNo, Ok for a lone Ok.
    const BoxCase boxCases[] = {{Buttons::Ok, Answer::Ok},
                                {Buttons::OkCancel, Answer::Cancel},
                                {Buttons::YesNo, Answer::No},
                                {Buttons::YesNoCancel, Answer::Cancel},
                                {Buttons::RetryCancel, Answer::Cancel}};
    TaskRunner runner;
    bool done = false;
    // Checks made on the worker go into this vector and are asserted on the test thread once done
    // is seen.
    std::vector<std::string> failures;
    ASSERT_TRUE(runner.Start("flow", [&](std::stop_token) {
        auto expect = [&](bool holds, const char* what) {
            if (!holds) {
                failures.push_back(what);
            }
        };
        expect(strip->MessageText().empty(), "strip message text");
        expect(strip->RecipientText().empty(), "strip recipient text");
        strip->OpenSmsComposer(u"x", u"y");
        expect(!composer->IsVisible(), "composer visible");
        expect(composer->Text().empty() && composer->Recipients().empty() && composer->Subject().empty(),
               "composer texts");
        expect(!composer->HasPicture(), "composer picture");
        composer->Close();
        for (const BoxCase& c : boxCases) {
            expect(boxes->Show({u"t", u"c", Icon::Question, c.buttons}) == c.dismissed, "box answer");
        }
        LoginAnswer login = prompts->AskLogin({true, u"ana"});
        expect(!login.confirmed && login.userName.empty() && login.password.empty(), "login");
        expect(!prompts->Confirm(Confirmation::DiscardChanges), "confirmation");
        f.PostDone(done);
    }));
    ASSERT_TRUE(f.ui->RunUntil([&] { return done; }));
    EXPECT_TRUE(failures.empty()) << testing::PrintToString(failures);
    // An empty transcript shows no gone view was touched, including the void calls such as
    // OpenSmsComposer and Close.
    EXPECT_TRUE(f.transcript.empty());
}

TEST(ViewProxies, DispatcherShutdownReleasesAWaitingWorker) {
    UiFixture f;
    TaskRunner runner;
    std::promise<Answer> answer;
    ASSERT_TRUE(runner.Start("refresh", [&, boxes = f.BoxesProxy()](std::stop_token) {
        answer.set_value(boxes->Show({u"retry?", u"Corvane", Icon::Question, Buttons::YesNo}));
    }));
    ASSERT_TRUE(f.ui->WaitPending());  // the box is queued and the worker waits on it
    // Shutdown releases the worker waiting on the queued YesNo box, which gets No, the dismissing
    // answer for those buttons.
    f.ui->Shutdown();
    EXPECT_EQ(answer.get_future().get(), Answer::No);
    runner.WaitIdle();

    // Afterwards nothing reaches the views, and questions get their answer at once.
    std::promise<std::u16string> text;
    // A proxy made after shutdown neither reaches the view nor blocks: the query returns an empty
    // text at once.
    ASSERT_TRUE(runner.Start("late", [&, strip = f.StripProxy()](std::stop_token) {
        strip->SetBusy(true);
        text.set_value(strip->MessageText());
    }));
    EXPECT_EQ(text.get_future().get(), u"");
    EXPECT_TRUE(f.transcript.empty());
}

TEST(ViewProxies, CancellingTheTaskReleasesItsWaitAndNoPromptIsShown) {
    UiFixture f;
    TaskRunner runner;
    std::promise<std::pair<bool, bool>> answers;
    ASSERT_TRUE(runner.Start("log-in step", [&, prompts = f.PromptsProxy()](std::stop_token) {
        // AskLogin is queued and blocks the worker; CancelAll releases it with an unconfirmed
        // answer, and the following Confirm, already cancelled, returns false without queuing
        // anything.
        bool first = prompts->AskLogin({}).confirmed;
        bool second = prompts->Confirm(Confirmation::DiscardChanges);  // cancelled: asks nothing
        answers.set_value({first, second});
    }));
    ASSERT_TRUE(f.ui->WaitPending());
    runner.CancelAll();
    EXPECT_EQ(answers.get_future().get(), std::make_pair(false, false));
    runner.WaitIdle();
    EXPECT_EQ(f.ui->RunPending(), 1u);  // the first question, skipped: its worker is gone
    EXPECT_TRUE(f.transcript.empty());
}

}  // namespace
