// bandhost: the browser that hosts the registered bands.
#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QTextStream>
#include <QTimer>
#include <QUrl>

#include "host/browser_application.h"
#include "host/browser_window.h"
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

// --screenshot FILE: the first window as a PNG once its page completed, then exit
// (for the README and the demo on machines without a display).
void SaveScreenshotAndQuit(bandhost::BrowserWindow* window, const QString& file) {
    // The engine paints a completed page a moment later and says nothing when it has:
    // the picture is taken after a pause (a timer; the window keeps running meanwhile).
    constexpr int kPaintPauseMilliseconds = 1500;
    QTimer::singleShot(kPaintPauseMilliseconds, window, [window, file] {
        const bool saved = window->grab().save(file, "PNG");
        if (!saved) {
            QTextStream(stderr) << "bandhost: the screenshot could not be written to " << file << "\n";
        }
        QCoreApplication::exit(saved ? 0 : 1);
    });
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("bandhost"));
    QApplication::setApplicationDisplayName(QStringLiteral("bandhost"));

    QStringList addresses = QApplication::arguments().mid(1);
    if (addresses.contains(QStringLiteral("--help")) || addresses.contains(QStringLiteral("-h"))) {
        QTextStream(stdout)
            << "Usage: bandhost [--screenshot FILE] [ADDRESS...]\n"
               "Opens a browser window on each address (one empty window without any), with\n"
               "the toolbars registered in the machine's registry hive.\n"
               "  --screenshot FILE  save the first window as a PNG once its page is loaded, then exit\n";
        return 0;
    }
    QString screenshot;
    if (const qsizetype at = addresses.indexOf(QStringLiteral("--screenshot")); at >= 0) {
        if (at + 1 >= addresses.size()) {
            QTextStream(stderr) << "bandhost: --screenshot needs a file name\n";
            return 2;
        }
        screenshot = addresses.at(at + 1);
        addresses.remove(at, 2);
    }

    QList<QUrl> urls;
    for (const QString& address : addresses) {
        urls.append(QUrl::fromUserInput(address, QDir::currentPath(), QUrl::AssumeLocalFile));
    }
    if (urls.isEmpty()) {
        urls.append(QUrl());
    }
    // A screenshot run keeps to itself: it neither hands its window to a running
    // bandhost nor takes requests meant for one.
    if (screenshot.isEmpty()) {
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
    if (screenshot.isEmpty()) {
        browser.OpenAutomationEndpoint();
    }
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &browser, &bandhost::BrowserApplication::Shutdown);
    bandhost::BrowserWindow* first = nullptr;
    for (const QUrl& address : urls) {
        bandhost::BrowserWindow* window = browser.NewWindow(address);
        if (first == nullptr) {
            first = window;
        }
    }
    if (!screenshot.isEmpty()) {
        if (urls.front().isEmpty()) {
            SaveScreenshotAndQuit(first, screenshot);
        } else {
            QObject::connect(first, &bandhost::BrowserWindow::DocumentCompleted, first,
                             [first, screenshot] { SaveScreenshotAndQuit(first, screenshot); });
        }
    }
    return QApplication::exec();
}
