// SPDX-License-Identifier: MIT
#pragma once

#include "link/Link.h"

#include <chrono>

// Ctrl+C reaches a Python program as a flag that its main thread turns into
// KeyboardInterrupt once it runs Python code again. While a call waits on the line with
// the GIL released, that would be only at the end of the wait: seconds later on a slow
// line. So a wait on Python's main thread asks Python every few hundredths of a second,
// taking the GIL for the moment it asks.
class Interruption {
public:
    // With the GIL held.
    Interruption();
    Interruption(const Interruption&) = delete;
    Interruption& operator=(const Interruption&) = delete;

    // The control for the link's waits; stops them once Python has an exception to raise.
    const camlink::WaitControl& wait() const { return wait_; }

    // With the GIL held again: raises what a signal handler raised (KeyboardInterrupt).
    static void raiseIfPending();

    // Notes which thread is Python's main thread; called when the module is imported.
    static void noteMainThread();

private:
    bool shouldStop();

    bool mainThread_;
    std::chrono::steady_clock::time_point lastAsked_;
    camlink::WaitControl wait_;
};
