// SPDX-License-Identifier: MIT
#include "platform/KeyState.h"

#include "platform/EventPump.h"
#include "platform/InputGate.h"

std::int16_t GetAsyncKeyState(int virtualKey)
{
    if (virtualKey != VK_ESCAPE)
        return 0;
    // Key presses are events: let them reach the gate first.
    LetPendingEventsThrough();
    return InputGate::instance().takeEscapeState();
}
