#include "platform/Serial.h"

#include "platform/ComPorts.h"
#include "platform/DevicePaths.h"
#include "platform/EventPump.h"
#include "platform/PortHolders.h"
#include "platform/SerialLocks.h"
#include "platform/SystemError.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QSerialPort>

#include <cerrno>
#include <cstdio>
#include <limits>

#ifdef Q_OS_LINUX
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

constexpr std::uint32_t MAXDWORD = std::numeric_limits<std::uint32_t>::max();

// The error code whose system message is `text`, or 0 when the words are not the system's.
int CodeOfSystemMessage(const QString& text)
{
    for (int code = 1; code < 200; ++code)
        if (SystemMessageFor(code) == text)
            return code;
    return 0;
}

// Qt reports serial failures by kind, with the system's words where the system gave
// some; the words name the code best.
int ErrorCodeFor(QSerialPort::SerialPortError error, const QString& text)
{
    if (const int code = CodeOfSystemMessage(text))
        return code;
    switch (error) {
    case QSerialPort::DeviceNotFoundError:
        return ENOENT;
    case QSerialPort::PermissionError:
        return EACCES;
    case QSerialPort::OpenError:
        return EBUSY;
    default:
        return EIO;
    }
}

void SetLastErrorFrom(const QSerialPort& port)
{
    const int code = ErrorCodeFor(port.error(), port.errorString());
    if (SystemMessageFor(code) == port.errorString() || code != EIO)
        SetLastError(code);
    else
        SetLastError(code, port.errorString());
}

// Qt refuses an open over its lock file in words of its own, not the system's.
bool RefusedOverLockFile(const QSerialPort& port)
{
    return port.error() == QSerialPort::PermissionError && CodeOfSystemMessage(port.errorString()) == 0;
}

void PrintLine(const QByteArray& line)
{
    std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), stderr);
    std::fflush(stderr);
}

QByteArray ProgramName()
{
    const QString name = QCoreApplication::applicationName();
    return name.isEmpty() ? QByteArrayLiteral("skarvelo") : name.toLocal8Bit();
}

PortHolderNotes& InstalledHolderNotes()
{
    static PortHolderNotes notes;
    return notes;
}

// Names whoever keeps the device from us, so that the user can find them: on stderr, or
// to the program's own report.
void NoteHolder(const QByteArray& note)
{
    if (InstalledHolderNotes())
        InstalledHolderNotes()(note);
    else
        PrintLine(ProgramName() + ": " + note + "\n");
}

void ReportHolders(const QByteArray& device, const std::vector<PortHolder>& holders)
{
    for (const PortHolder& holder : holders)
        NoteHolder(device + " is in use by process " + QByteArray::number(holder.pid) + " (" +
                   holder.command.toLocal8Bit() + ")");
}

void ReportLockHolder(const QByteArray& device, const LockRefusal& refusal)
{
    if (refusal.holderKnown)
        NoteHolder(device + " is locked by process " + QByteArray::number(refusal.holder.pid) + " (" +
                   refusal.holder.command.toLocal8Bit() + "), lock file " + refusal.lockPath);
    else if (refusal.code == EBUSY)
        NoteHolder(device + " is locked, lock file " + refusal.lockPath);
}

} // namespace

class SerialDevice {
public:
    SerialDevice(const QString& location, const QByteArray& givenDevice) : device(givenDevice)
    {
        port.setPortName(location);
        QObject::connect(&port, &QSerialPort::errorOccurred, [this](QSerialPort::SerialPortError error) {
            if (error == QSerialPort::ReadError || error == QSerialPort::ResourceError)
                hangUp();
        });
    }

    // The line went away: close at once, or Qt keeps raising the error in a busy loop.
    void hangUp()
    {
        // A read that meets the end of the line fails without an error code of its own,
        // and Qt then quotes whatever code an earlier call left; the line is gone all the
        // same, and every later call fails as a read or write on it would: with EIO.
        goneReason = EIO;
        port.close();
    }

