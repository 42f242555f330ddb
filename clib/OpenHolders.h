// SPDX-License-Identifier: MIT
#pragma once

// The holders of a busy port as skarvelo_open_holders hands them out: kept per thread
// from that thread's last skarvelo_open, since a failed open leaves no handle to keep
// them in.

#include "skarvelo.h"

#include "link/LinkError.h"

#include <cstddef>
#include <vector>

namespace clib {

// Replaces the calling thread's holders with those of its open that just ended.
void KeepOpenHolders(const std::vector<camlink::PortHolding>& holding);
// How many the calling thread has; up to `capacity` of them into `holders`.
std::size_t FillOpenHolders(skarvelo_holder* holders, std::size_t capacity);

} // namespace clib
