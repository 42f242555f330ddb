// SPDX-License-Identifier: MIT
#include "app/Startup.h"

#include "ui/view/SpotTracker.h"
#include "ui/main/MainWindow.h"
#include "ui/runtime/ApplicationErrors.h"
#include "ui/runtime/DisplayScale.h"
#include "ui/runtime/ExitSignals.h"
#include "ui/runtime/InputGate.h"
#include "ui/runtime/ScreenFit.h"
#include "ui/runtime/WindowLink.h"
#include "ui/settings/SettingsWindow.h"

#include <QApplication>
#include <QScreen>

// Boxes and menus take the application's font; the two windows follow their screens.
void UseWindowFont()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    QApplication::setFont(WindowFont(screen ? screen->devicePixelRatio() : 1.0));
}

void CreateWindows()
{
    // The windows save frames to FIFOs and devices too.
    IgnoreBrokenPipes();
    // Watch the ESC key from the start: a press before the first capture counts too.
    InputGate::instance();
    KeepWindowsWithinScreen();
    // The spot tracker works the main window's port: it is handed in, so that neither
    // includes the other.
    // The spot tracker follows the spot over the main window's link while "ein Bild" is
    // enabled, which is while that link is open.
    Form1 = new TForm1(nullptr, [] {
        ShowSpotTracker(Form1, Form1->link(), [] { return Form1->grabButton->isEnabled(); });
    });
    ComPort = new TComPort;
    FollowDisplayScale(Form1, ScaleScope::WindowAndBoxes);
    FollowDisplayScale(ComPort);
}

void EndAsIfClosed()
{
    if (Form1 != nullptr) {
        if (Form1->disconnectButton->isEnabled())
            Form1->Button3Click();
        Form1->close();
    }
    // Not quit(): that asks every window to close as the user would, which the input
    // gate holds back while this handler runs.
    QCoreApplication::exit(0);
}

int RunApplication(const std::function<void()>& createWindows)
{
    try {
        createWindows();
        Form1->show();
        QApplication::exec();
    } catch (const Exception& error) {
        ShowException(error);
    } catch (...) {
        ShowException(Exception(QString()));
    }
    return 0;
}