    bool usable()
    {
        if (port.isOpen())
            return true;
        if (goneReason != 0)
            SetLastError(goneReason);
        else
            SetLastError(EBADF);
        return false;
    }

    // Waits until input arrives, the line goes away or the time is up (-1: no limit).
    // A capture waits about a thousand times a second, for each burst of bytes; so the
    // wait blocks on the port alone, and lets the window's events through in between.
    bool waitForInput(qint64 milliseconds)
    {
        const QDeadlineTimer deadline(milliseconds < 0 ? QDeadlineTimer::Forever
                                                       : QDeadlineTimer(milliseconds, Qt::PreciseTimer));
        while (port.isOpen() && port.bytesAvailable() == 0 && !deadline.hasExpired()) {
            LetPendingEventsThrough();
            const qint64 left = deadline.isForever() ? std::numeric_limits<int>::max() : deadline.remainingTime();
            const qint64 slice = std::min(left, std::max<qint64>(1, MillisecondsUntilEventsDue()));
            if (port.isOpen() && port.bytesAvailable() == 0)
                port.waitForReadyRead(static_cast<int>(slice));
        }
        return port.isOpen() && port.bytesAvailable() > 0;
    }

    // Waits, without a limit, until the driver has taken every byte, or a write failed.
    // Letting the events through may itself hand the bytes to the driver; a wait after
    // that would only wait for input, and hold the next byte back for nothing.
    bool waitForOutputDrained()
    {
        while (outputPending()) {
            LetPendingEventsThrough();
            if (!outputPending())
                break;
            port.waitForBytesWritten(static_cast<int>(std::max<qint64>(1, MillisecondsUntilEventsDue())));
        }
        return port.isOpen() && !writeFailed();
    }

    bool outputPending() const { return port.isOpen() && port.bytesToWrite() > 0 && !writeFailed(); }

    bool writeFailed() const
    {
        return port.error() == QSerialPort::WriteError || port.error() == QSerialPort::ResourceError;
    }

    QSerialPort port;
    // Until the link sets its own, a read returns what is there without waiting.
    COMMTIMEOUTS timeouts{MAXDWORD, 0, 0, 0, 0};
    DCB requested;
    int goneReason = 0;
    QByteArray device; // the path as given, for messages
};

SerialHandle SerialHandle::Invalid()
{
    SerialHandle handle;
    handle.invalid_ = true;
    return handle;
}

namespace {

// Qt names devices in text and hands that text to the system as UTF-8. A device whose
// resolved path is no valid UTF-8 is reached through a descriptor of our own instead.
class DeviceLocation {
public:
    explicit DeviceLocation(const QByteArray& device)
    {
        if (QFile::encodeName(QFile::decodeName(device)) == device) {
            location_ = QFile::decodeName(device);
            return;
        }
#ifdef Q_OS_LINUX
        fd_ = open(device.constData(), O_PATH | O_CLOEXEC);
        if (fd_ != -1)
            location_ = QStringLiteral("/proc/self/fd/%1").arg(fd_);
        else
            error_ = errno;
#else
        error_ = ENOENT;
#endif
    }
    ~DeviceLocation()
    {
#ifdef Q_OS_LINUX
        if (fd_ != -1)
            close(fd_);
#endif
    }
    DeviceLocation(const DeviceLocation&) = delete;
    DeviceLocation& operator=(const DeviceLocation&) = delete;

    const QString& location() const
    {
        return location_;
    }
    int error() const
    {
        return error_;
    }

private:
    QString location_;
    int fd_ = -1;
    int error_ = 0;
};

// Opens the port and makes sure nobody else has it: the lock file and TIOCEXCL keep out
// whoever comes later, the search for other openers finds whoever came first.
bool OpenExclusively(SerialDevice& serial, const QString& location, const QByteArray& resolved)
{
    QSerialPort& port = serial.port;
    bool opened = port.open(QIODevice::ReadWrite);
    if (!opened && RefusedOverLockFile(port)) {
        const LockRefusal refusal = ExplainLockRefusal(QFile::encodeName(location));
        if (refusal.code != 0) {
            ReportLockHolder(serial.device, refusal);
            SetLastError(refusal.code);
            return false;
        }
        opened = port.open(QIODevice::ReadWrite); // released meanwhile
        if (!opened && RefusedOverLockFile(port)) {
            SetLastError(EBUSY);
            return false;
        }
    }
    if (!opened) {
        SetLastErrorFrom(port);
        if (GetLastError() == EBUSY)
            ReportHolders(serial.device, OtherHoldersOf(resolved));
        return false;
    }
    const std::vector<PortHolder> holders = OtherHoldersOf(resolved);
    if (!holders.empty()) {
        port.close();
        ReportHolders(serial.device, holders);
        SetLastError(EBUSY);
        return false;
    }
    return true;
}

} // namespace

