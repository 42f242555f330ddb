#include "cli/Camera.h"

#include "link/ErrorReport.h"
#include "link/SerialLink.h"
#include "platform/ComPorts.h"
#include "platform/DevicePaths.h"
#include "platform/SystemError.h"

#include <cerrno>
#include <optional>

namespace cli {
namespace {

// What the link reported last: the failed step, the system's words and its error code.
struct ReportedFailure {
    QString step;
    QString message;
    int code = 0;
};

// Who holds the port, as the serial layer names them when an open is refused.
QStringList& HolderNotes()
{
    static QStringList notes;
    return notes;
}

void NoteHolder(const QByteArray& note)
{
    HolderNotes() << FromLocalBytes(note);
}

std::optional<ReportedFailure>& LastReport()
{
    static std::optional<ReportedFailure> report;
    return report;
}

void RecordFailure(const QString& step, const QString& message)
{
    // The code is still the failed call's: nothing ran between it and the report.
    LastReport() = ReportedFailure{step, message, GetLastError()};
}

QString PortLabel(const QString& port)
{
    const QString device = ComDevice(port);
    return device.isEmpty() ? port + QStringLiteral(" (no device)") : port + QStringLiteral(" (") + device + ')';
}

bool IsComName(const QString& port)
{
    return port.size() == 4 && port.startsWith(QLatin1String("COM")) && port[3] >= QLatin1Char('1') &&
           port[3] <= QLatin1Char('4');
}

QString StepFailureMessage(const ReportedFailure& failure)
{
    if (failure.step == QLatin1String("WriteFile"))
        return QStringLiteral("cannot write to the adapter: ") + failure.message;
    if (failure.step == QLatin1String("SetCommTimeouts"))
        return QStringLiteral("cannot set the read time-outs: ") + failure.message;
    if (failure.step == QLatin1String("GetCommState"))
        return QStringLiteral("cannot read the line settings: ") + failure.message;
    return failure.step + QStringLiteral(": ") + failure.message;
}

} // namespace

QString OpenFailureMessage(const QString& portLabel, int code, const QString& systemMessage, const QStringList& holders)
{
    const QString prefix = QStringLiteral("cannot open ") + portLabel + QStringLiteral(": ");
    switch (code) {
    case ENOENT:
        return prefix + QStringLiteral("no such device; is the adapter plugged in? ('skarvelo-cli ports' lists the "
                                       "ports)");
    case EACCES:
        return prefix + QStringLiteral("permission denied; your user needs to be in the dialout group "
                                       "(sudo adduser $USER dialout, then log in again)");
    case EBUSY:
        return prefix + QStringLiteral("the port is busy: ") +
               (holders.isEmpty() ? QStringLiteral("another program holds it") : holders.join(QStringLiteral("; ")));
    default:
        return prefix + systemMessage;
    }
}

Camera::Camera(const PortSettings& settings)
{
    for (int n = 1; n <= kComPortCount; ++n)
        if (!settings.comDevices[std::size_t(n - 1)].isEmpty())
            SetComDevice(n, settings.comDevices[std::size_t(n - 1)]);
    // A device given by name stands behind COM1 for the link, which opens ports by
    // their COM names.
    QString portName = settings.port;
    if (IsComName(portName)) {
        label_ = PortLabel(portName);
    } else {
        SetComDevice(1, portName);
        label_ = portName;
        portName = QStringLiteral("COM1");
    }

    SetSystemFailureReport(RecordFailure);
    SetPortHolderNotes(NoteHolder);
    LastReport().reset();
    HolderNotes().clear();
    PortHandle = OpenPort(portName);
    if (PortHandle == INVALID_HANDLE_VALUE) {
        const ReportedFailure failure = LastReport().value_or(ReportedFailure{{}, {}, ENOENT});
        LastReport().reset();
        throw LineFailure{OpenFailureMessage(label_, failure.code, failure.message, HolderNotes())};
    }
    SetPortState(PortHandle, settings.speed, static_cast<std::uint8_t>(settings.dataBits), settings.parity);
    throwIfReported();
}

Camera::~Camera()
{
    if (PortHandle.device())
        CloseHandle(PortHandle);
    PortHandle = SerialHandle();
}

void Camera::throwIfReported()
{
    if (!LastReport())
        return;
    const ReportedFailure failure = *LastReport();
    LastReport().reset();
    throw LineFailure{StepFailureMessage(failure)};
}

void Camera::send(std::uint8_t byte)
{
    WritePort(&byte, 1);
    throwIfReported();
}

QByteArray Camera::receive(int count, const QString& what)
{
    QByteArray bytes(count, '\0');
    auto* data = reinterpret_cast<std::uint8_t*>(bytes.data());
    std::uint32_t got = 0;
    while (got < std::uint32_t(count)) {
        std::uint32_t received = 0;
        const bool readable = ReadPort(data + got, std::uint32_t(count) - got, received);
        got += received;
        if (received > 0)
            continue;
        if (!readable)
            throw LineFailure{QStringLiteral("the line went away after %1 of the %2 bytes of %3: %4")
                                  .arg(got)
                                  .arg(count)
                                  .arg(what, TrimSystemMessage(FormatLastErrorMessage()))};
        if (got == 0)
            throw LineFailure{
                QStringLiteral("time-out: nothing came within 1 s (0 of the %1 bytes of %2)").arg(count).arg(what)};
        throw LineFailure{QStringLiteral("short %1: %2 of %3 bytes came, then nothing for 1 s")
                              .arg(QString(what).remove(QStringLiteral("the ")))
                              .arg(got)
                              .arg(count)};
    }
    return bytes;
}

QByteArray Camera::grabFrame()
{
    requestFrame();
    return receiveFrame();
}

void Camera::requestFrame()
{
    SetPortTimeouts(PortHandle);
    throwIfReported();
    send(adapter::kGrabCommand);
}

QByteArray Camera::receiveFrame()
{
    return receive(adapter::kFrameBytes, QStringLiteral("the frame"));
}

std::array<std::uint8_t, 4> Camera::readSpot()
{
    SetPortTimeouts(PortHandle);
    throwIfReported();
    send(adapter::kSpotCommand);
    const QByteArray reply = receive(4, QStringLiteral("the spot reply"));
    std::array<std::uint8_t, 4> values{};
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = static_cast<std::uint8_t>(reply[qsizetype(i)]);
    return values;
}

void Camera::upload(const std::array<std::uint8_t, adapter::kRegisterCount>& registers)
{
    send(adapter::kRegisterCommand);
    for (std::uint8_t value : registers)
        send(value);
}

} // namespace cli
