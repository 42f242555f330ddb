// SPDX-License-Identifier: MIT
#pragma once

#include <string>

namespace web {

// Opens the user's browser at `url`, the server's own address (never anything a request
// brought). False if no browser could be started.
bool OpenBrowser(const std::string& url);

} // namespace web
