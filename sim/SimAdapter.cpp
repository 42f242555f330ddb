// SPDX-License-Identifier: MIT
#include "sim/SimAdapter.h"

#include "sim/LineServer.h"
#include "sim/Pacing.h"
#include "sim/Pty.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace sim {
namespace {

// Runs the simulated adapter's lifetime. start() opens the pty, a descriptor of its own on the
// slave and a wake pipe, then serves them with a LineServer on a new thread. stop() writes to the
// pipe, joins the thread and only then closes the pipe. The server and the accessors share one
// record, whose own locking lets tests read it while the thread works.
bool MakePipe(int& readFd, int& writeFd)
{
    int fds[2];
    if (pipe(fds) != 0)
        return false;
    readFd = fds[0];
    writeFd = fds[1];
    for (int fd : fds) {
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
        fcntl(fd, F_SETFD, fcntl(fd, F_GETFD) | FD_CLOEXEC);
    }
    return true;
}

} // namespace

SimAdapter::SimAdapter(AdapterOptions options) : options_(options)
{
    // At least one row, so 0 or -5 becomes 1.
    options_.rows = std::max(options_.rows, 1);
}

SimAdapter::~SimAdapter()
{
    // Destroying a std::thread that is still joinable ends the process, and the thread uses this
    // object's members until it is joined.
    stop();
}

void SimAdapter::observe(std::function<void(std::uint8_t)> onReceived, std::function<void(const SentReply&)> onReplied)
{
    record_.observe(std::move(onReceived), std::move(onReplied));
}

bool SimAdapter::start(std::string* error)
{
    auto fail = [error](std::string message) {
        if (error != nullptr)
            *error = std::move(message);
        return false;
    };
    // `started_` stays set after stop(), so an adapter cannot be restarted. A failed start leaves
    // it false and may be tried again.
    if (started_)
        return fail("the adapter was already started");
    PtyPair pty;
    if (!OpenPtyPair(pty, error))
        return false;
    // Holding the slave open ourselves keeps the master from reporting a hang-up
    // while no program has the port open.
    int slaveFd = OpenRawTerminal(pty.slavePath, kFallbackBitsPerSecond);
    if (slaveFd == -1) {
        // The reason is copied out before the closes, which may change errno.
        const std::string reason = std::strerror(errno);
        CloseFd(pty.masterFd);
        return fail("opening " + pty.slavePath + ": " + reason);
    }
    if (!MakePipe(wakeReadFd_, wakeWriteFd_)) {
        const std::string reason = std::strerror(errno);
        CloseFd(pty.masterFd);
        CloseFd(slaveFd);
        return fail("pipe: " + reason);
    }
    started_ = true;
    devicePath_ = pty.slavePath;
    // The pty descriptors are captured by value because the locals end with this call. Options,
    // record and pipe are reached through `this`, so the object must outlive the thread.
    thread_ = std::thread(
        [this, master = pty.masterFd, slaveFd] { LineServer(options_, record_, master, slaveFd, wakeReadFd_).run(); });
    return true;
}

void SimAdapter::stop()
{
    // Covers an adapter that never started and a second call, such as the destructor's after an
    // explicit stop().
    if (!thread_.joinable())
        return;
    const std::uint8_t wake = 0;
    // Only a write interrupted by a signal is repeated.
    while (write(wakeWriteFd_, &wake, 1) < 0 && errno == EINTR) {
    }
    // Joined first, since the server was given the pipe's read end.
    thread_.join();
    CloseFd(wakeReadFd_);
    CloseFd(wakeWriteFd_);
}

std::vector<ReceivedByte> SimAdapter::received() const
{
    return record_.received();
}

std::vector<std::uint8_t> SimAdapter::receivedBytes() const
{
    return record_.receivedBytes();
}

std::vector<SentReply> SimAdapter::sent() const
{
    return record_.sent();
}

std::vector<std::uint8_t> SimAdapter::lastFrame() const
{
    return record_.lastFrame();
}

Registers SimAdapter::registers() const
{
    return record_.registers();
}

void SimAdapter::clearRecord()
{
    record_.clear();
}

bool SimAdapter::waitForReceived(std::size_t count, std::chrono::milliseconds timeout) const
{
    // Not for use inside an observer: that runs on the adapter's thread, which would be waiting
    // for bytes only it can record.
    return record_.waitForReceived(count, timeout);
}

bool SimAdapter::waitForReplies(std::size_t count, std::chrono::milliseconds timeout) const
{
    return record_.waitForReplies(count, timeout);
}

} // namespace sim
