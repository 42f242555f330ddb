// SPDX-License-Identifier: MIT
#pragma once

#include "sim/SimAdapter.h"

#include <memory>

// Starts a simulated adapter; null, with a message on stderr, on failure.
//
// Start adapters before the QApplication: a thread inherits the vector register state
// of the thread that creates it, and after Qt's start-up that state makes the adapter's
// floating-point frame rendering several times slower, which would count against the
// line. The program starts its demo adapter before Qt for the same reason.
std::unique_ptr<sim::SimAdapter> StartAdapter(sim::AdapterOptions options);

// The program as the user has it after start-up and "verbinde": fresh windows on screen
// and the link open at `speed` on `adapter`, standing behind "COM1".
class Session {
public:
    Session(std::unique_ptr<sim::SimAdapter> adapter, int speed);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    sim::SimAdapter& adapter() { return *adapter_; }
    bool connected() const { return connected_; }

private:
    std::unique_ptr<sim::SimAdapter> adapter_;
    bool connected_ = false;
};
