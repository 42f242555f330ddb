// SPDX-License-Identifier: MIT
#pragma once

// How each of the simulated adapter's faults changes its answers. The adapter asks here
// and nowhere else what a fault does.

#include "sim/SimAdapter.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>

namespace sim {

class Faults {
public:
    explicit Faults(const AdapterOptions& options);

    // Silent: every command is recorded and dropped.
    bool answersNothing() const { return fault_ == Fault::Silent; }
    // Deaf to grab: a grab is recorded and dropped, other commands are answered.
    bool answersGrabs() const { return fault_ != Fault::DeafToGrab; }

    // Rows rendered for a grab: the picture, and the rows below it that extra bytes show.
    int renderedRows(int pictureRows) const;
    // How many bytes a grab sends: the picture, cut short or continued.
    std::size_t grabLength(std::size_t pictureBytes) const;

    // Trickle: answers go out one byte per interval instead of at the line's rate.
    std::optional<std::chrono::steady_clock::duration> trickleInterval() const;

    // Pause: where a frame stops for a while (a byte offset into the reply) and for how
    // long; none without the fault.
    std::optional<std::size_t> pauseOffset() const;
    std::chrono::milliseconds pauseLength() const { return std::chrono::milliseconds(pauseMs_); }

    // Chatter: bytes go out whenever no answer does.
    bool chatters() const { return fault_ == Fault::Chatter; }

    // Hang-up: how many more bytes may go out after `sentInAll`; when none, the line goes.
    std::size_t bytesBeforeHangUp(std::size_t sentInAll) const;
    // Whether the line may close `waited` after the last byte: once the program has read
    // what it was sent (`unreadByProgram` bytes left), but not for ever.
    static bool hangUpDue(std::chrono::steady_clock::duration waited, const std::function<int()>& unreadByProgram);

private:
    const Fault fault_;
    const std::size_t faultBytes_;
    const int trickleMs_;
    const int pauseMs_;
};

} // namespace sim
