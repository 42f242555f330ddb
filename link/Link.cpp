// SPDX-License-Identifier: MIT
#include "link/Link.h"

#include "link/OpenRefusal.h"
#include "platform/ComPorts.h"
#include "platform/DeviceLocation.h"
#include "platform/DevicePaths.h"
#include "platform/PortHolders.h"
#include "platform/SerialErrors.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QRegularExpression>
#include <QSerialPort>

#include <algorithm>
#include <cerrno>
#include <limits>

namespace {

bool IsComName(const QString& port)
{
    static const QRegularExpression pattern(QStringLiteral("^COM[1-9][0-9]*$"));
    return pattern.match(port).hasMatch();
}

// Qt Serial Port registers socket notifiers on the thread that opens a port; they want
// an event dispatcher there. The application has one on its own thread; a QEventLoop
// makes one on any other (Qt makes none without an application).
void EnsureEventDispatcher()
{
    if (QCoreApplication::instance() && !QAbstractEventDispatcher::instance())
        QEventLoop makesTheDispatcher;
}

QSerialPort::Parity QtParity(LineParity parity)
{
    switch (parity) {
    case LineParity::Odd:
        return QSerialPort::OddParity;
    case LineParity::Even:
        return QSerialPort::EvenParity;
    case LineParity::Mark:
        return QSerialPort::MarkParity;
    case LineParity::Space:
        return QSerialPort::SpaceParity;
    default:
        return QSerialPort::NoParity;
    }
}

LineParity ParityOf(QSerialPort::Parity parity)
{
    switch (parity) {
    case QSerialPort::OddParity:
        return LineParity::Odd;
    case QSerialPort::EvenParity:
        return LineParity::Even;
    case QSerialPort::MarkParity:
        return LineParity::Mark;
    case QSerialPort::SpaceParity:
        return LineParity::Space;
    default:
        return LineParity::None;
    }
}

QSerialPort::StopBits QtStopBits(LineStopBits stopBits)
{
    switch (stopBits) {
    case LineStopBits::OneAndHalf:
        return QSerialPort::OneAndHalfStop;
    case LineStopBits::Two:
        return QSerialPort::TwoStop;
    default:
        return QSerialPort::OneStop;
    }
}

LineStopBits StopBitsOf(QSerialPort::StopBits stopBits)
{
    switch (stopBits) {
    case QSerialPort::OneAndHalfStop:
        return LineStopBits::OneAndHalf;
    case QSerialPort::TwoStop:
        return LineStopBits::Two;
    default:
        return LineStopBits::One;
    }
}

// How long the next wait of a read may last (ReadTimeouts::kNoLimit: no limit).
qint64 NextWait(const ReadTimeouts& timeouts, std::size_t received, qint64 elapsed)
{
    qint64 wait = timeouts.totalMs == ReadTimeouts::kNoLimit ? ReadTimeouts::kNoLimit
                                                             : std::max<qint64>(timeouts.totalMs - elapsed, 0);
    if (received > 0 && timeouts.intervalMs != ReadTimeouts::kNoLimit)
        wait = wait == ReadTimeouts::kNoLimit ? timeouts.intervalMs : std::min(wait, timeouts.intervalMs);
    return wait;
}

} // namespace

class SerialLink::Port {
public:
    Port(const QString& location, const QString& device) : device_(device)
    {
        port_.setPortName(location);
        port_.setFlowControl(QSerialPort::NoFlowControl);
        QObject::connect(&port_, &QSerialPort::errorOccurred, [this](QSerialPort::SerialPortError error) {
            if ((error == QSerialPort::ReadError || error == QSerialPort::ResourceError) && port_.isOpen())
                hangUp();
        });
    }

    LinkError open(const QByteArray& resolved, const QString& location);

    // The line went away: close at once, or Qt keeps raising the error in a busy loop.
    // A read that meets the end of the line fails without an error code of its own, and
    // Qt quotes whatever code an earlier call left; the line is gone all the same, and
    // every later call fails as a read or write on it would: with EIO.
    void hangUp()
    {
        goneCode_ = EIO;
        port_.close();
    }

    // 0 while the port is open; otherwise why it is not.
    int unusableCode() const
    {
        if (port_.isOpen())
            return 0;
        return goneCode_ != 0 ? goneCode_ : EBADF;
    }

    ReadResult read(std::uint8_t* buffer, std::size_t count, const WaitControl& wait);
    WriteResult write(const std::uint8_t* bytes, std::size_t count, const WaitControl& wait);

