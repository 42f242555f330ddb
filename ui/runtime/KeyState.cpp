// SPDX-License-Identifier: MIT
#include "ui/runtime/KeyState.h"

#include "ui/runtime/EventPump.h"
#include "ui/runtime/InputGate.h"

bool PollEscapeKey()
{
    // Key presses are events: let them reach the gate first.
    LetPendingEventsThrough();
    return InputGate::instance().takeEscapeState() != 0;
}

bool EscapeKeyPending()
{
    LetPendingEventsThrough();
    return InputGate::instance().escapePending();
}
