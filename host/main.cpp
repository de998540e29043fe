// bandhost: the browser that hosts the registered bands.
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QPixmap>
#include <QPointer>
#include <QRegularExpression>
#include <QTextStream>
#include <QTimer>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/browser_application.h"
#include "host/browser_window.h"
#include "platform/cmdline/option_parser.h"
#include "platform/ipc/copy_data_sender.h"
#include "platform/shell/automation_request.h"

namespace {

namespace shell = platform::shell;

enum class Forwarded { NoHost, Done, Refused };

// When this user's bandhost already runs, it opens the windows: one process hosts every
// window, so each band module is loaded once.
Forwarded ForwardToRunningHost(const QList<QUrl>& addresses) {
    for (const QUrl& address : addresses) {
        shell::AutomationRequest request;
        const QString text = address.toString(QUrl::FullyEncoded);
        request.address.assign(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size()));
        const auto opened =
            platform::ipc::SendToFirstEndpoint(shell::kAutomationEndpointName, shell::FormatAutomationRequest(request));
        if (opened.status != platform::ipc::SendStatus::Answered) {
            return Forwarded::NoHost;
        }
        if (opened.answer == 0) {
            QTextStream(stderr) << "bandhost: the running bandhost refused to open " << text << "\n";
            return Forwarded::Refused;
        }
        request.kind = shell::AutomationRequest::Kind::Visible;
        request.window = opened.answer;
        platform::ipc::SendToFirstEndpoint(shell::kAutomationEndpointName, shell::FormatAutomationRequest(request));
    }
    return Forwarded::Done;
}

// "WxH", each side within what a screen holds.
std::optional<QSize> ParseWindowSize(const QString& text) {
    static const QRegularExpression kSize(QStringLiteral("^([0-9]{3,5})x([0-9]{3,5})$"));
    const QRegularExpressionMatch match = kSize.match(text);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    const QSize size(match.captured(1).toInt(), match.captured(2).toInt());
    constexpr int kSmallest = 320;
    constexpr int kLargest = 8192;
    if (size.width() < kSmallest || size.height() < kSmallest || size.width() > kLargest || size.height() > kLargest) {
        return std::nullopt;
    }
    return size;
}

// --screenshot and --screenshot-dialog: the pictures a run without a display saves (for
// the README and the demo), after which the run ends, with 0 when every picture was saved.
class ScreenshotRun : public QObject {
public:
    // pageLoads: the window was given an address, whose completed page is waited for.
    ScreenshotRun(bool pageLoads, QObject* parent) : QObject(parent), m_pageLoads(pageLoads) {}

    // The window, a moment after its page completed.
    void SaveWindowAfterPage(bandhost::BrowserWindow* window, const QString& file) {
        ++m_pending;
        AfterPage(window, [this, window, file] {
            // The engine paints a completed page a moment later and says nothing when it
            // has: the picture is taken after a pause (the window keeps running meanwhile).
            QTimer::singleShot(kPaintPauseMilliseconds, window,
                               [this, window, file] { Save(window, file, QStringLiteral("the window")); });
        });
    }

    // The first dialog that shows once the window's page completed: one that a script of
    // the page, or a toolbar, opened.
    void SaveFirstDialogAfterPage(bandhost::BrowserWindow* window, const QString& file) {
        ++m_pending;
        m_dialogFile = file;
        AfterPage(window, [this] {
            QCoreApplication::instance()->installEventFilter(this);
            QTimer::singleShot(kDialogWaitMilliseconds, this, [this] {
                if (!m_dialogFile.isEmpty()) {
                    QCoreApplication::instance()->removeEventFilter(this);
                    QTextStream(stderr) << "bandhost: no dialog opened within " << kDialogWaitMilliseconds / 1000
                                        << " s of the page's completion\n";
                    Done(false);
                }
            });
        });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* dialog = qobject_cast<QDialog*>(watched);
        if (event->type() != QEvent::Show || dialog == nullptr || !dialog->isWindow() || m_dialogFile.isEmpty()) {
            return false;
        }
        QCoreApplication::instance()->removeEventFilter(this);
        // The dialog lays itself out once shown (its texts set its size): it is taken once
        // that has settled. One that runs a loop of its own (a message box) is taken too.
        QTimer::singleShot(
            kDialogSettleMilliseconds, this,
            [this, dialog = QPointer<QDialog>(dialog), file = std::exchange(m_dialogFile, QString())] {
                if (!dialog) {
                    QTextStream(stderr) << "bandhost: the dialog closed before it could be saved\n";
                    Done(false);
                    return;
                }
                Save(dialog, file,
                     QStringLiteral("the dialog \"%1\" (%2)").arg(dialog->windowTitle(), dialog->objectName()));
            });
        return false;
    }

private:
    static constexpr int kPaintPauseMilliseconds = 1500;
    static constexpr int kDialogSettleMilliseconds = 500;
    static constexpr int kDialogWaitMilliseconds = 30000;

