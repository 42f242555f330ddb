// SPDX-License-Identifier: MIT
#include "ui/PortRoutines.h"

#include "ui/LocalText.h"
#include "ui/ErrorBox.h"
#include "ui/EventPump.h"
#include "ui/ExitSignals.h"
#include "ui/InputGate.h"
#include "link/Exchanges.h"
#include "platform/SystemError.h"

#include <QCoreApplication>

#include <cerrno>
#include <cmath>
#include <cstdio>

namespace {
ReadTimeouts ReadTimeoutsFor(const COMMTIMEOUTS& timeouts, std::uint32_t count);
}

// What the window keeps of a port: the link, the time-outs it set and the settings it
// asked for.
class SerialDevice {
public:
    SerialLink link;
    // Until the window sets its own, a read returns what is there without waiting.
    COMMTIMEOUTS timeouts{MAXDWORD, 0, 0, 0, 0};
    // What the link reads under now; a read sets the link's time-outs only when they
    // differ from these (a multiplier makes them depend on the count).
    ReadTimeouts applied = ReadTimeoutsFor(timeouts, 1);
    DCB requested;
    // The same as the link takes it.
    LineSettings requestedLine{.speed = 0};
    // Nothing of another program's reply can still be arriving.
    bool settled = false;
};

SerialHandle PortHandle;

namespace {

struct WindowLastError {
    int code = 0;
    QString text;
};

WindowLastError lastError;

// The call failed as the link says.
bool Failed(const LinkError& error)
{
    SetLastError(error.code, FromLocalBytes(error.message));
    return false;
}

// A call on a handle that names no port.
bool FailedWithoutPort()
{
    SetLastError(EBADF);
    return false;
}

// While a call waits on the line, the window's events go through: it keeps painting,
// and the user's input is held back or recorded by the input gate.
const WaitControl kLetEventsThrough{[] {
                                        LetPendingEventsThrough();
                                        return false;
                                    },
                                    kEventPumpIntervalMs};

ReadTimeouts ReadTimeoutsFor(const COMMTIMEOUTS& timeouts, std::uint32_t count)
{
    if (timeouts.ReadIntervalTimeout == MAXDWORD && timeouts.ReadTotalTimeoutMultiplier == 0 &&
        timeouts.ReadTotalTimeoutConstant == 0)
        return {0, ReadTimeouts::kNoLimit};
    const qint64 total = qint64(timeouts.ReadTotalTimeoutMultiplier) * count + timeouts.ReadTotalTimeoutConstant;
    const bool interval = timeouts.ReadIntervalTimeout > 0 && timeouts.ReadIntervalTimeout != MAXDWORD;
    return {total > 0 ? total : ReadTimeouts::kNoLimit,
            interval ? qint64(timeouts.ReadIntervalTimeout) : ReadTimeouts::kNoLimit};
}

// Names whoever keeps the device from us on stderr, so that the user can find them.
void PrintHolderNotes(const std::vector<std::string>& notes)
{
    const QString name = QCoreApplication::applicationName();
    const std::string program = name.isEmpty() ? std::string("skarvelo") : LocalBytesOf(name);
    for (const std::string& note : notes) {
        const std::string line = program + ": " + note + "\n";
        std::fwrite(line.data(), 1, line.size(), stderr);
    }
    std::fflush(stderr);
}

} // namespace

SerialHandle SerialHandle::Invalid()
{
    SerialHandle handle;
    handle.invalid_ = true;
    return handle;
}

SerialHandle CreateFileA(const QString& portName)
{
    auto serial = std::make_shared<SerialDevice>();
    if (const LinkError error = serial->link.open(LocalBytesOf(portName), ComMapping(NamedComDevices()))) {
        PrintHolderNotes(error.holders);
        Failed(error);
        return INVALID_HANDLE_VALUE;
    }
    // The window was written for ports that open with nothing waiting. Here the driver
    // keeps what came while nobody had the port open (the rest of another program's
    // frame), which the first grab would take for its own. A discard that fails leaves
    // a line whose next call fails and says why.
    serial->link.discardInput();
    return SerialHandle(std::move(serial));
}

bool GetCommState(const SerialHandle& port, DCB& state)
{
    SerialDevice* serial = port.device();
    if (!serial)
        return FailedWithoutPort();
    const SettingsResult current = serial->link.settings();
    if (current.error)
        return Failed(current.error);
    state.BaudRate = std::uint32_t(current.line.speed);
    state.ByteSize = std::uint8_t(current.line.dataBits);
    state.Parity = std::uint8_t(current.line.parity);
    state.StopBits = std::uint8_t(current.line.stopBits);
    return true;
}

bool SetCommState(const SerialHandle& port, const DCB& state)
{
    SerialDevice* serial = port.device();
    if (!serial)
        return FailedWithoutPort();
    serial->requested = state;
    // A speed beyond the signed range is none a driver takes.
    const LineSettings line{
        state.BaudRate <= std::uint32_t(std::numeric_limits<std::int32_t>::max()) ? std::int32_t(state.BaudRate) : 0,
        state.ByteSize, LineParity(state.Parity), LineStopBits(state.StopBits)};
    serial->requestedLine = line;
    const LinkError error = serial->link.configure(line);
    return error ? Failed(error) : true;
}

bool SetCommTimeouts(const SerialHandle& port, const COMMTIMEOUTS& timeouts)
{
    SerialDevice* serial = port.device();
    if (!serial)
        return FailedWithoutPort();
    const ReadTimeouts wanted = ReadTimeoutsFor(timeouts, 1);
    if (const LinkError error = serial->link.setTimeouts(wanted))
        return Failed(error);
    serial->timeouts = timeouts;
    serial->applied = wanted;
    return true;
}

