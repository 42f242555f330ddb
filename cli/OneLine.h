// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>

namespace cli {

// A message of the client is one line. Text the user gave that goes into one (a file
// name, an option's value) may hold line breaks and other control characters; here they
// show as escapes instead ("\n", "\t", "\x1B"), so the line stays one and a terminal
// takes no command from it. Bytes that are no UTF-8 stay as they are.
std::string OneLine(std::string_view text);

} // namespace cli