    void AfterPage(bandhost::BrowserWindow* window, std::function<void()> then) {
        if (!m_pageLoads) {
            then();
            return;
        }
        auto connection = std::make_shared<QMetaObject::Connection>();
        *connection =
            connect(window, &bandhost::BrowserWindow::DocumentCompleted, this, [connection, then = std::move(then)] {
                QObject::disconnect(*connection);  // the first page only
                then();
            });
    }

    void Save(QWidget* widget, const QString& file, const QString& what) {
        const bool saved = widget->grab().save(file, "PNG");
        if (saved) {
            QTextStream(stdout) << "bandhost: saved " << what << " to " << file << "\n";
        } else {
            QTextStream(stderr) << "bandhost: the screenshot could not be written to " << file << "\n";
        }
        Done(saved);
    }

    void Done(bool saved) {
        m_failed = m_failed || !saved;
        if (--m_pending == 0) {
            QCoreApplication::exit(m_failed ? 1 : 0);
        }
    }

    const bool m_pageLoads;
    int m_pending = 0;
    bool m_failed = false;
    QString m_dialogFile;
};

constexpr char kUsage[] =
    "Usage: bandhost [--window-size WxH] [--screenshot FILE] [--screenshot-dialog FILE] [ADDRESS...]\n"
    "Opens a browser window on each address (one empty window without any), with\n"
    "the toolbars registered in the machine's registry hive.\n"
    "  --window-size WxH         the size of the windows this run opens\n"
    "  --screenshot FILE         save the first window as a PNG once its page is loaded\n"
    "  --screenshot-dialog FILE  save the first dialog that opens after the first window's\n"
    "                            page is loaded as a PNG (a page script or a toolbar opens it)\n"
    "With a screenshot option, bandhost exits once every picture is saved.\n";

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("bandhost"));
    QApplication::setApplicationDisplayName(QStringLiteral("bandhost"));

    std::vector<std::string> args;
    for (const QString& arg : QApplication::arguments().mid(1)) {
        args.push_back(arg.toStdString());
    }
    const auto options = platform::cmdline::ParseOptions(
        args, {.values = {"screenshot", "screenshot-dialog", "window-size"}, .flags = {"help"}});
    if (options.Flag("help") || (!options.positional.empty() && options.positional.front() == "-h")) {
        QTextStream(stdout) << kUsage;
        return 0;
    }
    if (!options.Ok()) {
        const QString word = QString::fromStdString(options.errorWord);
        QTextStream(stderr) << (options.error == platform::cmdline::OptionError::MissingValue
                                    ? QStringLiteral("bandhost: %1 needs a value\n").arg(word)
                                    : QStringLiteral("bandhost: unknown option %1\n").arg(word))
                            << kUsage;
        return 2;
    }
    const auto text = [&options](std::string_view name) {
        const std::string* value = options.Value(name);
        return value != nullptr ? QString::fromStdString(*value) : QString();
    };
    const QString screenshot = text("screenshot");
    const QString dialogScreenshot = text("screenshot-dialog");
    std::optional<QSize> windowSize;
    if (options.Value("window-size") != nullptr) {
        windowSize = ParseWindowSize(text("window-size"));
        if (!windowSize) {
            QTextStream(stderr) << "bandhost: --window-size wants WIDTHxHEIGHT, each from 320 to 8192\n";
            return 2;
        }
    }
    const bool screenshotRun = !screenshot.isEmpty() || !dialogScreenshot.isEmpty();

    QList<QUrl> urls;
    for (const std::string& address : options.positional) {
        urls.append(QUrl::fromUserInput(QString::fromStdString(address), QDir::currentPath(), QUrl::AssumeLocalFile));
    }
    if (urls.isEmpty()) {
        urls.append(QUrl());
    }
    // A screenshot run keeps to itself: it neither hands its window to a running
    // bandhost nor takes requests meant for one.
    if (!screenshotRun) {
        switch (ForwardToRunningHost(urls)) {
            case Forwarded::Done:
                return 0;
            case Forwarded::Refused:
                return 1;
            case Forwarded::NoHost:
                break;
        }
    }

    bandhost::BrowserApplication browser;
    if (!screenshotRun) {
        browser.OpenAutomationEndpoint();
    }
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &browser, &bandhost::BrowserApplication::Shutdown);
    bandhost::BrowserWindow* first = nullptr;
    for (const QUrl& address : urls) {
        bandhost::BrowserWindow* window = browser.NewWindow(address);
        if (windowSize) {
            window->resize(*windowSize);
        }
        if (first == nullptr) {
            first = window;
        }
    }
    auto* pictures = new ScreenshotRun(!urls.front().isEmpty(), &app);
    if (!screenshot.isEmpty()) {
        pictures->SaveWindowAfterPage(first, screenshot);
    }
    if (!dialogScreenshot.isEmpty()) {
        pictures->SaveFirstDialogAfterPage(first, dialogScreenshot);
    }
    return QApplication::exec();
}
