// SPDX-License-Identifier: MIT
#include "link/Exchanges.h"

#include "link/ExchangeParts.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <thread>

namespace camlink {

namespace {

// The tallest frame any adapter sends: 128 rows.
constexpr std::size_t kLongestReply = std::size_t(adapter::kFrameWidth) * 128;

// A write that the caller stopped comes back as EINTR of step Write, so callers check one
// LinkError for both failure and stop. UnsentReply turns that code back into the `stopped` flag.
LinkError SendByte(SerialLink& link, std::uint8_t byte, const WaitControl& wait)
{
    const WriteResult written = link.write(&byte, 1, wait);
    if (written.error)
        return written.error;
    if (written.stopped)
        return MakeLinkError(LinkStep::Write, EINTR);
    return {};
}

} // namespace

namespace exchange_parts {

double CharacterMs(const LineSettings& line)
{
    // A speed of zero or less counts as 1, which keeps the division defined. With ten bits to a
    // character, 115200 gives 10 * 1000 / 115200, about 0.087 ms.
    const double speed = line.speed > 0 ? double(line.speed) : 1.0;
    return BitsPerByte(line) * 1000.0 / speed;
}

LineSettings CurrentLine(SerialLink& link)
{
    const SettingsResult current = link.settings();
    return current.error ? LineSettings{} : current.line;
}

// The most one read takes of a reply: all of it, unless its blocks are wanted as they
// come; then what the line carries in kFrameBlockMs.
std::size_t ReadLimit(SerialLink& link, std::size_t count, const FrameBlocks& blocks)
{
    constexpr std::size_t kLeastBlock = 32;
    if (!blocks)
        return count;
    // With ten bits to a character at 115200, 20 ms / 0.0868 ms gives 230 bytes a read. At 9600 it
    // gives only 19, which the floor raises to 32. The result may exceed what is left of the
    // reply, so ReceiveExactly caps it.
    const auto perBlock = std::size_t(double(kFrameBlockMs) / CharacterMs(CurrentLine(link)));
    return std::max(perBlock, kLeastBlock);
}

// Bytes that wait now, or come within `windowMs`, belong to no reply: they are counted
// until the line falls quiet, and named in an EPROTO error of `step`.
LinkError CheckNothingMore(SerialLink& link, std::int64_t windowMs, LinkStep step, const WaitControl& wait,
                           bool& stopped)
{
    // The reply's time-outs are kept because the look needs its own. They are put back before the
    // settling below, and the quiet to wait for is derived from them. If setting the window fails,
    // `stopped` is left untouched, so callers initialise it.
    const ReadTimeouts before = link.timeouts();
    if (const LinkError error = link.setTimeouts({windowMs, 0}))
        return error;
    std::array<std::uint8_t, 4096> scratch{};
    const ReadResult got = link.read(scratch.data(), scratch.size(), wait);
    link.setTimeouts(before);
    stopped = got.stopped;
    // No bytes and no error is the good outcome and returns an empty error. A stop without bytes
    // ends here too, told only by `stopped`, so callers must look at both.
    if (got.error || got.count == 0)
        return got.error;
    // The reply's own time-outs tell how long it may pause and still count.
    const std::int64_t quietMs = before.totalMs > 0 ? SettleQuietMs(before) : kSettleQuietMs;
    std::size_t more = 0;
    // `more` counts only what comes after the first read: 4096 bytes in `scratch` and 200 drained
    // here are reported as 4296 unasked.
    const LinkError settled = SettleLine(link, SettleBoundMs(CurrentLine(link), quietMs), wait, &more, quietMs);
    // Bytes after a reply that never stop are no reply's tail: the adapter keeps sending,
    // as an open that waited for quiet would have said.
    if (step == LinkStep::Read && settled.code == EBUSY)
        return settled;
    LinkError error = MakeLinkError(step, EPROTO);
    error.unasked = got.count + more;
    error.beforeCommand = step != LinkStep::Read;
    return error;
}

} // namespace exchange_parts

using namespace exchange_parts;

namespace {

// A command goes out only on a quiet line: what waits before it was sent unasked.
LinkError SendCommand(SerialLink& link, std::uint8_t command, const WaitControl& wait)
{
    bool stopped = false;
    if (const LinkError error = CheckNothingMore(link, 0, LinkStep::Discard, wait, stopped))
        return error;
    // The error is checked first, so strays are reported even when the wait was stopped as well. A
    // stop during the glance gets the same code as a stop in the write: either way UnsentReply
    // marks the reply stopped.
    if (stopped)
        return MakeLinkError(LinkStep::Write, EINTR);
    return SendByte(link, command, wait);
}

} // namespace

ReplyResult UnsentReply(const LinkError& error, std::size_t expected)
{
    ReplyResult result;
    result.expected = expected;
    // A stop is not kept as an error: `error` stays empty and complete() is false through
    // `stopped` alone.
    result.stopped = error.code == EINTR;
    if (!result.stopped)
        result.error = error;
    return result;
}

LinkError OpenForExchanges(SerialLink& link, const std::string& port, const LineSettings& line, const WaitControl& wait)
{
    if (const LinkError error = link.open(port, line))
        return error;
    // What already waits is dropped in one step. The settling then reads away what is still on its
    // way, which a discard alone would miss.
    if (const LinkError error = link.discardInput())
        return error;
    return SettleLine(link, SettleBoundMs(line), wait);
}

std::int64_t SettleBoundMs(const LineSettings& line, std::int64_t quietMs)
{
    // The time for the longest reply is cut to whole milliseconds before the quiet is added.
    return std::int64_t(double(kLongestReply) * CharacterMs(line)) + quietMs;
}

std::int64_t TrailingWindowMs(const LineSettings& line)
{
    return TrailingWindowMs(line, kUsualHandOverMs);
}

std::int64_t TrailingWindowMs(const LineSettings& line, std::int64_t handOverMs)
{
    // The character time is rounded up, so a fast line still adds 1 ms. With ten bits to a
    // character at 115200, three characters take 0.26 ms: a hand-over of 16 gives 16 + 1 = 17 ms,
    // and a hand-over of 0 is raised to the margin, 8 + 1 = 9 ms.
    return std::max(handOverMs, kSchedulingMarginMs) + std::int64_t(std::ceil(3.0 * CharacterMs(line)));
}

std::int64_t ShortQuietMs(const LineSettings& line, std::int64_t handOverMs)
{
    // Bytes on their way come every millisecond or so on a pseudo-terminal.
    constexpr std::int64_t kLeastQuietMs = 2;
    // On the same 115200 line a hand-over of 0 gives 2 + 1 = 3 ms, against 9 ms for the trailing
    // window.
    return std::max(handOverMs, kLeastQuietMs) + std::int64_t(std::ceil(3.0 * CharacterMs(line)));
}

LinkError CheckReplyEnded(SerialLink& link, std::int64_t windowMs, const WaitControl& wait, bool& stopped)
{
    return CheckNothingMore(link, windowMs, LinkStep::Read, wait, stopped);
}

LinkError SettleLine(SerialLink& link, std::int64_t boundMs, const WaitControl& wait, std::size_t* drained,
                     std::int64_t quietMs)
{
    const ReadTimeouts before = link.timeouts();
    if (const LinkError error = link.setTimeouts({quietMs, kReadIntervalTimeoutMs}))
        return error;
    const auto start = std::chrono::steady_clock::now();
    std::array<std::uint8_t, 4096> scratch{};
    LinkError outcome;
    for (;;) {
        const ReadResult got = link.read(scratch.data(), scratch.size(), wait);
        // The count is added to, never reset, so the caller starts it at zero. Bytes that came
        // along with an error are counted too.
        if (drained)
            *drained += got.count;
        if (got.error) {
            outcome = got.error;
            break;
        }
        // A stop leaves `outcome` empty, just as a quiet line does; the caller's own wait tells
        // them apart.
        if (got.stopped || got.count == 0)
            break;
        // The bound is tested only after a read that brought bytes, so a line that falls quiet
        // late still succeeds, and the call can outlast the bound by the length of a read.
        if (std::chrono::steady_clock::now() - start > std::chrono::milliseconds(boundMs)) {
            outcome = MakeLinkError(LinkStep::Discard, EBUSY);
            break;
        }
    }
    link.setTimeouts(before);
    return outcome;
}

ReplyResult ReceiveExactly(SerialLink& link, std::size_t count, const WaitControl& wait, Trailing trailing,
                           std::chrono::steady_clock::time_point* firstByteAt, const FrameBlocks& blocks)
{
    ReplyResult result;
    result.expected = count;
    result.timeoutMs = link.timeouts().totalMs;
    // The bytes gather here and move into the result only once the reply has proved exact. On the
    // other ways out `bytes` stays empty while `received` tells how far the reply came.
    std::vector<std::uint8_t> bytes(count);
    std::uint8_t* data = bytes.data();
    const std::size_t readLimit = ReadLimit(link, count, blocks);
    while (result.received < count) {
        // A read returns once its bytes have come or the line paused: to see when the
        // first one came, it is read alone.
        const bool timingFirst = firstByteAt && result.received == 0;
        const std::size_t most = timingFirst ? 1 : std::min(readLimit, count - result.received);
        const ReadResult got = link.read(data + result.received, most, wait);
        if (timingFirst && got.count > 0)
            *firstByteAt = std::chrono::steady_clock::now();
        // The block is handed on before `received` grows, since its old value is the block's
        // offset in the reply.
        if (blocks && got.count > 0)
            blocks({data + result.received, got.count}, result.received);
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
    const std::int64_t windowMs =
        trailing == Trailing::Window ? TrailingWindowMs(CurrentLine(link), link.handOverMs()) : 0;
    const LinkError more = CheckNothingMore(link, windowMs, LinkStep::Read, wait, result.stopped);
    // A stop during the look past the end also withholds the bytes: `received` then equals
    // `expected`, yet the reply is not complete.
    if (more)
        result.error = more;
    else if (!result.stopped)
        result.bytes = std::move(bytes);
    return result;
}

LinkError RequestFrame(SerialLink& link, const WaitControl& wait, const ReadTimeouts& reply)
{
    // The time-outs are set before the command goes out, so they already hold when the reply
    // starts. The glance in SendCommand restores them, and ReceiveFrame reads under them without
    // setting any.
    if (const LinkError error = link.setTimeouts(reply))
        return error;
    return SendCommand(link, adapter::kGrabCommand, wait);
}

ReplyResult ReceiveFrame(SerialLink& link, const WaitControl& wait, Trailing trailing, const FrameBlocks& blocks)
{
    return ReceiveExactly(link, adapter::kFrameBytes, wait, trailing, nullptr, blocks);
}

ReplyResult GrabFrame(SerialLink& link, const WaitControl& wait, const ReadTimeouts& reply)
{
    if (const LinkError error = RequestFrame(link, wait, reply))
        return UnsentReply(error, adapter::kFrameBytes);
    return ReceiveFrame(link, wait);
}

SpotResult ReadSpot(SerialLink& link, const WaitControl& wait, const ReadTimeouts& reply, Trailing trailing)
{
    SpotResult result;
    LinkError error = link.setTimeouts(reply);
    if (!error)
        error = SendCommand(link, adapter::kSpotCommand, wait);
    if (error) {
        result.reply = UnsentReply(error, adapter::kSpotReplyBytes);
        return result;
    }
    result.reply = ReceiveExactly(link, adapter::kSpotReplyBytes, wait, trailing);
    // An incomplete reply has no bytes, so they may be indexed only after this check.
    if (result.complete())
        result.values = adapter::SpotValuesOf(
            {result.reply.bytes[0], result.reply.bytes[1], result.reply.bytes[2], result.reply.bytes[3]});
    return result;
}

LinkError UploadRegisters(SerialLink& link, const std::array<std::uint8_t, adapter::kRegisterCount>& registers,
                          const WaitControl& wait)
{
    // Only the command is preceded by a look for strays. The values follow in array order and no
    // reply is read; a failure part way returns at once, with the earlier values already written.
    if (const LinkError error = SendCommand(link, adapter::kRegisterCommand, wait))
        return error;
    for (const std::uint8_t value : registers)
        if (const LinkError error = SendByte(link, value, wait))
            return error;
    return {};
}

namespace {

// Reads `expected` bytes as ReceiveExactly does, noting when each `replyBytes` were whole.
ReplyResult ReceiveStamped(SerialLink& link, std::size_t expected, std::size_t replyBytes, const WaitControl& wait,
                           std::vector<std::chrono::steady_clock::time_point>& completed)
{
    ReplyResult result;
    result.expected = expected;
    result.timeoutMs = link.timeouts().totalMs;
    result.bytes.resize(expected);
    while (result.received < expected) {
        const ReadResult got = link.read(result.bytes.data() + result.received, expected - result.received, wait);
        result.received += got.count;
        const auto now = std::chrono::steady_clock::now();
        // A read may end inside a reply or span several. With four-byte replies, 10 bytes received
        // give two stamps; a read that then reaches 16 adds two more with the same time.
        while (completed.size() < result.received / replyBytes)
            completed.push_back(now);
        if (got.error)
            result.error = got.error;
        else if (got.stopped)
            result.stopped = true;
        else if (got.count == 0)
            result.error = MakeLinkError(LinkStep::Read, ETIMEDOUT);
        // An error or stop drops the bytes even if this read brought the last of them. Stamps
        // already taken stay in `completed`.
        if (!result.complete()) {
            result.bytes.clear();
            return result;
        }
    }
    return result;
}

} // namespace

SpotBatch ReadSpots(SerialLink& link, std::size_t count, const WaitControl& wait, const ReadTimeouts& reply,
                    Trailing trailing)
{
    constexpr std::size_t kReplyBytes = adapter::kSpotReplyBytes;
    SpotBatch batch;
    LinkError error = link.setTimeouts(reply);
    bool stopped = false;
    // The line is checked once for the whole batch, before its single write. Looking between
    // commands would take replies to earlier ones for strays.
    if (!error)
        error = CheckNothingMore(link, 0, LinkStep::Discard, wait, stopped);
    if (!error && stopped)
        error = MakeLinkError(LinkStep::Write, EINTR);
    if (!error) {
        const std::vector<std::uint8_t> commands(count, adapter::kSpotCommand);
        const WriteResult written = link.write(commands.data(), commands.size(), wait);
        error = written.error ? written.error : written.stopped ? MakeLinkError(LinkStep::Write, EINTR) : LinkError{};
    }
    if (error) {
        batch.reply = UnsentReply(error, count * kReplyBytes);
        return batch;
    }
    batch.reply = ReceiveStamped(link, count * kReplyBytes, kReplyBytes, wait, batch.completed);
    if (!batch.complete())
        return batch;
    const std::int64_t windowMs = trailing == Trailing::Window ? TrailingWindowMs(CurrentLine(link)) : 0;
    if (const LinkError more = CheckNothingMore(link, windowMs, LinkStep::Read, wait, batch.reply.stopped))
        batch.reply.error = more;
    // The look past the end may have set an error or `stopped`, so completeness is tested again.
    // The values are decoded only after this, which keeps them all or none.
    if (!batch.complete()) {
        batch.reply.bytes.clear();
        return batch;
    }
    const std::vector<std::uint8_t>& bytes = batch.reply.bytes;
    for (std::size_t i = 0; i < count; ++i) {
        // Replies lie back to back in command order: reading 2 starts at byte 8.
        const std::size_t at = i * kReplyBytes;
        batch.values.push_back(adapter::SpotValuesOf({bytes[at], bytes[at + 1], bytes[at + 2], bytes[at + 3]}));
    }
    return batch;
}

} // namespace camlink
