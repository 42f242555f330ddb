// SPDX-License-Identifier: MIT
#include "bench/ReferenceReaders.h"

#include "bench/Child.h"
#include "bench/Stats.h"
#include "sim/SimAdapter.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sstream>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Reads series frames from a simulated adapter in the simplest ways, to give the capture loop
// something to be compared with. The two bare loops open the pty in raw mode, send a grab command
// per frame and fetch the answer byte by byte through ReadFrame; one measures throughput, the
// other the reading thread's CPU time. The pyserial variant leaves the reading to a Python child
// and parses the figures it prints. Problems are returned in the figures, not thrown.
constexpr std::uint8_t kGrab = '*';
// Applies to each byte anew, not to the whole frame.
constexpr int kReadTimeOutMs = 1000;

// Raw, and at `speed` unless it is B0 (a paced adapter sends at the speed it finds set).
int OpenRawSlave(const std::string& path, speed_t speed = B0)
{
    const int fd = open(path.c_str(), O_RDWR | O_NOCTTY);
    if (fd < 0)
        return -1;
    // Starts from the current settings so that fields not touched here keep their values. Raw mode
    // turns off echo, line editing and newline translation, which would otherwise alter pixel
    // bytes.
    termios settings{};
    tcgetattr(fd, &settings);
    cfmakeraw(&settings);
    if (speed != B0)
        cfsetspeed(&settings, speed);
    tcsetattr(fd, TCSANOW, &settings);
    return fd;
}

speed_t SpeedConstant(int bitsPerSecond)
{
    switch (bitsPerSecond) {
    case 115200:
        return B115200;
    case 230400:
        return B230400;
    default:
        // B0 marks a speed without a constant here. MeasureBareLoopCpu must reject it, because
        // OpenRawSlave would take it as "leave the speed alone".
        return B0;
    }
}

bool ReadOneByte(int fd, std::uint8_t& byte)
{
    // A timeout and a poll error both count as no byte.
    pollfd watched{fd, POLLIN, 0};
    if (poll(&watched, 1, kReadTimeOutMs) <= 0)
        return false;
    return read(fd, &byte, 1) == 1;
}

// Returns the bytes read: all of the frame unless the line fell silent.
int ReadFrame(int fd)
{
    // A grab that cannot be sent counts as an empty frame, which callers see as a short one.
    if (write(fd, &kGrab, 1) != 1)
        return 0;
    std::uint8_t byte = 0;
    int count = 0;
    while (count < kSeriesFrameBytes && ReadOneByte(fd, byte))
        ++count;
    return count;
}

double NumberAfter(const std::string& text, const std::string& key)
{
    // Looks for the key as a word of its own and reads the number behind it: in "frames 12 bytes
    // 196608" the key "bytes" gives 196608. A missing key gives 0.
    std::istringstream words(text);
    std::string word;
    double value = 0.0;
    while (words >> word)
        if (word == key && words >> value)
            return value;
    return 0.0;
}

} // namespace

ReaderFigures MeasureBareLoop(std::unique_ptr<sim::SimAdapter> adapter, double seconds)
{
    ReaderFigures figures;
    if (!adapter) {
        figures.problem = "no adapter";
        return figures;
    }
    const int fd = OpenRawSlave(adapter->devicePath());
    if (fd < 0) {
        figures.problem = std::strerror(errno);
        return figures;
    }
    bool complete = true;
    const auto start = BenchClock::now();
    double elapsed = 0.0;
    // Time is checked only between frames, so the last frame runs past the limit. Elapsed time
    // includes it, which keeps the rate a matter of bytes and time from the same frames.
    while (elapsed < seconds) {
        const int count = ReadFrame(fd);
        complete = complete && count == kSeriesFrameBytes;
        figures.bytes += count;
        ++figures.frames;
        elapsed = SecondsBetween(start, BenchClock::now());
    }
    close(fd);
    figures.bytesPerSecond = static_cast<double>(figures.bytes) / elapsed;
    figures.complete = complete;
    return figures;
}

ReaderCpuFigures MeasureBareLoopCpu(std::unique_ptr<sim::SimAdapter> adapter, int speed, int frames)
{
    ReaderCpuFigures figures;
    if (!adapter) {
        figures.problem = "no adapter";
        return figures;
    }
    const speed_t constant = SpeedConstant(speed);
    if (constant == B0) {
        figures.problem = "no line speed " + std::to_string(speed);
        return figures;
    }
    const int fd = OpenRawSlave(adapter->devicePath(), constant);
    if (fd < 0) {
        figures.problem = std::strerror(errno);
        return figures;
    }
    bool complete = true;
    // This clock counts the calling thread alone, so work done by other threads in the process
    // stays out of the figure.
    const double cpuStart = ThreadCpuSeconds();
    const auto wallStart = BenchClock::now();
    for (int i = 0; i < frames; ++i)
        complete = ReadFrame(fd) == kSeriesFrameBytes && complete;
    figures.wallSeconds = SecondsBetween(wallStart, BenchClock::now());
    figures.cpuSeconds = ThreadCpuSeconds() - cpuStart;
    close(fd);
    figures.frames = frames;
    figures.complete = complete && frames > 0;
    if (!figures.complete)
        figures.problem = "a frame came short";
    return figures;
}

ReaderFigures MeasurePyserial(std::unique_ptr<sim::SimAdapter> adapter, const std::string& python,
                              const std::string& script, double seconds)
{
    ReaderFigures figures;
    if (!adapter) {
        figures.problem = "no adapter";
        return figures;
    }
    ChildProcess child;
    if (!SpawnWithOutputPipe(
            {python, script, adapter->devicePath(), std::to_string(kSeriesFrameBytes), std::to_string(seconds)},
            child)) {
        figures.problem = "cannot start " + python;
        return figures;
    }
    int exitCode = -1;
    std::string errors;
    const std::string output = FinishChild(child, &exitCode, &errors);
    if (exitCode != 0) {
        figures.problem = python + " " + script + " exited with " + std::to_string(exitCode) + ": " + errors;
        return figures;
    }
    // Figures missing from the output come back as 0, and zero frames make the result incomplete
    // below.
    figures.frames = static_cast<int>(NumberAfter(output, "frames"));
    figures.bytes = static_cast<long long>(NumberAfter(output, "bytes"));
    const double elapsed = NumberAfter(output, "seconds");
    figures.bytesPerSecond = elapsed > 0 ? static_cast<double>(figures.bytes) / elapsed : 0.0;
    // Twelve frames must bring exactly 12 * 16384 = 196608 bytes. The product is formed in long
    // long so that long runs do not overflow an int.
    figures.complete =
        figures.frames > 0 && figures.bytes == static_cast<long long>(figures.frames) * kSeriesFrameBytes;
    return figures;
}
