// SPDX-License-Identifier: MIT
#include "ui/runtime/ExitSignals.h"

#include "ui/runtime/ApplicationErrors.h"
#include "ui/runtime/ErrorBox.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QWidget>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

bool exitRequested = false;

#ifdef Q_OS_UNIX

int wakeUpPipe[2] = {-1, -1};

// Only what is safe in a signal handler: one write, errno left as it was.
void OnSignal(int)
{
    const int savedErrno = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = write(wakeUpPipe[1], &byte, 1);
    errno = savedErrno;
}

void DrainPipe()
{
    char bytes[64];
    while (read(wakeUpPipe[0], bytes, sizeof bytes) > 0) {
    }
}

// A box waiting for the user would keep the program from ending; nobody is there to
// answer it any more.
void CloseModalBox()
{
    if (QWidget* modal = QApplication::activeModalWidget())
        modal->close();
}
#endif

} // namespace

#ifdef Q_OS_UNIX
void InstallExitSignals(std::function<void()> endProgram)
{
    if (wakeUpPipe[0] != -1 || pipe2(wakeUpPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    auto* notifier = new QSocketNotifier(wakeUpPipe[0], QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [endProgram = std::move(endProgram)] {
        DrainPipe();
        const bool first = !exitRequested;
        exitRequested = true;
        StopShowingErrorBoxes();
        CloseModalBox();
        if (first)
            RunHandler(endProgram);
    });
    struct sigaction action = {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP})
        sigaction(signal, &action, nullptr);
}

void IgnoreBrokenPipes()
{
    std::signal(SIGPIPE, SIG_IGN);
}
#else
// Elsewhere the window system's own end-of-session message closes the window.
void InstallExitSignals(std::function<void()>) {}
// and a broken pipe is an error of the write, not a signal.
void IgnoreBrokenPipes() {}
#endif

bool ExitRequested()
{
    return exitRequested;
}