bool ReadFile(const SerialHandle& port, std::uint8_t* buffer, std::uint32_t count, std::uint32_t* received)
{
    *received = 0;
    SerialDevice* serial = port.device();
    if (!serial)
        return FailedWithoutPort();
    const ReadTimeouts wanted = ReadTimeoutsFor(serial->timeouts, count);
    if (wanted.totalMs != serial->applied.totalMs || wanted.intervalMs != serial->applied.intervalMs) {
        serial->link.setTimeouts(wanted);
        serial->applied = wanted;
    }
    const ReadResult result = serial->link.read(buffer, count, kLetEventsThrough);
    *received = std::uint32_t(result.count);
    return result.error ? Failed(result.error) : true;
}

bool WriteFile(const SerialHandle& port, const std::uint8_t* bytes, std::uint32_t count, std::uint32_t* written)
{
    *written = 0;
    SerialDevice* serial = port.device();
    if (!serial)
        return FailedWithoutPort();
    const WriteResult result = serial->link.write(bytes, count, kLetEventsThrough);
    *written = std::uint32_t(result.count);
    return result.error ? Failed(result.error) : true;
}

bool CloseHandle(const SerialHandle& port)
{
    SerialDevice* serial = port.device();
    if (!serial || !serial->link.isOpen())
        return FailedWithoutPort();
    serial->link.close();
    return true;
}

int GetLastError()
{
    return lastError.code;
}

void SetLastError(int code)
{
    lastError = {code, QString::fromStdString(SystemMessageFor(code))};
}

void SetLastError(int code, const QString& systemText)
{
    lastError = {code, systemText};
}

QString FormatLastErrorMessage()
{
    return lastError.code == 0 ? QString() : lastError.text;
}

SerialHandle OpenPort(const QString& name)
{
    SerialHandle port = CreateFileA(name);
    if (port == INVALID_HANDLE_VALUE)
        ShowLastError(QStringLiteral("Error open Com-Port: ") + name);
    return port;
}

void ShowLastError(const QString& caption)
{
    // Modal for the whole application: no other handler can run while the box is up, so
    // nothing can close or replace the port under the handler that shows it.
    const std::string text = TrimSystemMessage(FormatLastErrorMessage().toStdString());
    ShowErrorBox(QStringLiteral("LastErrorBox"), caption, QString::fromStdString(text));
}

void SetPortTimeouts(const SerialHandle& port)
{
    COMMTIMEOUTS timeouts;
    timeouts.ReadIntervalTimeout = kReadIntervalTimeoutMs;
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

std::uint8_t ParityFromText(const QString& text)
{
    return std::uint8_t(ParityNamed(text.toStdString(), NameCase::Exact).value_or(LineParity::None));
}

std::uint32_t ReadPortByte(std::uint8_t& buffer)
{
    std::uint32_t received = 0;
    ReadFile(PortHandle, &buffer, 1, &received);
    return received;
}

bool NeedsSettling(const SerialHandle& port)
{
    const SerialDevice* serial = port.device();
    return serial != nullptr && !serial->settled && serial->link.isOpen();
}

std::int64_t QuietAfterOpenMs(const LineSettings& line)
{
    // A USB serial adapter hands over what it holds within 16 ms as it comes, but a
    // sender held up for a moment (a busy machine, a hub) must not pass for a quiet line.
    constexpr std::int64_t kUsbHandOverMs = 100;
    const double characterMs = BitsPerByte(line) * 1000.0 / double(line.speed > 0 ? line.speed : 1);
    return kUsbHandOverMs + std::int64_t(std::ceil(4.0 * characterMs));
}

LineAfterOpen SettleOpenedPort(const SerialHandle& port, const std::function<void()>& busy)
{
    if (!NeedsSettling(port))
        return LineAfterOpen::Quiet;
    SerialDevice& serial = *port.device();
    const SettingsResult current = serial.link.settings();
    const LineSettings line = current.error ? LineSettings{} : current.line;
    const std::int64_t quietMs = QuietAfterOpenMs(line);
    bool stopped = false;
    const WaitControl wait{[&stopped] {
                               LetPendingEventsThrough();
                               stopped = ExitRequested() || InputGate::instance().holdsWindowClose();
                               return stopped;
                           },
                           kEventPumpIntervalMs};
    // A first short look tells a quiet line from a busy one. A reply found arriving may
    // pause for up to the read time-out and still go on (a sender held up, an adapter
    // that sends in bursts): it has ended only after that much quiet.
    LinkError outcome = SettleLine(serial.link, 0, wait, nullptr, quietMs);
    if (outcome.code == EBUSY && !stopped) {
        if (busy)
            busy();
        outcome = SettleLine(serial.link, SettleBoundMs(line), wait, nullptr, kSettleQuietMs);
    }
    if (stopped)
        return LineAfterOpen::Stopped;
    serial.settled = true;
    if (!outcome)
        return LineAfterOpen::Quiet;
    return outcome.code == EBUSY ? LineAfterOpen::KeepsSending : LineAfterOpen::Failed;
}

QString DeviceOf(const SerialHandle& port)
{
    return port.device() ? FromLocalBytes(port.device()->link.device()) : QString();
}

DCB RequestedCommState(const SerialHandle& port)
{
    return port.device() ? port.device()->requested : DCB{};
}

LineSettings RequestedLine(const SerialHandle& port)
{
    return port.device() ? port.device()->requestedLine : LineSettings{.speed = 0};
}
