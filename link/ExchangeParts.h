// SPDX-License-Identifier: MIT
#pragma once

// What the exchanges' files share among themselves; not part of link/'s interface.

#include "link/Exchanges.h"

#include <cstddef>
#include <cstdint>

namespace camlink {

namespace exchange_parts {

// One character's time on `line`, start and stop bits included.
double CharacterMs(const LineSettings& line);
// The line as the link has it set now (the defaults when it cannot tell).
LineSettings CurrentLine(SerialLink& link);
// The most one read takes of a reply: all of it, unless its blocks are wanted as they
// come; then what the line carries in kFrameBlockMs.
std::size_t ReadLimit(SerialLink& link, std::size_t count, const FrameBlocks& blocks);
// Bytes that wait now, or come within `windowMs`, belong to no reply: they are counted
// until the line falls quiet, and named in an EPROTO error of `step`. After a reply
// (LinkStep::Read), a line that never falls quiet is the settling's EBUSY instead.
LinkError CheckNothingMore(SerialLink& link, std::int64_t windowMs, LinkStep step, const WaitControl& wait,
                           bool& stopped);

} // namespace exchange_parts

} // namespace camlink
