// SPDX-License-Identifier: MIT
#include "sim/Faults.h"

#include "sim/Scene.h"

#include <algorithm>
#include <limits>

namespace sim {
namespace {

using namespace std::chrono_literals;

// A hang-up discards what the program has not read yet, so the hang-up fault waits for
// the program to take its last bytes first, but not for ever. The settle time lets
// bytes still in the kernel's hands reach the program's input queue: the kernel hands
// them on from a worker thread of its own, which a loaded machine runs late (20 ms lost
// bytes under a parallel test run).
constexpr std::chrono::steady_clock::duration kHangUpSettle = 200ms;
constexpr std::chrono::steady_clock::duration kHangUpDrainLimit = 2s;

} // namespace

Faults::Faults(const AdapterOptions& options)
    : fault_(options.fault), faultBytes_(static_cast<std::size_t>(std::max(options.faultBytes, 0))),
      trickleMs_(options.trickleMs), pauseMs_(std::max(options.pauseMs, 0))
{
}

std::optional<std::size_t> Faults::pauseOffset() const
{
    if (fault_ != Fault::Pause)
        return std::nullopt;
    return faultBytes_;
}

int Faults::renderedRows(int pictureRows) const
{
    const std::size_t extra = fault_ == Fault::ExtraBytes ? faultBytes_ : 0;
    return pictureRows + static_cast<int>((extra + kColumns - 1) / kColumns);
}

std::size_t Faults::grabLength(std::size_t pictureBytes) const
{
    if (fault_ == Fault::ShortFrame)
        return std::min(faultBytes_, pictureBytes);
    if (fault_ == Fault::ExtraBytes)
        return pictureBytes + faultBytes_;
    return pictureBytes;
}

std::optional<std::chrono::steady_clock::duration> Faults::trickleInterval() const
{
    if (fault_ != Fault::Trickle)
        return std::nullopt;
    return std::chrono::milliseconds(std::max(trickleMs_, 1));
}

std::size_t Faults::bytesBeforeHangUp(std::size_t sentInAll) const
{
    if (fault_ != Fault::HangUp)
        return std::numeric_limits<std::size_t>::max();
    return faultBytes_ - std::min(faultBytes_, sentInAll);
}

bool Faults::hangUpDue(std::chrono::steady_clock::duration waited, const std::function<int()>& unreadByProgram)
{
    return waited >= kHangUpDrainLimit || (waited >= kHangUpSettle && unreadByProgram() <= 0);
}

} // namespace sim