    LinkError configure(const LineSettings& line)
    {
        if (const int code = unusableCode())
            return MakeLinkError(LinkStep::Settings, code);
        if (!IsValidLine(line))
            return MakeLinkError(LinkStep::Settings, EINVAL);
        // Each setting goes to the driver on its own: one it cannot take leaves the others.
        bool applied = port_.setBaudRate(line.speed);
        applied = port_.setDataBits(static_cast<QSerialPort::DataBits>(line.dataBits)) && applied;
        applied = port_.setParity(QtParity(line.parity)) && applied;
        applied = port_.setStopBits(QtStopBits(line.stopBits)) && applied;
        return applied ? LinkError{} : MakeLinkError(LinkStep::Settings, ErrorCodeOfSerialError(port_.error()));
    }

    SettingsResult settings() const
    {
        if (const int code = unusableCode())
            return {{}, MakeLinkError(LinkStep::Settings, code)};
        LineSettings line;
        line.speed = port_.baudRate();
        line.dataBits = port_.dataBits();
        line.parity = ParityOf(port_.parity());
        line.stopBits = StopBitsOf(port_.stopBits());
        return {line, {}};
    }

    LinkError discardInput()
    {
        if (const int code = unusableCode())
            return MakeLinkError(LinkStep::Discard, code);
        if (!port_.clear(QSerialPort::Input))
            return MakeLinkError(LinkStep::Discard, ErrorCodeOfSerialError(port_.error()));
        return {};
    }

    void close()
    {
        if (port_.isOpen())
            port_.close();
    }

    const QString& device() const { return device_; }

    ReadTimeouts timeouts;

private:
    bool tryOpen() { return port_.open(QIODevice::ReadWrite); }

    bool waitForInput(qint64 milliseconds, const WaitControl& wait, bool& stopped);
    bool waitForOutputDrained(const WaitControl& wait, bool& stopped);
    bool outputPending() const { return port_.isOpen() && port_.bytesToWrite() > 0 && !writeFailed(); }
    bool writeFailed() const
    {
        return port_.error() == QSerialPort::WriteError || port_.error() == QSerialPort::ResourceError;
    }

    QSerialPort port_;
    QString device_; // as given, for messages
    int goneCode_ = 0;
};

// Opens the port and makes sure nobody else has it: the lock file and TIOCEXCL keep out
// whoever comes later, the search for other openers finds whoever came first.
LinkError SerialLink::Port::open(const QByteArray& resolved, const QString& location)
{
    EnsureEventDispatcher();
    bool opened = tryOpen();
    for (int attempt = 0; !opened && attempt < 2; ++attempt) {
        const OpenRefusal refusal = ExplainOpenRefusal(port_.error(), resolved, location, device_);
        if (!refusal.worthAnotherTry || attempt == 1)
            return refusal.error;
        opened = tryOpen(); // the cause went away meanwhile
    }
    const std::vector<PortHolder> holders = OtherHoldersOf(resolved);
    if (!holders.empty()) {
        port_.close();
        return BusyError(device_, holders);
    }
    return {};
}

// Waits until input arrives, the line goes away, the time is up (ReadTimeouts::kNoLimit:
// no limit) or the caller stops it; in slices when the caller wants a say in between.
bool SerialLink::Port::waitForInput(qint64 milliseconds, const WaitControl& wait, bool& stopped)
{
    const QDeadlineTimer deadline(milliseconds == ReadTimeouts::kNoLimit
                                      ? QDeadlineTimer::Forever
                                      : QDeadlineTimer(milliseconds, Qt::PreciseTimer));
    while (port_.isOpen() && port_.bytesAvailable() == 0 && !deadline.hasExpired()) {
        if (wait.shouldStop && wait.shouldStop()) {
            stopped = true;
            return false;
        }
        qint64 slice = deadline.isForever() ? std::numeric_limits<int>::max() : deadline.remainingTime();
        if (wait.shouldStop)
            slice = std::min(slice, std::max<qint64>(1, wait.sliceMs));
        if (port_.isOpen() && port_.bytesAvailable() == 0)
            port_.waitForReadyRead(static_cast<int>(slice));
    }
    return port_.isOpen() && port_.bytesAvailable() > 0;
}

ReadResult SerialLink::Port::read(std::uint8_t* buffer, std::size_t count, const WaitControl& wait)
{
    ReadResult result;
    if (const int code = unusableCode()) {
        result.error = MakeLinkError(LinkStep::Read, code);
        return result;
    }
    QElapsedTimer clock;
    clock.start();
    while (result.count < count) {
        if (port_.bytesAvailable() > 0) {
            const qint64 got = port_.read(reinterpret_cast<char*>(buffer) + result.count, qint64(count - result.count));
            if (got > 0)
                result.count += std::size_t(got);
            continue;
        }
        const qint64 next = NextWait(timeouts, result.count, clock.elapsed());
        if (next == 0 || !waitForInput(next, wait, result.stopped))
            break;
    }
    if (const int code = unusableCode())
        result.error = MakeLinkError(LinkStep::Read, code);
    return result;
}

