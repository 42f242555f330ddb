// SPDX-License-Identifier: MIT
#pragma once

// A serial device opened with the system's own calls: raw bytes both ways, no flow
// control, no echo, nothing translated. Every call answers with the kind of failure as an
// errno value, 0 for success; lastSystemCode() and lastSystemMessage() tell the system's
// own code and words for it. One thread uses a device at a time; wake() is the exception:
// any thread may call it to end a wait at once.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace serial {

enum class Parity { None, Odd, Even, Mark, Space };
enum class StopBits { One, OneAndHalf, Two };

// What each byte looks like on the line.
struct Framing {
    int speed = 0; // bits per second
    int dataBits = 8;
    Parity parity = Parity::None;
    StopBits stopBits = StopBits::One;
};

enum class Wait {
    Ready,    // what was waited for is there
    TimedOut, // the time ran out first
    Woken,    // wake() was called
    Failed,   // the device went away or the system refused: see the code
};

struct Transfer {
    std::size_t count = 0; // bytes moved
    int code = 0;          // why the call stopped short, 0 when it only ran out of bytes or room
};

class Device {
public:
    Device();
    ~Device();
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    // Opens the device at `path` (bytes, as the system takes them; UTF-8 on Windows, where
    // "COMn" names the port \\.\COMn) for reading and writing, exclusively where the
    // system can refuse later openers (on Windows also against our own devices by the
    // port's name, for Wine), in raw mode; the speed stays what the driver had.
    int open(const std::string& path);
    bool isOpen() const;
    void close();

    // Applies the whole framing, or nothing: a value the driver cannot take gives EINVAL.
    int apply(const Framing& framing);
    int current(Framing& framing) const;

    // Waits until input waits (or the line hung up: the next read tells), `timeoutMs`
    // passes (negative: no limit) or wake() is called.
    Wait waitForInput(int timeoutMs, int& code);
    // The same for room to write.
    Wait waitForRoom(int timeoutMs, int& code);

    // Takes what waits, up to `count`, without waiting. A line that hung up gives EIO.
    Transfer read(std::uint8_t* buffer, std::size_t count);
    // Hands the driver what it takes now, without waiting.
    Transfer write(const std::uint8_t* bytes, std::size_t count);
    // Throws away what was received and not read.
    int discardInput();

    // The longest the driver may hold received bytes before a read sees them, in ms (a USB
    // adapter's latency timer; 0 for a pseudo-terminal). Open devices ask for low latency
    // where the driver offers it.
    int handOverMs() const;

    // Ends the wait in progress, or the next one, with Wait::Woken. Any thread.
    void wake();

    // The system's own number and words for the last failure, which may say more than
    // the errno value the calls give: on Windows GetLastError() and FormatMessage's text
    // (a port another program holds is "access denied" there, EBUSY here); elsewhere
    // the errno value and strerror's text. 0 and empty until something fails; open()
    // starts afresh.
    unsigned long lastSystemCode() const;
    std::string lastSystemMessage() const;

    // What the system keeps for the device: handles, pending transfers, the wake signal.
    // Each system's own, in SerialDevice_unix.cpp or SerialDevice_windows.cpp; opaque
    // elsewhere.
    struct System;

private:
    std::unique_ptr<System> system_;
};

} // namespace serial
