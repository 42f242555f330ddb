// SPDX-License-Identifier: MIT
#pragma once

// The ESC key as a capture polls it: true when the key is down now or was pressed since
// the previous poll (which this poll clears).
//
// To learn of key presses at all, the poll lets pending events through (EventPump.h),
// which also keeps the window painting while bytes stream in. It counts ESC pressed while
// a window of this program has the keyboard focus: not every desktop lets a program read
// the keyboard's state.
bool PollEscapeKey();

// Whether the next poll will be true, without clearing anything; lets pending events
// through first, as the poll does.
bool EscapeKeyPending();
