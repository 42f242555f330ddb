// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

constexpr int VK_ESCAPE = 0x1B;

// The key state a capture polls between bytes: nonzero when the key is down now or was
// pressed since the previous query (which this query clears). Only ESC is watched.
//
// To learn of key presses at all, the query lets pending events through (EventPump.h),
// which also keeps the window painting while bytes stream in. It counts ESC pressed while a window of this program has the keyboard focus: not every
// desktop lets a program read the global key state.
std::int16_t GetAsyncKeyState(int virtualKey);
