// The desktop box, in a child process: Qt ends the process when it cannot reach the
// display it was told about, and the tool must still get its message out then.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QMessageBox>
#include <QString>
#include <cerrno>
#include <cstdio>

#include "regtool/tool_message.h"

namespace regtool {

bool ShowDesktopMessageBox(const std::u16string& text, const std::u16string& caption) {
    std::fflush(stdout);
    std::fflush(stderr);
    pid_t child = fork();
    if (child < 0) {
        return false;
    }
    if (child == 0) {
        // Qt's complaints about a missing display would only repeat what the caller
        // writes to standard error next.
        int null = open("/dev/null", O_WRONLY);
        if (null >= 0) {
            dup2(null, STDERR_FILENO);
            close(null);
        }
        int argc = 1;
        char name[] = "hiveload";
        char* argv[] = {name, nullptr};
        QApplication application(argc, argv);
        QMessageBox box(QMessageBox::NoIcon, QString::fromStdU16String(caption), QString::fromStdU16String(text),
                        QMessageBox::Ok);
        box.exec();
        _exit(0);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            return false;
        }
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace regtool
