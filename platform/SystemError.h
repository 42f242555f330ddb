// SPDX-License-Identifier: MIT
#pragma once

#include <string>

// The operating system's own words for an error code.

// The system's message for an error code (an errno value); empty for code 0.
std::string SystemMessageFor(int code);

// Cuts trailing characters with codes up to 32 (blanks, line breaks) and trailing full
// stops, one after the other, so that a message reads as a box text or one line.
std::string TrimSystemMessage(std::string message);
