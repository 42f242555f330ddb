// SPDX-License-Identifier: MIT
#pragma once

#include <QtGlobal>

// A handler that waits on the serial line keeps the GUI thread to itself. These let the
// pending events through now and then — repaints, timers, the desktop's pings, and the
// user's input, which the input gate holds back or records — so that the window stays
// alive without the handler giving up its thread.

// How often pending events go through while a handler waits, in milliseconds: often
// enough for more than 30 repaints a second and a fresh key state.
constexpr qint64 kEventPumpIntervalMs = 10;

// Processes pending events if the last time was at least a pump interval ago.
void LetPendingEventsThrough();

// How long a wait may block before events are due again, in milliseconds (0: now).
qint64 MillisecondsUntilEventsDue();
