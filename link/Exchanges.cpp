// SPDX-License-Identifier: MIT
#include "link/Exchanges.h"

#include <QElapsedTimer>

#include <cerrno>

namespace {

// The tallest frame any adapter sends: 128 rows.
constexpr std::size_t kLongestReply = std::size_t(adapter::kFrameWidth) * 128;

LinkError SendCommand(SerialLink& link, std::uint8_t command, const WaitControl& wait)
{
    const WriteResult written = link.write(&command, 1, wait);
    if (written.error)
        return written.error;
    if (written.stopped)
        return MakeLinkError(LinkStep::Write, EINTR);
    return {};
}

ReplyResult FailedCommand(const LinkError& error, std::size_t expected)
{
    ReplyResult result;
    result.expected = expected;
    result.stopped = error.code == EINTR;
    if (!result.stopped)
        result.error = error;
    return result;
}

} // namespace

LinkError OpenForExchanges(SerialLink& link, const QString& port, const LineSettings& line, const WaitControl& wait)
{
    if (const LinkError error = link.open(port, line))
        return error;
    return SettleLine(link, SettleBoundMs(line), wait);
}

qint64 SettleBoundMs(const LineSettings& line)
{
    const double speed = line.speed > 0 ? double(line.speed) : 1.0;
    return qint64(double(kLongestReply) * BitsPerByte(line) * 1000.0 / speed) + kReadTotalTimeoutMs;
}

LinkError SettleLine(SerialLink& link, qint64 boundMs, const WaitControl& wait)
{
    if (const LinkError error = link.discardInput())
        return error;
    const ReadTimeouts before = link.timeouts();
    if (const LinkError error = link.setTimeouts({kReadIntervalTimeoutMs, ReadTimeouts::kNoLimit}))
        return error;
    QElapsedTimer clock;
    clock.start();
    std::array<std::uint8_t, 4096> scratch{};
    LinkError outcome;
    for (;;) {
        const ReadResult got = link.read(scratch.data(), scratch.size(), wait);
        if (got.error) {
            outcome = got.error;
            break;
        }
        if (got.stopped || got.count == 0)
            break;
        if (clock.elapsed() > boundMs) {
            outcome = MakeLinkError(LinkStep::Discard, EBUSY);
            break;
        }
    }
    link.setTimeouts(before);
    return outcome;
}

ReplyResult ReceiveExactly(SerialLink& link, std::size_t count, const WaitControl& wait)
{
    ReplyResult result;
    result.expected = count;
    QByteArray bytes(qsizetype(count), '\0');
    auto* data = reinterpret_cast<std::uint8_t*>(bytes.data());
    while (result.received < count) {
        const ReadResult got = link.read(data + result.received, count - result.received, wait);
        result.received += got.count;
        if (got.error) {
            result.error = got.error;
            return result;
        }
        if (got.stopped) {
            result.stopped = true;
            return result;
        }
        if (got.count == 0 && result.received < count) {
            result.error = MakeLinkError(LinkStep::Read, ETIMEDOUT);
            return result;
        }
    }
    result.bytes = std::move(bytes);
    return result;
}

LinkError RequestFrame(SerialLink& link, const WaitControl& wait)
{
    if (const LinkError error = link.setTimeouts(kAdapterTimeouts))
        return error;
    return SendCommand(link, adapter::kGrabCommand, wait);
}

ReplyResult ReceiveFrame(SerialLink& link, const WaitControl& wait)
{
    return ReceiveExactly(link, adapter::kFrameBytes, wait);
}

ReplyResult GrabFrame(SerialLink& link, const WaitControl& wait)
{
    if (const LinkError error = RequestFrame(link, wait))
        return FailedCommand(error, adapter::kFrameBytes);
    return ReceiveFrame(link, wait);
}

SpotResult ReadSpot(SerialLink& link, const WaitControl& wait)
{
    SpotResult result;
    LinkError error = link.setTimeouts(kAdapterTimeouts);
    if (!error)
        error = SendCommand(link, adapter::kSpotCommand, wait);
    if (error) {
        result.reply = FailedCommand(error, adapter::kSpotReplyBytes);
        return result;
    }
    result.reply = ReceiveExactly(link, adapter::kSpotReplyBytes, wait);
    if (result.complete())
        result.values =
            adapter::SpotValuesOf({std::uint8_t(result.reply.bytes[0]), std::uint8_t(result.reply.bytes[1]),
                                   std::uint8_t(result.reply.bytes[2]), std::uint8_t(result.reply.bytes[3])});
    return result;
}

LinkError UploadRegisters(SerialLink& link, const std::array<std::uint8_t, adapter::kRegisterCount>& registers,
                          const WaitControl& wait)
{
    if (const LinkError error = SendCommand(link, adapter::kRegisterCommand, wait))
        return error;
    for (const std::uint8_t value : registers)
        if (const LinkError error = SendCommand(link, value, wait))
            return error;
    return {};
}
