// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

class QEvent;

// Whether a key event is one of the ESC key.
bool IsEscapeKey(const QEvent* event);

// The state of the ESC key as the capture handlers poll it (KeyState.h), learnt
// from the events the program sees: it counts while a window of the program has the
// keyboard focus.
class EscapeKeyState {
public:
    // Follows the key, and the loss of the focus, which ends any press we saw begin.
    void track(const QEvent* event);

    // Forgets presses made so far: they were meant for no work that starts now.
    void forgetPresses() { pressedSinceQuery_ = false; }

    // Bit 15 while ESC is down, bit 0 when it was pressed since the previous query.
    std::int16_t take();
    // Whether take() would give a nonzero state now.
    bool pending() const { return down_ || pressedSinceQuery_; }

private:
    bool down_ = false;
    bool pressedSinceQuery_ = false;
};
