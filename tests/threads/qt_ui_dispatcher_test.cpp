// The Qt form of the UI thread: a QApplication on this binary's main thread (hence its
// own main), the dispatcher on its event loop, and a widget that workers reach through a
// QPointer-held proxy.
#include "platform/ui/qt_ui_dispatcher.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QEventLoop>
#include <QLabel>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "platform/tasks/task_runner.h"
#include "platform/ui/qt_view_ref.h"
#include "platform/ui/view_proxies.h"
#include "tests/support/temp_dir.h"

namespace {

using platform::tasks::TaskRunner;
using namespace platform::ui;

// Runs the event loop until the condition holds; whatever makes it hold is posted.
void ProcessUntil(const std::function<bool()>& done) {
    while (!done()) {
        // WaitForMoreEvents blocks until an event arrives instead of spinning, so something must
        // be posted to make done true.
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
}

// A composer reduced to its status line: a widget that is the view itself.
class StatusLabel final : public QLabel, public ComposerView {
public:
    // Counts SetStatusLine calls; the destruction test deletes the label once this reaches 40.
    int updates = 0;

    bool IsVisible() override { return true; }
    // The fixed text lets a test tell a live view's answer from the empty one returned once the
    // widget is gone.
    std::u16string Text() override { return u"Ola"; }
    std::u16string Recipients() override { return {}; }
    std::u16string Subject() override { return {}; }
    bool HasPicture() override { return false; }
    void SetRecipients(const std::u16string&) override {}
    void SetStatusLine(const std::u16string& text) override {
        setText(QString::fromStdU16String(text));
        ++updates;
    }
    void SetSendEnabled(bool) override {}
    void FocusRecipients() override {}
    void Close() override { close(); }
};

// Counts the dialogs it is asked to show; never shows one.
class CountingPrompts final : public Prompts {
public:
    int asked = 0;
    LoginAnswer AskLogin(const LoginRequest&) override {
        ++asked;
        return {true, u"ana", u"x"};
    }
    bool Confirm(Confirmation) override {
        ++asked;
        return true;
    }
};

// Tells the test when a worker's call has been queued.
class SignallingDispatcher final : public UiDispatcher {
public:
    explicit SignallingDispatcher(std::shared_ptr<UiDispatcher> inner) : m_inner(std::move(inner)) {}
    std::promise<void> posted;

    bool Post(std::function<void()> work) override {
        bool accepted = m_inner->Post(std::move(work));
        // Signals only after the work is queued; a promise can be set once, so this dispatcher
        // serves a single post.
        posted.set_value();
        return accepted;
    }
    bool IsUiThread() const override { return m_inner->IsUiThread(); }
    void Shutdown() override { m_inner->Shutdown(); }

private:
    std::shared_ptr<UiDispatcher> m_inner;
};

TEST(QtUiDispatcher, WorkFromAWorkerRunsOnTheUiThreadInPostingOrder) {
    auto ui = std::make_shared<QtUiDispatcher>();
    EXPECT_TRUE(ui->IsUiThread());
    std::vector<int> ran;
    int offThread = 0;
    bool workerIsUi = true;
    TaskRunner runner;
    ASSERT_TRUE(runner.Start("poster", [&](std::stop_token) {
        workerIsUi = ui->IsUiThread();
        // One worker posts 300 items; each records its index and whether it ran off the UI thread,
        // and the loop below checks they arrived in posting order.
        for (int i = 0; i < 300; ++i) {
            ui->Post([&, i] {
                offThread += ui->IsUiThread() ? 0 : 1;
                ran.push_back(i);
            });
        }
    }));
    ProcessUntil([&] { return ran.size() == 300; });
    runner.WaitIdle();
    EXPECT_FALSE(workerIsUi);
    EXPECT_EQ(offThread, 0);
    for (int i = 0; i < 300; ++i) {
        ASSERT_EQ(ran[i], i);
    }
}

TEST(QtUiDispatcher, AWidgetDestroyedWhileAWorkerPostsToItIsLeftAlone) {
    auto ui = std::make_shared<QtUiDispatcher>();
    auto* label = new StatusLabel;
    auto composer = std::make_shared<ComposerViewProxy>(ui, QtViewRef<ComposerView>(label));
    std::vector<std::u16string> texts;
    bool done = false;
    TaskRunner runner;
    ASSERT_TRUE(runner.Start("send", [&, composer](std::stop_token) {
        for (int i = 0; i < 300; ++i) {
            // Text returns a value, so the worker waits for it before posting its next
            // SetStatusLine.
            composer->SetStatusLine(u"sending");
            texts.push_back(composer->Text());
        }
        ui->Post([&done] { done = true; });
    }));
    ProcessUntil([&] { return label->updates >= 40; });
    // QtViewRef reaches the widget through a QPointer, which Qt clears on delete, so later proxied
    // calls find no widget.
    delete label;  // the user closes the composer mid-send
    ProcessUntil([&] { return done; });

    ASSERT_EQ(texts.size(), 300u);
    std::size_t firstNeutral = 0;
    while (firstNeutral < texts.size() && texts[firstNeutral] == u"Ola") {
        ++firstNeutral;
    }
    // When updates reached 40, SetStatusLine number 40 had run, so the worker had already received
    // Text number 39 from the live label: at least 39 "Ola" answers.
    EXPECT_GE(firstNeutral, 39u);
    EXPECT_LT(firstNeutral, 300u);
    for (std::size_t i = firstNeutral; i < texts.size(); ++i) {
        ASSERT_EQ(texts[i], u"") << i;
    }
}

TEST(QtUiDispatcher, ShutdownReleasesAWaitingWorkerAndShowsNothing) {
    auto qt = std::make_shared<QtUiDispatcher>();
    auto ui = std::make_shared<SignallingDispatcher>(qt);
    auto prompts = std::make_shared<CountingPrompts>();
    auto proxy = std::make_shared<PromptsProxy>(ui, ViewRef<Prompts>(std::weak_ptr<Prompts>(prompts)));
    std::future<void> posted = ui->posted.get_future();
    std::promise<bool> answer;
    TaskRunner runner;
    ASSERT_TRUE(runner.Start("log-in step", [&, proxy](std::stop_token) {
        answer.set_value(proxy->Confirm(Confirmation::DiscardChanges));
    }));
    posted.wait();
    // Shutdown with the Confirm still queued drops it unrun, which releases the waiting worker
    // with false.
    qt->Shutdown();
    EXPECT_FALSE(answer.get_future().get());
    runner.WaitIdle();
    // Lets any leftover event run, so asked staying 0 shows the dropped call never reached the
    // prompts.
    QCoreApplication::processEvents();
    EXPECT_EQ(prompts->asked, 0);
    EXPECT_FALSE(qt->Post([] {}));
}

}  // namespace

int main(int argc, char** argv) {
    // Like the shared test main: nothing of the person running the tests is read or written.
    relaystrip::test::TempDir home;
    std::filesystem::create_directories(home / "runtime");
    std::filesystem::permissions(home / "runtime", std::filesystem::perms::owner_all);
    setenv("HOME", home.Path().c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (home / "runtime").c_str(), 1);
    // offscreen lets QApplication start without a display; a platform already set in the
    // environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // QApplication must exist on this thread before any test, since QtUiDispatcher runs posted
    // work on its event loop and sees this thread as the UI thread.
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
