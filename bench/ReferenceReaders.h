#pragma once

#include <string>

// Readers to hold the capture loop against: the same series frames from the same
// unpaced adapter, one byte per call, without painting.

struct ReaderFigures {
    double bytesPerSecond = 0.0;
    long long bytes = 0;
    int frames = 0;
    bool complete = false;
    std::string problem; // why there are no figures
};

// A C loop of poll() and one-byte read() on the raw pty, for at least `seconds`.
ReaderFigures MeasureBareLoop(double seconds);

// A pyserial reader in a Python child process, for at least `seconds`.
ReaderFigures MeasurePyserial(const std::string& python, const std::string& script, double seconds);
