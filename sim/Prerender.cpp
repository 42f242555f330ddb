// SPDX-License-Identifier: MIT
#include "sim/Prerender.h"

#include <algorithm>
#include <utility>

namespace sim {
namespace {

// Small enough that a band takes a fraction of a millisecond.
constexpr int kRowsPerBand = 4;

} // namespace

Prerender::Prerender(std::uint32_t seed, int pictureRows, int renderedRows)
    : seed_(seed), pictureRows_(pictureRows), renderedRows_(renderedRows)
{
}

void Prerender::setRegisters(const Registers& registers)
{
    // The frame rendered ahead is not dropped here: next() compares registers, so setting the same
    // values again keeps its rows.
    registers_ = registers;
}

FrameRender Prerender::takeNext()
{
    // next() picks the frame by frameIndex_, so the counter moves on only after the take. The
    // frame may be unfinished; its remaining rows are then the caller's to render.
    FrameRender frame = std::move(next());
    ahead_.reset();
    ++frameIndex_;
    return frame;
}

const FrameRender& Prerender::finishNext()
{
    FrameRender& frame = next();
    renderAll(frame);
    return frame;
}

bool Prerender::aheadWanted() const
{
    return !aheadIsCurrent() || !ahead_->done();
}

void Prerender::renderAheadBand()
{
    FrameRender& frame = next();
    if (!frame.done())
        renderBand(frame);
}

void Prerender::renderBand(FrameRender& frame) const
{
    renderRows(frame, kRowsPerBand);
}

void Prerender::renderAll(FrameRender& frame) const
{
    renderRows(frame, frame.rows);
}

bool Prerender::aheadIsCurrent() const
{
    return ahead_ && ahead_->index == frameIndex_ && ahead_->registers == registers_;
}

FrameRender& Prerender::next()
{
    if (!aheadIsCurrent()) {
        ahead_ = FrameRender{frameIndex_, registers_, pictureRows_, renderedRows_, {}};
        ahead_->bytes.reserve(static_cast<std::size_t>(renderedRows_) * kColumns);
    }
    return *ahead_;
}

void Prerender::renderRows(FrameRender& frame, int rows) const
{
    // The byte count marks the progress: the whole rows already there give the row to resume at.
    // With 10 rows and bands of 4, successive calls ask for 4, 4 and 2 rows.
    const int firstRow = static_cast<int>(frame.bytes.size() / kColumns);
    RenderRows(frame.index, frame.registers, seed_, firstRow, std::min(rows, frame.rows - firstRow), frame.bytes);
}

} // namespace sim
