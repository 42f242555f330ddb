// SPDX-License-Identifier: MIT
#pragma once

// Frames rendered ahead: the simulated adapter renders the next grab's frame a band of
// rows at a time between turns of its serving loop, so that a grab's first byte never
// waits for a render and a render never holds up a tick or an arriving command.

#include "sim/Scene.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace sim {

// A frame as far as it has been rendered: `rows` rows in all, of which the first
// `pictureRows` are the camera's picture (the extra-bytes fault sends rows below it).
struct FrameRender {
    std::uint64_t index = 0;
    Registers registers{};
    int pictureRows = 0;
    int rows = 0;
    std::vector<std::uint8_t> bytes;

    bool done() const { return bytes.size() >= static_cast<std::size_t>(rows) * kColumns; }
    std::size_t pictureBytes() const { return static_cast<std::size_t>(pictureRows) * kColumns; }
    // Once done().
    std::span<const std::uint8_t> picture() const { return std::span(bytes).first(pictureBytes()); }
};

class Prerender {
public:
    Prerender(std::uint32_t seed, int pictureRows, int renderedRows);

    // The registers of the frames from now on; a change starts the frame ahead afresh.
    void setRegisters(const Registers& registers);

    // The next grab's frame as far as it got; the frame after it is the next one ahead.
    FrameRender takeNext();
    // The next grab's frame rendered to the end, left in place.
    const FrameRender& finishNext();

    // True while the frame ahead is not complete.
    bool aheadWanted() const;
    void renderAheadBand();

    // Renders one more band of `frame` / the rest of it.
    void renderBand(FrameRender& frame) const;
    void renderAll(FrameRender& frame) const;

private:
    bool aheadIsCurrent() const;
    FrameRender& next();
    void renderRows(FrameRender& frame, int rows) const;

    const std::uint32_t seed_;
    const int pictureRows_;
    const int renderedRows_;
    Registers registers_ = kDefaultRegisters;
    std::uint64_t frameIndex_ = 0;
    std::optional<FrameRender> ahead_;
};

} // namespace sim
