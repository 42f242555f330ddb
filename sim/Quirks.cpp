// SPDX-License-Identifier: MIT
#include "sim/Quirks.h"

#include "sim/Scene.h"

#include <algorithm>

namespace sim {
namespace {

// Decides where a reply pauses and which unasked bytes follow a frame, from fixed settings and the
// arguments alone. holdBefore is the one rule for pauses inside a reply; nextHold picks the
// nearest candidate offset and has holdBefore confirm it. Once a reply has ended, quietAfter gives
// the silence and strayAfter the extra bytes, and both ask strayFollows so that they agree on the
// frame.
constexpr std::size_t kRowBytes = kColumns;

bool IsFrame(const Reply& reply)
{
    return reply.command == kGrab && !reply.unasked;
}

bool IsStray(const Reply& reply)
{
    return reply.command == kGrab && reply.unasked;
}

} // namespace

std::chrono::milliseconds QuirkTiming::holdBefore(const Reply& reply, std::size_t offset) const
{
    // The end of the reply is left out because quietAfter covers the gap after the last row.
    if (offset == 0 || offset >= reply.length)
        return {};
    std::chrono::milliseconds hold{};
    if (quirks_.burstGapMs > 0 && (IsFrame(reply) || IsStray(reply)) && offset % kRowBytes == 0)
        hold += std::chrono::milliseconds(quirks_.burstGapMs);
    // Holds add up: in a 129-byte frame offset 128 both starts a row and is the last byte, so gaps
    // of 5 and 20 ms make 25.
    if (quirks_.lateLastMs > 0 && IsFrame(reply) && offset + 1 == reply.length)
        hold += std::chrono::milliseconds(quirks_.lateLastMs);
    return hold;
}

std::size_t QuirkTiming::nextHold(const Reply& reply, std::size_t from, bool heldAtFrom) const
{
    if (!heldAtFrom && holdBefore(reply, from).count() > 0)
        return from;
    std::size_t next = reply.length;
    // Strictly past `from`: 128 and 130 both lead to 256.
    if (quirks_.burstGapMs > 0 && from < reply.length)
        next = std::min(next, (from / kRowBytes + 1) * kRowBytes);
    if (quirks_.lateLastMs > 0 && reply.length > 0 && from + 1 < reply.length)
        next = std::min(next, reply.length - 1);
    // The candidates ignore the kind of reply, so one that holdBefore gives no pause means no hold
    // at all.
    return holdBefore(reply, next).count() > 0 ? next : reply.length;
}

std::chrono::milliseconds QuirkTiming::quietAfter(const Reply& reply, std::size_t frameNumber) const
{
    // The stray's delay replaces the row gap; the two are not added.
    if (IsFrame(reply) && strayFollows(frameNumber))
        return std::chrono::milliseconds(quirks_.strayDelayMs);
    if (IsFrame(reply) || IsStray(reply))
        return std::chrono::milliseconds(quirks_.burstGapMs);
    return {};
}

std::optional<Reply> QuirkTiming::strayAfter(std::size_t frameNumber) const
{
    if (!strayFollows(frameNumber))
        return std::nullopt;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(quirks_.strayBytes));
    // Steps by 3 and wraps at 256: byte 55 is 255, byte 56 is 2.
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(0x5A + 3 * i);
    // Taken before the move below empties the vector.
    const std::size_t length = bytes.size();
    Reply stray{kGrab, std::move(bytes), length, std::nullopt};
    stray.unasked = true;
    return stray;
}

bool QuirkTiming::strayFollows(std::size_t frameNumber) const
{
    return quirks_.strayAfterFrame > 0 && quirks_.strayBytes > 0 &&
           frameNumber == static_cast<std::size_t>(quirks_.strayAfterFrame);
}

} // namespace sim
