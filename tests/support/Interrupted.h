// SPDX-License-Identifier: MIT
#pragma once

// A grab given up part way, as a program that is stopped leaves it: the grab command,
// the first `count` bytes of the frame taken off the line, and the rest left to come.

#include "link/Exchanges.h"
#include "link/Link.h"

#include <cstddef>
#include <cstdint>
#include <vector>

inline bool GiveUpAGrab(camlink::SerialLink& link, std::size_t count)
{
    if (RequestFrame(link) || link.setTimeouts({camlink::kReadTotalTimeoutMs, camlink::ReadTimeouts::kNoLimit}))
        return false;
    std::vector<std::uint8_t> head(count);
    return link.read(head.data(), head.size()).count == count;
}