void SetPortHolderNotes(PortHolderNotes notes)
{
    InstalledHolderNotes() = std::move(notes);
}

SerialHandle CreateFileA(const QString& portName)
{
    const QByteArray given = ToLocalBytes(ComDevice(portName));
    if (given.isEmpty()) {
        SetLastError(ENOENT);
        return INVALID_HANDLE_VALUE;
    }
    const QByteArray resolved = ResolvedPath(given);
    const DeviceLocation location(resolved);
    if (location.error() != 0) {
        SetLastError(location.error());
        return INVALID_HANDLE_VALUE;
    }
    auto serial = std::make_shared<SerialDevice>(location.location(), given);
    serial->port.setFlowControl(QSerialPort::NoFlowControl);
    if (!OpenExclusively(*serial, location.location(), resolved))
        return INVALID_HANDLE_VALUE;
    return SerialHandle(std::move(serial));
}

bool GetCommState(const SerialHandle& handle, DCB& state)
{
    SerialDevice* serial = handle.device();
    if (!serial || !serial->usable())
        return false;
    const QSerialPort& port = serial->port;
    state.BaudRate = static_cast<std::uint32_t>(port.baudRate());
    state.ByteSize = static_cast<std::uint8_t>(port.dataBits());
    switch (port.parity()) {
    case QSerialPort::OddParity:
        state.Parity = ODDPARITY;
        break;
    case QSerialPort::EvenParity:
        state.Parity = EVENPARITY;
        break;
    case QSerialPort::MarkParity:
        state.Parity = MARKPARITY;
        break;
    case QSerialPort::SpaceParity:
        state.Parity = SPACEPARITY;
        break;
    default:
        state.Parity = NOPARITY;
        break;
    }
    switch (port.stopBits()) {
    case QSerialPort::OneAndHalfStop:
        state.StopBits = ONE5STOPBITS;
        break;
    case QSerialPort::TwoStop:
        state.StopBits = TWOSTOPBITS;
        break;
    default:
        state.StopBits = ONESTOPBIT;
        break;
    }
    return true;
}

namespace {

bool ValidState(const DCB& state)
{
    return state.BaudRate > 0 && state.BaudRate <= static_cast<std::uint32_t>(std::numeric_limits<qint32>::max()) &&
           state.ByteSize >= 5 && state.ByteSize <= 8 && state.Parity <= SPACEPARITY && state.StopBits <= TWOSTOPBITS;
}

QSerialPort::Parity QtParity(std::uint8_t parity)
{
    switch (parity) {
    case ODDPARITY:
        return QSerialPort::OddParity;
    case EVENPARITY:
        return QSerialPort::EvenParity;
    case MARKPARITY:
        return QSerialPort::MarkParity;
    case SPACEPARITY:
        return QSerialPort::SpaceParity;
    default:
        return QSerialPort::NoParity;
    }
}

QSerialPort::StopBits QtStopBits(std::uint8_t stopBits)
{
    switch (stopBits) {
    case ONE5STOPBITS:
        return QSerialPort::OneAndHalfStop;
    case TWOSTOPBITS:
        return QSerialPort::TwoStop;
    default:
        return QSerialPort::OneStop;
    }
}

} // namespace

