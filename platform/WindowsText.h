// SPDX-License-Identifier: MIT
#pragma once

#include <string>

// Windows' own texts as the rest of the program takes them: UTF-8 bytes.

// `length` UTF-16 units of `text`, or up to its terminating zero when `length` is -1.
std::string Utf8Of(const wchar_t* text, int length = -1);

// The system's words for a GetLastError() code, trimmed; "system error N" when it has none.
std::string WindowsMessage(unsigned long code);
