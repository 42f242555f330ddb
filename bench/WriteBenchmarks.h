// SPDX-License-Identifier: MIT
#pragma once

// How quickly written bytes reach the simulated adapter: a register upload ("Konf->")
// from its first byte to its last, and a single command from the write call to its
// arrival. Each takes a started adapter of its own.

#include "sim/SimAdapter.h"

#include <memory>

struct WriteFigures {
    int uploads = 0;
    double medianUploadSeconds = 0.0; // first to last of the nine bytes, as the adapter got them
    double worstUploadSeconds = 0.0;
    double medianCommandSeconds = 0.0; // the window sending "&", from the call to the byte at the adapter
    double worstCommandSeconds = 0.0;
    double medianCommandReturnSeconds = 0.0; // the window sending "&", from the call to its return
    bool complete = false;                   // every byte arrived
};

// `uploads` clicks of "Konf->" and as many spot commands, each after a pause long enough
// for the window's events to be due, on a link at `speed`.
WriteFigures MeasureWrites(std::unique_ptr<sim::SimAdapter> adapter, int speed, int uploads);
