// Shared main of the test binaries with widgets or pages: the same private home as every
// test binary, then the QApplication they need, offscreen unless told otherwise.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <cstdlib>

#include "tests/support/temp_dir.h"

int main(int argc, char** argv) {
    relaystrip::test::TempDir home;
    relaystrip::test::PrepareTestHome(home);
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    // Chromium's sandbox cannot start as root; the product never turns it off, only the
    // tests do, and only when they run as root (as in the CI container).
    if (getuid() == 0) {
        setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
    }
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
