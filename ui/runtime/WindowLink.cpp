// SPDX-License-Identifier: MIT
#include "ui/runtime/WindowLink.h"

#include "link/Exchanges.h"
#include "platform/ComPorts.h"
#include "platform/SystemError.h"
#include "ui/runtime/ErrorBox.h"
#include "ui/runtime/EventPump.h"
#include "ui/runtime/ExitSignals.h"
#include "ui/runtime/InputGate.h"
#include "ui/runtime/LocalText.h"

#include <QCoreApplication>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>

using namespace camlink;

namespace {

// While a call waits on the line, the window's events go through: it keeps painting,
// and the user's input is held back or recorded by the input gate.
const WaitControl kLetEventsThrough{[] {
                                        LetPendingEventsThrough();
                                        return false;
                                    },
                                    kEventPumpIntervalMs};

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

// The system's words for a failure, as the box shows them.
QString SystemTextOf(const LinkError& error)
{
    return FromLocalBytes(error.message);
}

} // namespace

void ShowLinkErrorBox(const QString& caption, const QString& systemText)
{
    // Modal for the whole application: no other handler can run while the box is up, so
    // nothing can close or replace the port under the handler that shows it.
    const std::string text = TrimSystemMessage(systemText.toStdString());
    ShowErrorBox(QStringLiteral("LastErrorBox"), caption, QString::fromStdString(text));
}

LineParity ParityFromText(const QString& text)
{
    return ParityNamed(text.toStdString(), NameCase::Exact).value_or(LineParity::None);
}

bool WindowLink::noted(const LinkError& error)
{
    if (!error)
        return true;
    lastError_ = error;
    return false;
}

bool WindowLink::open(const QString& portName)
{
    requested_ = LineSettings{.speed = 0};
    settled_ = false;
    // COM1 to COM4 name the devices the window was given for them (--com1 .. --com4).
    LinkError error = link_.open(LocalBytesOf(portName), ComMapping(NamedComDevices()));
    if (!error) {
        // The window was written for ports that open with nothing waiting. Here the
        // driver keeps what came while nobody had the port open (the rest of another
        // program's frame), which the first grab would take for its own. A discard that
        // fails leaves a line whose next call fails and says why.
        link_.discardInput();
        state_ = State::Open;
        return true;
    }
    PrintHolderNotes(error.holders);
    noted(error);
    state_ = State::OpenFailed;
    ShowLinkErrorBox(QStringLiteral("Error open Com-Port: ") + portName, SystemTextOf(error));
    return false;
}

void WindowLink::close()
{
    if (state_ != State::Open)
        return;
    link_.close();
    state_ = State::Closed;
}

QString WindowLink::device() const
{
    return FromLocalBytes(link_.device());
}

void WindowLink::setLine(std::int32_t speed, std::uint8_t dataBits, LineParity parity)
{
    if (!noted(link_.settings().error))
        ShowLinkErrorBox(QStringLiteral("GetCommState"), SystemTextOf(lastError_));
    // No driver takes a negative speed: it is asked as none at all.
    requested_ = LineSettings{std::max(speed, 0), dataBits, parity, LineStopBits::One};
    noted(link_.configure(requested_));
}

void WindowLink::setCaptureTimeouts()
{
    if (!noted(link_.setTimeouts(kAdapterTimeouts)))
        ShowLinkErrorBox(QStringLiteral("SetCommTimeouts"), SystemTextOf(lastError_));
}

LinkError WindowLink::write(std::uint8_t byte)
{
    const WriteResult written = link_.write(&byte, 1, kLetEventsThrough);
    noted(written.error);
    return written.error;
}

void WindowLink::send(std::uint8_t byte)
{
    if (write(byte))
        ShowLinkErrorBox(QStringLiteral("WriteFile"), SystemTextOf(lastError_));
}

std::uint32_t WindowLink::readByte(std::uint8_t& buffer)
{
    std::uint8_t byte = 0;
    const ReadResult got = link_.read(&byte, 1, kLetEventsThrough);
    noted(got.error);
    if (got.count == 0)
        return 0;
    buffer = byte;
    return 1;
}

FrameReadResult WindowLink::readFrame(std::size_t most, const FrameBlocks& blocks,
                                      std::function<bool()> endAfterNextByte, int lookEveryMs)
{
    const FrameReadControl control{blocks, std::move(endAfterNextByte), kLetEventsThrough, lookEveryMs};
    const FrameReadResult got = ReadFrameAsItComes(link_, most, kAdapterTimeouts.totalMs, control);
    noted(got.error);
    return got;
}

bool WindowLink::needsSettling() const
{
    return !settled_ && state_ == State::Open && link_.isOpen();
}

std::int64_t QuietAfterOpenMs(const LineSettings& line)
{
    // A USB serial adapter hands over what it holds within 16 ms as it comes, but a
    // sender held up for a moment (a busy machine, a hub) must not pass for a quiet line.
    constexpr std::int64_t kUsbHandOverMs = 100;
    const double characterMs = BitsPerByte(line) * 1000.0 / double(line.speed > 0 ? line.speed : 1);
    return kUsbHandOverMs + std::int64_t(std::ceil(4.0 * characterMs));
}

LineAfterOpen WindowLink::settle(const std::function<void()>& busy)
{
    if (!needsSettling())
        return LineAfterOpen::Quiet;
    const SettingsResult current = link_.settings();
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
    LinkError outcome = SettleLine(link_, 0, wait, nullptr, quietMs);
    if (outcome.code == EBUSY && !stopped) {
        if (busy)
            busy();
        outcome = SettleLine(link_, SettleBoundMs(line), wait, nullptr, kSettleQuietMs);
    }
    if (stopped)
        return LineAfterOpen::Stopped;
    settled_ = true;
    if (!outcome)
        return LineAfterOpen::Quiet;
    return outcome.code == EBUSY ? LineAfterOpen::KeepsSending : LineAfterOpen::Failed;
}
