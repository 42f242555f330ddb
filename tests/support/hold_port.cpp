// Holds a serial port open the way another program would, until its input closes:
// through Qt Serial Port, with its lock file, or with --plain as a bare open() the way
// `cat` or a stray script holds it, with no lock file at all.
#include <QCoreApplication>
#include <QSerialPort>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

namespace {

bool HoldPlainly(const char* device)
{
    if (open(device, O_RDWR | O_NOCTTY | O_NONBLOCK) == -1) {
        std::fprintf(stderr, "hold_port: %s\n", std::strerror(errno));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    const bool plain = argc == 3 && std::strcmp(argv[1], "--plain") == 0;
    if (argc != 2 && !plain) {
        std::fprintf(stderr, "usage: hold_port [--plain] DEVICE\n");
        return 2;
    }
    QSerialPort port(QString::fromLocal8Bit(argv[argc - 1]));
    if (plain ? !HoldPlainly(argv[argc - 1]) : !port.open(QIODevice::ReadWrite)) {
        if (!plain)
            std::fprintf(stderr, "hold_port: %s\n", qPrintable(port.errorString()));
        return 1;
    }
    std::printf("held\n");
    std::fflush(stdout);
    std::string line;
    while (std::getline(std::cin, line)) {
    }
    return 0;
}
