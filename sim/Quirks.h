// SPDX-License-Identifier: MIT
#pragma once

// Timing quirks of the simulated adapter (AdapterOptions::quirks): a microcontroller that
// sends a frame in bursts, a row at a time with a gap after each; a frame whose last byte
// comes late; and, once, bytes nobody asked for after a given frame, either right after
// it or in the gap that follows. Holds keep the line quiet; whatever comes next (the
// rest of the reply, the stray, the next reply) waits for them.

#include "sim/Commands.h"
#include "sim/SimAdapter.h"

#include <chrono>
#include <cstddef>
#include <optional>

namespace sim {

class QuirkTiming {
public:
    explicit QuirkTiming(const Quirks& quirks) : quirks_(quirks) {}

    // How long `reply` holds before its byte at `offset`; zero for none.
    std::chrono::milliseconds holdBefore(const Reply& reply, std::size_t offset) const;
    // The next offset after `from` (or at it, unless it was held there already) where
    // `reply` holds; its length when none.
    std::size_t nextHold(const Reply& reply, std::size_t from, bool heldAtFrom) const;
    // How long the line stays quiet after `reply` ended, the `frameNumber`-th frame
    // (from 1) if it is a grab's: the gap after its last row, or the stray's delay.
    std::chrono::milliseconds quietAfter(const Reply& reply, std::size_t frameNumber) const;
    // The stray that follows the `frameNumber`-th frame, if any.
    std::optional<Reply> strayAfter(std::size_t frameNumber) const;

private:
    bool strayFollows(std::size_t frameNumber) const;

    const Quirks quirks_;
};

} // namespace sim
