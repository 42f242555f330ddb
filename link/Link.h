// SPDX-License-Identifier: MIT
#pragma once

// One serial port, open exclusively, as an object: the link every face of the program
// (the window, the command-line client, the Python module) talks to the adapter through.
//
//   SerialLink link;
//   if (LinkError error = link.open("/dev/ttyUSB0", {.speed = 115200})) // or "COM1".."COM4"
//       ... error.step, error.code (errno), error.message, error.holders
//   link.setTimeouts(kAdapterTimeouts);
//   link.write(&command, 1);                          // WriteResult: count, error, stopped
//   ReadResult got = link.read(buffer, 15360, wait);  // count, error, stopped
//   link.close();                                     // the destructor closes too
//
// The protocol's exchanges (a whole frame, the spot reply, the register upload, a quiet
// line before the first command) are plain functions over a link: link/Exchanges.h.
//
// Every call returns its outcome as a value; nothing is kept anywhere but in the object,
// nothing global is touched, and no call reports to anyone. So two links on two ports
// work side by side, and a caller may release a lock of its own (Python's GIL) around
// any call.
//
// Threads: a link is used by one thread at a time. close() is the exception: any thread
// may call it, also while another waits in a call; that call ends at once with EBADF,
// and close() returns once it has. Reads and writes wait on the device itself; no event
// loop runs, and nothing is read while no call is made, so a line that keeps sending
// fills only the system's own bounded queue.
//
// Waiting: a read or write that must wait does so in slices of at most
// WaitControl::sliceMs, asking WaitControl::shouldStop before each; true ends the call at
// once with `stopped` set and whatever came. That is how Ctrl+C reaches a Python program
// within a tenth of a second, and how the window keeps painting while it waits.

#include "link/LineSettings.h"
#include "link/LinkError.h"
#include "platform/ComPorts.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace camlink {

// How long a read waits, in milliseconds.
struct ReadTimeouts {
    static constexpr std::int64_t kNoLimit = -1;
    // The read returns at the latest this long after it started; 0 returns what is there
    // without waiting, kNoLimit waits until every byte asked for has come.
    std::int64_t totalMs = 0;
    // Once a byte has come, the read returns when no next one comes within this long.
    std::int64_t intervalMs = kNoLimit;
};

// The adapter's time-outs, the window's too: the first byte within a second, and a read
// of several bytes returns after 100 ms without a next one.
constexpr std::int64_t kReadTotalTimeoutMs = 1000;
constexpr std::int64_t kReadIntervalTimeoutMs = 100;
constexpr ReadTimeouts kAdapterTimeouts{kReadTotalTimeoutMs, kReadIntervalTimeoutMs};

// How long a USB serial adapter usually holds received bytes (its latency timer).
constexpr std::int64_t kUsualHandOverMs = 16;

// What a caller does while a call waits on the line (see above). It runs on the calling
// thread, between slices; it may do anything but use the same link.
struct WaitControl {
    std::function<bool()> shouldStop;
    std::int64_t sliceMs = 100;
};

struct ReadResult {
    std::size_t count = 0; // bytes placed in the buffer
    LinkError error;       // the line went away, or the link is not open
    bool stopped = false;  // shouldStop ended the wait
};

struct WriteResult {
    std::size_t count = 0; // bytes the driver has taken
    LinkError error;
    bool stopped = false;
};

struct SettingsResult {
    LineSettings line;
    LinkError error;
};

class SerialLink {
public:
    SerialLink();
    ~SerialLink();
    SerialLink(SerialLink&&) noexcept;
    SerialLink& operator=(SerialLink&&) noexcept;
    SerialLink(const SerialLink&) = delete;
    SerialLink& operator=(const SerialLink&) = delete;

    // Opens `port` for reading and writing, shared with nobody: "COM1".."COM4" by the
    // mapping given (`comDevices`: the devices the face's --com1 .. --com4 named, the
    // system's ports behind the others; platform/ComPorts.h), or a device path: bytes, as the system
    // takes them, valid UTF-8 or not. The line is raw, at 9600 bit/s, 8N1, until configured;
    // what waited in the driver stays there (discardInput() drops it). A port that
    // another program holds (its lock file, or a device it opened first) fails with
    // EBUSY and names the holders. Closes whatever this link had open first.
    LinkError open(const std::string& port, const ComMapping& comDevices = ComMapping::System());
    // Opens and applies the line; a line the driver refuses closes the port again.
    LinkError open(const std::string& port, const LineSettings& line,
                   const ComMapping& comDevices = ComMapping::System());

    bool isOpen() const;
    // The device as given to open(), a COM name mapped to its device; empty before.
    std::string device() const;

    // Applies speed, data bits, parity and stop bits. Settings no driver can take
    // (IsValidLine) are refused as a whole with EINVAL and change nothing.
    LinkError configure(const LineSettings& line);
    SettingsResult settings() const;

    // The time-outs of every later read; until then a read returns what is there.
    LinkError setTimeouts(const ReadTimeouts& timeouts);
    ReadTimeouts timeouts() const;

    // Up to `count` bytes under the time-outs: returns when all have come, after the
    // interval without a next byte, or at the total time-out. A line that went away
    // fails at once, and so does every later call, with EIO.
    ReadResult read(std::uint8_t* buffer, std::size_t count, const WaitControl& wait = {});

    // Returns once the driver has taken every byte; writes have no time-out.
    WriteResult write(const std::uint8_t* bytes, std::size_t count, const WaitControl& wait = {});

    // Throws away what the driver holds received and not yet read.
    LinkError discardInput();

    // The longest the driver may hold received bytes before a read sees them, in ms: 0 on
    // a pseudo-terminal, a USB adapter's latency timer (1 once the port asked for low
    // latency, where the driver offers it), 16 where the system does not tell.
    std::int64_t handOverMs() const;

    // Closes the port and gives its lock file back. Any thread (see above).
    void close();

    // Ends the wait of the call in progress (or of the next one, if none waits) at once,
    // so that it asks its WaitControl::shouldStop without waiting out its slice. Any
    // thread, and a signal handler too: it only writes a byte to a pipe. Not while open()
    // runs on another thread.
    void wake();

private:
    class Port;
    std::unique_ptr<Port> port_;
};

} // namespace camlink