// Waits, without a limit, until the driver has taken every byte, a write failed or the
// caller stops it. Whatever the caller does in between (the window lets its events
// through) may itself hand the bytes to the driver; a wait after that would only wait
// for input, and hold the next byte back for nothing.
bool SerialLink::Port::waitForOutputDrained(const WaitControl& wait, bool& stopped)
{
    while (outputPending()) {
        if (wait.shouldStop) {
            if (wait.shouldStop()) {
                stopped = true;
                return false;
            }
            if (!outputPending())
                break;
        }
        const qint64 slice = wait.shouldStop ? std::max<qint64>(1, wait.sliceMs) : -1;
        port_.waitForBytesWritten(static_cast<int>(slice));
    }
    return port_.isOpen() && !writeFailed();
}

WriteResult SerialLink::Port::write(const std::uint8_t* bytes, std::size_t count, const WaitControl& wait)
{
    WriteResult result;
    if (const int code = unusableCode()) {
        result.error = MakeLinkError(LinkStep::Write, code);
        return result;
    }
    port_.clearError(); // a read's time-out is no reason for a write to fail
    const qint64 queued = port_.write(reinterpret_cast<const char*>(bytes), qint64(count));
    const bool drained = queued >= 0 && waitForOutputDrained(wait, result.stopped);
    if (queued > 0)
        result.count = std::size_t(queued - (port_.isOpen() ? port_.bytesToWrite() : queued));
    if (drained || result.stopped)
        return result;
    const int code = unusableCode();
    result.error = MakeLinkError(LinkStep::Write, code != 0 ? code : ErrorCodeOfSerialError(port_.error()));
    return result;
}

SerialLink::SerialLink() = default;
SerialLink::~SerialLink() = default;
SerialLink::SerialLink(SerialLink&&) noexcept = default;
SerialLink& SerialLink::operator=(SerialLink&&) noexcept = default;

LinkError SerialLink::open(const QString& port)
{
    close();
    port_.reset();
    const QString device = IsComName(port) ? ComDevice(port) : port;
    const QByteArray given = ToLocalBytes(device);
    if (given.isEmpty())
        return MakeLinkError(LinkStep::Open, ENOENT);
    const QByteArray resolved = ResolvedPath(given);
    const DeviceLocation location(resolved);
    if (location.error() != 0)
        return MakeLinkError(LinkStep::Open, location.error());
    auto opening = std::make_unique<Port>(location.location(), device);
    const LinkError error = opening->open(resolved, location.location());
    if (!error)
        port_ = std::move(opening);
    return error;
}

LinkError SerialLink::open(const QString& port, const LineSettings& line)
{
    if (const LinkError error = open(port))
        return error;
    const LinkError error = configure(line);
    if (error)
        close();
    return error;
}

bool SerialLink::isOpen() const
{
    return port_ && port_->unusableCode() == 0;
}

QString SerialLink::device() const
{
    return port_ ? port_->device() : QString();
}

LinkError SerialLink::configure(const LineSettings& line)
{
    return port_ ? port_->configure(line) : MakeLinkError(LinkStep::Settings, EBADF);
}

SettingsResult SerialLink::settings() const
{
    return port_ ? port_->settings() : SettingsResult{{}, MakeLinkError(LinkStep::Settings, EBADF)};
}

LinkError SerialLink::setTimeouts(const ReadTimeouts& timeouts)
{
    if (!port_)
        return MakeLinkError(LinkStep::Timeouts, EBADF);
    if (const int code = port_->unusableCode())
        return MakeLinkError(LinkStep::Timeouts, code);
    port_->timeouts = timeouts;
    return {};
}

ReadTimeouts SerialLink::timeouts() const
{
    return port_ ? port_->timeouts : ReadTimeouts{};
}

ReadResult SerialLink::read(std::uint8_t* buffer, std::size_t count, const WaitControl& wait)
{
    if (!port_)
        return {0, MakeLinkError(LinkStep::Read, EBADF), false};
    return port_->read(buffer, count, wait);
}

WriteResult SerialLink::write(const std::uint8_t* bytes, std::size_t count, const WaitControl& wait)
{
    if (!port_)
        return {0, MakeLinkError(LinkStep::Write, EBADF), false};
    return port_->write(bytes, count, wait);
}

LinkError SerialLink::discardInput()
{
    return port_ ? port_->discardInput() : MakeLinkError(LinkStep::Discard, EBADF);
}

void SerialLink::close()
{
    if (port_)
        port_->close();
}
