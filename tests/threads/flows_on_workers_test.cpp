// The core's flows on workers of a runner, against the dev service, with the test's
// thread as the UI thread: views are the lock-free UiThread* ones (a call off the UI
// thread is a race ThreadSanitizer reports, a call after close a use-after-free
// AddressSanitizer reports), reached only through the proxies.
#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "contacts/address_book.h"
#include "imaging/picture_types.h"
#include "messaging/picture_attachment.h"
#include "messaging/sms_dispatch.h"
#include "platform/tasks/task_runner.h"
#include "platform/ui/queue_ui_dispatcher.h"
#include "platform/ui/view_proxies.h"
#include "service/flow_outcome.h"
#include "service/login_step.h"
#include "service/w3client.h"
#include "tests/login/service_account.h"
#include "tests/support/temp_dir.h"
#include "tests/threads/ui_thread_views.h"

namespace {

using namespace platform::ui;
using platform::tasks::TaskRunner;
using relaystrip::test::UiThreadDialogs;
using relaystrip::test::UiThreadStrip;
using Lines = std::vector<std::string>;

// Runs the UI queue until the condition, which a worker's progress (not a post) makes
// true, holds; never sleeps.
template <class Condition>
void RunUiUntil(QueueUiDispatcher& ui, Condition condition) {
    while (!condition()) {
        ui.RunPending();
        std::this_thread::yield();
    }
}

// A picture box as a composer has one: UI thread only, reached through a weak_ptr.
struct PictureBox {
    std::vector<std::string> shown;
};

class FlowsOnWorkers : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(s.service.Started()) << s.service.Error();
        s.SaveLoginOption(u"2");
        s.SaveCredentials(relaystrip::test::kUser16, relaystrip::test::kPassword16);
        s.Load();
    }

    template <class View>
    static ViewRef<View> Weak(const std::shared_ptr<View>& view) {
        return ViewRef<View>(std::weak_ptr<View>(view));
    }

    // Made on the UI thread, which reads the strip's boxes into the draft there.
    QuickSendContext QuickSend(const std::shared_ptr<StripView>& strip, const std::shared_ptr<UiThreadDialogs>& dialogs,
                               std::function<void(SendReport)> finished = {}) {
        QuickSendDraft draft;
        draft.message = strip->MessageText();
        draft.recipients = strip->RecipientText();
        return QuickSendContext{std::make_shared<StripViewProxy>(ui, Weak(strip)),
                                std::make_shared<MessageBoxesProxy>(ui, Weak<MessageBoxes>(dialogs)),
                                std::make_shared<PromptsProxy>(ui, Weak<Prompts>(dialogs)),
                                SharedAddressBook(),
                                s.Account(),
                                runner,
                                std::move(finished),
                                std::move(draft)};
    }

    void LogInNow() {
        ASSERT_TRUE(EnsureLogin(s.strip, s.ui, s.ui, SharedAddressBook(), false, s.Account()).LoggedIn());
    }

    relaystrip::test::ServiceAccount s;
    std::shared_ptr<QueueUiDispatcher> ui = std::make_shared<QueueUiDispatcher>();
    Lines transcript;  // written by the views, on the UI thread
    TaskRunner runner;  // last: joined before anything its tasks use goes
};

// Closing the strip and the composer while a quick send waits on a stalled service and
// a picture download is held: after the close nothing reaches the views, the runner
// stays busy until both workers end, and then holds no thread.
TEST_F(FlowsOnWorkers, ClosingTheViewsWhileAQuickSendAndADownloadRunIsSafeAndUnloadWaits) {
    LogInNow();
    ASSERT_TRUE(s.service.SetFault(relaystrip::test::kAccountLogin, devservice::Fault::Stall));

    auto strip = std::make_shared<UiThreadStrip>(transcript, u"Olá");
    auto dialogs = std::make_shared<UiThreadDialogs>(transcript);
    const std::size_t requestsBefore = s.service.RequestCount();
    ASSERT_TRUE(SendButtonCommandAsync(QuickSend(strip, dialogs)));

    relaystrip::test::TempDir files;
    auto box = std::make_shared<PictureBox>();
    PictureAttachment::Events events;
    events.showPreview = [ui = ui, weakBox = std::weak_ptr<PictureBox>(box)](imaging::PixelBuffer bitmap) {
        ui->Post([weakBox, bitmap = std::move(bitmap)] {
            if (auto live = weakBox.lock()) live->shown.push_back(std::to_string(bitmap.width));
        });
    };
    auto attachment =
        std::make_shared<PictureAttachment>(std::make_shared<MessageBoxesProxy>(ui, Weak<MessageBoxes>(dialogs)),
                                            std::move(events), s.Account().texts);
    std::promise<void> gate;
    std::shared_future<void> opened = gate.get_future().share();
    std::promise<void> downloadReached;
    const PictureAttachment::Downloader heldDownload = [opened, &downloadReached](std::string_view,
                                                                                  const std::filesystem::path&) {
        downloadReached.set_value();
        opened.wait();
        return false;  // nothing came: the failure's box and close go to the (closed) composer
    };
    ASSERT_TRUE(PictureAttachment::StartDownload(attachment, u"http://127.0.0.1:1/picture.png", heldDownload, {},
                                                 runner));
    downloadReached.get_future().wait();

    RunUiUntil(*ui, [&] { return s.service.RequestCount() > requestsBefore; });
    // The draft read on the UI thread, then the worker up to its post: it reads nothing more.
    EXPECT_EQ(transcript, (Lines{"message text", "recipient text", "send disabled"}));

    const std::size_t linesAtClose = transcript.size();
    strip.reset();
    dialogs.reset();
    attachment.reset();
    box.reset();
    EXPECT_TRUE(runner.Busy());

    // The workers' last calls (a connection box, the picture's error box) still go
    // through the UI thread, which never waits for a worker: it runs its queue meanwhile.
    s.service.ReleaseStalls();
    gate.set_value();
    RunUiUntil(*ui, [&] { return !runner.Busy(); });
    EXPECT_EQ(runner.ThreadsHeld(), 0u);
    ui->RunPending();
    EXPECT_EQ(transcript.size(), linesAtClose);
}