bool SetCommState(const SerialHandle& handle, const DCB& state)
{
    SerialDevice* serial = handle.device();
    if (!serial || !serial->usable())
        return false;
    serial->requested = state;
    // Qt takes any number here without asking the driver; refuse as a driver would.
    if (!ValidState(state)) {
        SetLastError(EINVAL);
        return false;
    }
    QSerialPort& port = serial->port;
    // Each setting goes to the driver on its own: one it cannot take leaves the others.
    bool applied = port.setBaudRate(static_cast<qint32>(state.BaudRate));
    applied = port.setDataBits(static_cast<QSerialPort::DataBits>(state.ByteSize)) && applied;
    applied = port.setParity(QtParity(state.Parity)) && applied;
    applied = port.setStopBits(QtStopBits(state.StopBits)) && applied;
    if (!applied)
        SetLastErrorFrom(port);
    return applied;
}

bool SetCommTimeouts(const SerialHandle& handle, const COMMTIMEOUTS& timeouts)
{
    SerialDevice* serial = handle.device();
    if (!serial || !serial->usable())
        return false;
    serial->timeouts = timeouts;
    return true;
}

namespace {

// How long the next wait of a read may last, or -1 for no limit.
qint64 NextWait(const COMMTIMEOUTS& timeouts, std::uint32_t count, std::uint32_t received, qint64 elapsed)
{
    if (timeouts.ReadIntervalTimeout == MAXDWORD && timeouts.ReadTotalTimeoutMultiplier == 0 &&
        timeouts.ReadTotalTimeoutConstant == 0)
        return 0;
    const qint64 total = qint64(timeouts.ReadTotalTimeoutMultiplier) * count + timeouts.ReadTotalTimeoutConstant;
    qint64 wait = total > 0 ? std::max<qint64>(total - elapsed, 0) : -1;
    if (received > 0 && timeouts.ReadIntervalTimeout > 0 && timeouts.ReadIntervalTimeout != MAXDWORD)
        wait = wait < 0 ? timeouts.ReadIntervalTimeout : std::min<qint64>(wait, timeouts.ReadIntervalTimeout);
    return wait;
}

} // namespace

bool ReadFile(const SerialHandle& handle, std::uint8_t* buffer, std::uint32_t count, std::uint32_t* received)
{
    *received = 0;
    SerialDevice* serial = handle.device();
    if (!serial || !serial->usable())
        return false;
    QSerialPort& port = serial->port;
    QElapsedTimer clock;
    clock.start();
    while (*received < count) {
        if (port.bytesAvailable() > 0) {
            const qint64 got = port.read(reinterpret_cast<char*>(buffer) + *received, count - *received);
            if (got > 0)
                *received += static_cast<std::uint32_t>(got);
            continue;
        }
        const qint64 wait = NextWait(serial->timeouts, count, *received, clock.elapsed());
        if (wait == 0 || !serial->waitForInput(wait))
            break;
    }
    return serial->usable();
}

bool WriteFile(const SerialHandle& handle, const std::uint8_t* bytes, std::uint32_t count, std::uint32_t* written)
{
    *written = 0;
    SerialDevice* serial = handle.device();
    if (!serial || !serial->usable())
        return false;
    QSerialPort& port = serial->port;
    port.clearError(); // a read's time-out is no reason for a write to fail
    const qint64 queued = port.write(reinterpret_cast<const char*>(bytes), count);
    if (queued < 0 || !serial->waitForOutputDrained()) {
        if (port.isOpen())
            SetLastErrorFrom(port);
        else
            serial->usable();
        return false;
    }
    *written = static_cast<std::uint32_t>(queued);
    return true;
}

bool CloseHandle(const SerialHandle& handle)
{
    SerialDevice* serial = handle.device();
    if (!serial || !serial->port.isOpen()) {
        SetLastError(EBADF);
        return false;
    }
    serial->port.close();
    return true;
}

QString DeviceOf(const SerialHandle& handle)
{
    return handle.device() ? FromLocalBytes(handle.device()->device) : QString();
}

DCB RequestedCommState(const SerialHandle& handle)
{
    return handle.device() ? handle.device()->requested : DCB{};
}
