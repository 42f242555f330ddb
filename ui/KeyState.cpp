// SPDX-License-Identifier: MIT
#include "ui/KeyState.h"

#include "ui/runtime/EventPump.h"
#include "ui/runtime/InputGate.h"

std::int16_t GetAsyncKeyState(int virtualKey)
{
    if (virtualKey != VK_ESCAPE)
        return 0;
    // Key presses are events: let them reach the gate first.
    LetPendingEventsThrough();
    return InputGate::instance().takeEscapeState();
}