// The log-in dialog asked from a worker is shown on the UI thread, which meanwhile goes
// on running other posted work (here a second worker's call), and its answer reaches the
// worker: the step logs in and the completion arrives on the UI thread.
TEST_F(FlowsOnWorkers, ALoginPromptFromAWorkerIsAnsweredOnTheUiThreadWhileItKeepsRunning) {
    s.SaveLoginOption(u"0");
    s.Load();
    s.ui.QueueLogin(relaystrip::test::kUser16, relaystrip::test::kPassword16);

    // The prompts on the UI thread: while the dialog is open the UI keeps running
    // posted work, as a modal dialog's loop does, until the other worker's call came.
    class ModalPrompts final : public Prompts {
    public:
        ModalPrompts(Prompts& answers, QueueUiDispatcher& ui, bool& otherWorkRan)
            : m_answers(answers), m_ui(ui), m_otherWorkRan(otherWorkRan) {}
        LoginAnswer AskLogin(const LoginRequest& request) override {
            onUiThread = m_ui.IsUiThread();
            RunUiUntil(m_ui, [this] { return m_otherWorkRan; });
            return m_answers.AskLogin(request);
        }
        bool Confirm(Confirmation question) override { return m_answers.Confirm(question); }
        bool onUiThread = false;

    private:
        Prompts& m_answers;
        QueueUiDispatcher& m_ui;
        bool& m_otherWorkRan;
    };
    bool otherWorkRan = false;
    auto prompts = std::make_shared<ModalPrompts>(s.ui, *ui, otherWorkRan);

    auto strip = std::make_shared<UiThreadStrip>(transcript, u"");
    LoginStepOutcome result;
    bool done = false;
    ASSERT_TRUE(EnsureLoginAsync(std::make_shared<StripViewProxy>(ui, Weak<StripView>(strip)),
                                 std::make_shared<MessageBoxesProxy>(ui, Weak<MessageBoxes>(s.uiShared)),
                                 std::make_shared<PromptsProxy>(ui, Weak<Prompts>(prompts)), SharedAddressBook(),
                                 false, s.Account(),
                                 OnUiThread<LoginStepOutcome>(ui,
                                                              [&](LoginStepOutcome r) {
                                                                  result = r;
                                                                  done = true;
                                                              }),
                                 runner));
    ASSERT_TRUE(runner.Start("other strip", [ui = ui, &otherWorkRan](std::stop_token) {
        ui->Post([&otherWorkRan] { otherWorkRan = true; });
    }));
    ASSERT_TRUE(ui->RunUntil([&] { return done; }));

    EXPECT_TRUE(prompts->onUiThread);
    EXPECT_TRUE(otherWorkRan);
    EXPECT_TRUE(result.LoggedIn());
    EXPECT_TRUE(s.session->IsLoggedIn());
    EXPECT_EQ(transcript, (Lines{"busy", "not busy"}));
    EXPECT_EQ(strip->WrongThreadCalls(), 0);
}

// Two strips on one UI thread: while the first one's quick send waits on a stalled
// service, the second one's command runs to its end and its calls are processed.
TEST_F(FlowsOnWorkers, TwoStripsStayResponsiveWhileOneWaitsOnAStalledService) {
    LogInNow();
    ASSERT_TRUE(s.service.SetFault(relaystrip::test::kAccountLogin, devservice::Fault::Stall));

    Lines firstLines;
    auto first = std::make_shared<UiThreadStrip>(firstLines, u"para o primeiro");
    auto firstDialogs = std::make_shared<UiThreadDialogs>(firstLines);
    std::vector<SendOutcome> firstOutcome;
    const std::size_t requestsBefore = s.service.RequestCount();
    ASSERT_TRUE(SendButtonCommandAsync(QuickSend(
        first, firstDialogs, OnUiThread<SendReport>(ui, [&](SendReport r) { firstOutcome.push_back(r.outcome); }))));
    RunUiUntil(*ui, [&] { return s.service.RequestCount() > requestsBefore; });

    // The second strip's message is empty: its command opens the composer, no request.
    auto second = std::make_shared<UiThreadStrip>(transcript, u"");
    auto secondDialogs = std::make_shared<UiThreadDialogs>(transcript);
    std::vector<SendOutcome> secondOutcome;
    ASSERT_TRUE(SendButtonCommandAsync(QuickSend(
        second, secondDialogs, OnUiThread<SendReport>(ui, [&](SendReport r) { secondOutcome.push_back(r.outcome); }))));
    ASSERT_TRUE(ui->RunUntil([&] { return !secondOutcome.empty(); }));
    EXPECT_EQ(secondOutcome, std::vector<SendOutcome>{SendOutcome::InputProblem});
    EXPECT_EQ(transcript, (Lines{"message text", "recipient text", "open composer"}));
    EXPECT_TRUE(firstOutcome.empty());
    EXPECT_TRUE(runner.Busy());

    s.service.ReleaseStalls();
    ASSERT_TRUE(ui->RunUntil([&] { return !firstOutcome.empty(); }));
    EXPECT_EQ(firstOutcome, std::vector<SendOutcome>{SendOutcome::Unreachable});
    EXPECT_EQ(first->WrongThreadCalls() + second->WrongThreadCalls(), 0);
}

}  // namespace
