// SPDX-License-Identifier: MIT
// Holds a serial port open the way another program would, until its input closes:
// through Qt Serial Port, with its lock file; with --plain as a bare open() the way
// `cat` or a stray script holds it, with no lock file at all; with --path-only as a
// descriptor that only names the device (O_PATH), which reads and writes nothing.
#include <QCoreApplication>
#include <QSerialPort>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

namespace {

bool HoldBare(const char* device, int flags)
{
    if (open(device, flags) == -1) {
        std::fprintf(stderr, "hold_port: %s\n", std::strerror(errno));
        return false;
    }
    return true;
}

bool Hold(const std::string& mode, const char* device)
{
    if (mode == "--plain")
        return HoldBare(device, O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (mode == "--path-only")
        return HoldBare(device, O_PATH);
    static QSerialPort port(QString::fromLocal8Bit(device));
    if (!port.open(QIODevice::ReadWrite)) {
        std::fprintf(stderr, "hold_port: %s\n", qPrintable(port.errorString()));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    const std::string mode = argc == 3 ? argv[1] : "";
    if (argc < 2 || argc > 3 || (argc == 3 && mode != "--plain" && mode != "--path-only")) {
        std::fprintf(stderr, "usage: hold_port [--plain | --path-only] DEVICE\n");
        return 2;
    }
    if (!Hold(mode, argv[argc - 1]))
        return 1;
    std::printf("held\n");
    std::fflush(stdout);
    std::string line;
    while (std::getline(std::cin, line)) {
    }
    return 0;
}
