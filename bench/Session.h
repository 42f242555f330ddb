#pragma once

#include "sim/SimAdapter.h"

#include <memory>

// The program as the user has it after start-up and "verbinde": fresh windows on screen
// and the link open at `speed` on a simulated adapter standing behind "COM1".
class Session {
public:
    Session(sim::AdapterOptions options, int speed);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    sim::SimAdapter& adapter() { return *adapter_; }
    bool connected() const { return connected_; }

private:
    std::unique_ptr<sim::SimAdapter> adapter_;
    bool connected_ = false;
};
