#pragma once

// The program's own capture loop (ReceiveFrame) against the simulated adapter, with
// windows on screen and every byte painted.

struct PacedFrameFigures {
    int speed = 0;
    int frames = 0;
    double medianSeconds = 0.0;        // grab command to the last block painted
    double wireSeconds = 0.0;          // 15,360 bytes at speed / 10 bytes per second
    double adapterMedianSeconds = 0.0; // grab command received to last byte written
    bool complete = false;             // every frame came in full, with no time-out
};

// Single frames of 15,360 bytes from a paced adapter at `speed`.
PacedFrameFigures MeasurePacedFrames(int speed, int frames);

struct ThroughputFigures {
    double bytesPerSecond = 0.0;
    long long bytes = 0;
    int frames = 0;
    bool complete = false;
};

// Series frames from an unpaced adapter, for at least `seconds`.
ThroughputFigures MeasureCaptureThroughput(double seconds);

struct CpuFigures {
    int frames = 0;
    double cpuSeconds = 0.0;  // of the GUI thread alone
    double wallSeconds = 0.0;
    bool complete = false;
};

// A paced series at `speed`: the GUI thread's CPU time against the wall time.
CpuFigures MeasureSeriesCpu(int speed, int frames);
