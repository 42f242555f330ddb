/*
 * Drives the program's single serial port through Win32-style calls. OpenPort only returns its
 * handle; the caller must store it in PortHandle before WritePort or ReadPortByte, which work on
 * that global. Failed opens, time-out settings, state queries and writes end in ShowLastError,
 * which blocks until the user closes the box. Failures of SetCommState and of reads are not shown.
 */
#include "link/SerialLink.h"

#include "platform/SystemError.h"

#include <QMessageBox>

SerialHandle PortHandle;

SerialHandle OpenPort(const QString& name)
{
    SerialHandle port = CreateFileA(name);
    if (port == INVALID_HANDLE_VALUE)
        ShowLastError(QStringLiteral("Error open Com-Port: ") + name);
    return port;
}

void ShowLastError(const QString& caption)
{
    // Fetched before the box is built, since creating it may itself change the last error.
    const QString text = TrimSystemMessage(FormatLastErrorMessage());
    // Application-modal: no other handler can run while the box is up, so nothing can
    // close or replace the port under the handler that shows it.
    QMessageBox box(QMessageBox::Critical, caption, text, QMessageBox::Ok);
    box.setObjectName(QStringLiteral("LastErrorBox"));
    box.setTextFormat(Qt::PlainText); // the system's words, never markup
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

void SetPortTimeouts(const SerialHandle& port)
{
    COMMTIMEOUTS timeouts;
    timeouts.ReadIntervalTimeout = kReadIntervalTimeoutMs;
    // With no per-byte share the total limit is the same for every read: 1 byte or 15360, it ends
    // after 1000 ms at the latest.
    timeouts.ReadTotalTimeoutMultiplier = 0;
    timeouts.ReadTotalTimeoutConstant = kReadTotalTimeoutMs;
    timeouts.WriteTotalTimeoutMultiplier = 0;
    timeouts.WriteTotalTimeoutConstant = 0;
    if (!SetCommTimeouts(port, timeouts))
        ShowLastError(QStringLiteral("SetCommTimeouts"));
}

void SetPortState(const SerialHandle& port, std::int32_t speed, std::uint8_t dataBits, std::uint8_t parity)
{
    DCB state;
    // The current state is read first so that the fields not set below keep the driver's values.
    if (!GetCommState(port, state))
        ShowLastError(QStringLiteral("GetCommState"));
    state.BaudRate = static_cast<std::uint32_t>(speed);
    state.ByteSize = dataBits;
    state.Parity = parity;
    state.StopBits = ONESTOPBIT;
    SetCommState(port, state);
}

std::int32_t WritePort(const std::uint8_t* bytes, std::int32_t count)
{
    std::uint32_t written = 0;
    if (!WriteFile(PortHandle, bytes, static_cast<std::uint32_t>(count), &written))
        ShowLastError(QStringLiteral("WriteFile"));
    return static_cast<std::int32_t>(written);
}

std::uint32_t ReadPortByte(std::uint8_t& buffer)
{
    // Starts at 0, so a time-out and a failed read look the same to the caller.
    std::uint32_t received = 0;
    ReadFile(PortHandle, &buffer, 1, &received);
    return received;
}
