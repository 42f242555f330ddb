// SPDX-License-Identifier: MIT
#pragma once

// A program that gives a reply up part way (Ctrl+C inside a frame) leaves the adapter
// sending the rest, maybe after a pause, when the program is gone. A session that closes
// so leaves a note for the device, and the next session to open it within the note's
// time settles the line fully instead of opening fast. A note is a small file in the
// user's private runtime folder (platform/PrivateFolder.h), taken away by the next open.

#include <cstdint>
#include <string>

namespace camlink {

// The rest of a reply may come on `device` for up to `forMs` from now.
void LeaveUnsettledNote(const std::string& device, std::int64_t forMs);

// Whether a note for `device` still holds; the note is taken away either way.
bool TakeUnsettledNote(const std::string& device);

} // namespace camlink
