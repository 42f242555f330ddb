// SPDX-License-Identifier: MIT
#pragma once

#include <string>

// A folder for this user's small runtime files that no other user can write into, so that
// a name in it cannot be a link another user planted: XDG_RUNTIME_DIR where it is set
// and ours, else a folder of our own under the temporary folder. Empty when there is
// none to be had.
std::string PrivateRuntimeFolder();
