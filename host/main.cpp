// bandhost: the browser that hosts the registered bands.
#include <QApplication>
#include <QDir>
#include <QTextStream>
#include <QUrl>

#include "host/browser_application.h"

int main(int argc, char** argv) {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("bandhost"));
    QApplication::setApplicationDisplayName(QStringLiteral("bandhost"));

    QStringList addresses = QApplication::arguments().mid(1);
    if (addresses.contains(QStringLiteral("--help")) || addresses.contains(QStringLiteral("-h"))) {
        QTextStream(stdout) << "Usage: bandhost [ADDRESS...]\n"
                               "Opens a browser window on each address (one empty window without any), with\n"
                               "the toolbars registered in the machine's registry hive.\n";
        return 0;
    }

    bandhost::BrowserApplication browser;
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &browser, &bandhost::BrowserApplication::Shutdown);
    if (addresses.isEmpty()) {
        browser.NewWindow(QUrl());
    }
    for (const QString& address : addresses) {
        browser.NewWindow(QUrl::fromUserInput(address, QDir::currentPath(), QUrl::AssumeLocalFile));
    }
    return QApplication::exec();
}
