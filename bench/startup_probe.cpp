// SPDX-License-Identifier: MIT
// Starts exactly as the program does, up to the main window's first paint, then says so
// on stdout and exits with its peak resident set size. The benchmark driver times the
// launch from outside, up to the first line.
#include "app/Startup.h"
#include "ui/runtime/DisplayScale.h"
#include "ui/main/MainWindow.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>

#include <cstdio>

#include <sys/resource.h>

namespace {

// Ends the event loop once the watched window has finished its first paint.
class FirstPaintWatcher : public QObject {
public:
    explicit FirstPaintWatcher(QWidget* window) : window_(window) { window->installEventFilter(this); }

protected:
    bool eventFilter(QObject* receiver, QEvent* event) override
    {
        if (receiver == window_ && event->type() == QEvent::Paint && !seen_) {
            seen_ = true;
            // Queued, so the paint itself completes first.
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        }
        return false;
    }

private:
    QWidget* window_;
    bool seen_ = false;
};

long PeakResidentKilobytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    Q_INIT_RESOURCE(assets);
    application.setWindowIcon(ProgramIcon());
    UseWindowFont();
    CreateWindows();
    FirstPaintWatcher watcher(Form1);
    Form1->show();
    QApplication::exec();

    std::printf("shown\n");
    std::fflush(stdout);
    std::printf("maxrss_kb %ld\n", PeakResidentKilobytes());
    std::fflush(stdout);
    return 0;
}
