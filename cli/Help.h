// SPDX-License-Identifier: MIT
#pragma once

#include "cli/Grammar.h"

#include <string>

// The help texts, made from the grammar.
namespace cli {

// "skarvelo-cli --help": the commands, the port options, the exit statuses.
std::string OverviewText();

// "skarvelo-cli COMMAND --help": its usage, what it does and its options.
std::string CommandHelp(const CommandEntry& command);

} // namespace cli
