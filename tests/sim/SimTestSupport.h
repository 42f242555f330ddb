// SPDX-License-Identifier: MIT
#pragma once

// What the simulated adapter's tests share: the program's end of the line, an adapter
// started for one test, and the bytes a reply should hold.
#include "sim/Pty.h"
#include "sim/Scene.h"
#include "sim/SimAdapter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include <poll.h>
#include <unistd.h>

namespace simtest {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Bytes = std::vector<std::uint8_t>;
using sim::AdapterOptions;
using sim::Fault;
using sim::Registers;
using sim::SimAdapter;

inline constexpr std::size_t kFrameBytes = 120 * 128;
inline constexpr auto kGenerousTimeout = 5s;

inline Bytes Frame(std::uint64_t index, const Registers& registers = sim::kDefaultRegisters, int rows = 120)
{
    return sim::RenderFrame(index, registers, 1, rows);
}

inline Bytes SpotOf(const Bytes& frame)
{
    const auto spot = sim::ComputeSpot(frame);
    return {spot.begin(), spot.end()};
}

inline Bytes Concat(Bytes head, const Bytes& tail)
{
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

// The program's end of the line: the slave, opened the plain POSIX way, raw.
class ProgramEnd {
public:
    explicit ProgramEnd(const std::string& path, int bitsPerSecond = 115200) : fd_(OpenRawTerminal(path, bitsPerSecond))
    {
    }
    ~ProgramEnd() { CloseFd(fd_); }
    ProgramEnd(const ProgramEnd&) = delete;
    ProgramEnd& operator=(const ProgramEnd&) = delete;

    bool isOpen() const { return fd_ != -1; }

    void send(const std::string& bytes) { send(Bytes(bytes.begin(), bytes.end())); }
    void send(const Bytes& bytes)
    {
        ASSERT_EQ(write(fd_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }

    // Reads until `count` bytes came or `timeout` passed.
    Bytes read(std::size_t count, std::chrono::milliseconds timeout = 5000ms)
    {
        Bytes bytes;
        const auto deadline = Clock::now() + timeout;
        while (bytes.size() < count && Clock::now() < deadline) {
            pollfd line{fd_, POLLIN, 0};
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (poll(&line, 1, static_cast<int>(std::max<long>(left.count(), 0) + 1)) <= 0)
                continue;
            std::uint8_t buffer[4096];
            const ssize_t got = ::read(fd_, buffer, std::min(sizeof buffer, count - bytes.size()));
            if (got <= 0)
                break;
            bytes.insert(bytes.end(), buffer, buffer + got);
        }
        return bytes;
    }

    // True if nothing at all arrives for `quiet`.
    bool staysQuiet(std::chrono::milliseconds quiet = 200ms) { return read(1, quiet).empty(); }

    // True once the line reports that the far end hung up.
    bool seesHangUp()
    {
        pollfd line{fd_, POLLIN, 0};
        if (poll(&line, 1, 2000) <= 0 || !(line.revents & POLLHUP))
            return false;
        std::uint8_t byte = 0;
        return ::read(fd_, &byte, 1) <= 0;
    }

private:
    int fd_;
};

struct Started {
    explicit Started(AdapterOptions options) : adapter(options)
    {
        std::string error;
        ok = adapter.start(&error);
        EXPECT_TRUE(ok) << error;
    }
    SimAdapter adapter;
    bool ok = false;
};

inline AdapterOptions Unpaced()
{
    AdapterOptions options;
    options.paced = false;
    return options;
}

} // namespace simtest
