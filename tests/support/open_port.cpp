// Opens a device the way the program's connect does, in a process of its own, and says
// what came of it: "opened", or the error box's text. For tests that change what the
// process sees of the system (its mounts) without touching the test's own.
#include "platform/ComPorts.h"
#include "platform/DevicePaths.h"
#include "platform/Serial.h"
#include "platform/SystemError.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: open_port DEVICE\n");
        return 2;
    }
    SetComDevice(1, FromLocalBytes(argv[1]));
    const SerialHandle port = CreateFileA(QStringLiteral("COM1"));
    const QString outcome =
        port == INVALID_HANDLE_VALUE ? TrimSystemMessage(FormatLastErrorMessage()) : QStringLiteral("opened");
    std::printf("%s\n", outcome.toUtf8().constData());
    return 0;
}
