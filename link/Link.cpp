// SPDX-License-Identifier: MIT
#include "link/Link.h"

#include "link/LineFraming.h"
#include "link/OpenRefusal.h"
#include "platform/ComPorts.h"
#include "platform/DevicePaths.h"
#include "platform/PortHolders.h"
#include "platform/SerialDevice.h"
#include "platform/SerialLocks.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <limits>
#include <mutex>

namespace camlink {

namespace {

using Clock = std::chrono::steady_clock;

// How long the next wait of a read may last (ReadTimeouts::kNoLimit: no limit).
std::int64_t NextWait(const ReadTimeouts& timeouts, std::size_t received, std::int64_t elapsed)
{
    std::int64_t wait = timeouts.totalMs == ReadTimeouts::kNoLimit
                            ? ReadTimeouts::kNoLimit
                            : std::max<std::int64_t>(timeouts.totalMs - elapsed, 0);
    if (received > 0 && timeouts.intervalMs != ReadTimeouts::kNoLimit)
        wait = wait == ReadTimeouts::kNoLimit ? timeouts.intervalMs : std::min(wait, timeouts.intervalMs);
    return wait;
}

// A port starts with the line every port object has before anyone sets it.
constexpr LineSettings kLineAtOpen{9600, 8, LineParity::None, LineStopBits::One};

std::int64_t MillisecondsSince(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

} // namespace

// Every call holds `calls_` while it runs, so that a close from another thread waits for
// the call in progress, which it first wakes: the call ends at once with EBADF, and the
// device is closed under nobody. The lock is recursive for a close made from within a
// call's own WaitControl (a Python signal handler): that call then finds its device gone.
class SerialLink::Port {
public:
    explicit Port(const std::string& device) : device_(device) {}
    ~Port() { close(); }

    LinkError open(const std::string& resolved);

    bool usable() const { return usable_; }

    ReadResult read(std::uint8_t* buffer, std::size_t count, const WaitControl& wait);
    WriteResult write(const std::uint8_t* bytes, std::size_t count, const WaitControl& wait);

    LinkError configure(const LineSettings& line)
    {
        const std::lock_guard guard(calls_);
        if (unusableCode() != 0)
            return unusableError(LinkStep::Settings);
        if (!IsValidLine(line))
            return MakeLinkError(LinkStep::Settings, EINVAL);
        if (const int code = line_.apply(FramingOf(line)))
            return deviceError(LinkStep::Settings, code);
        return {};
    }

    SettingsResult settings()
    {
        const std::lock_guard guard(calls_);
        if (unusableCode() != 0)
            return {{}, unusableError(LinkStep::Settings)};
        serial::Framing framing;
        if (const int code = line_.current(framing))
            return {{}, deviceError(LinkStep::Settings, code)};
        return {LineOf(framing), {}};
    }

    LinkError setTimeouts(const ReadTimeouts& timeouts)
    {
        const std::lock_guard guard(calls_);
        if (unusableCode() != 0)
            return unusableError(LinkStep::Timeouts);
        timeouts_ = timeouts;
        return {};
    }

    ReadTimeouts timeouts()
    {
        const std::lock_guard guard(calls_);
        return timeouts_;
    }

    LinkError discardInput()
    {
        const std::lock_guard guard(calls_);
        if (unusableCode() != 0)
            return unusableError(LinkStep::Discard);
        if (const int code = line_.discardInput())
            return deviceError(LinkStep::Discard, code);
        return {};
    }

    std::int64_t handOverMs()
    {
        const std::lock_guard guard(calls_);
        return line_.handOverMs();
    }

    // Any thread.
    void close()
    {
        closing_ = true;
        line_.wake();
        const std::lock_guard guard(calls_);
        shut();
        closing_ = false;
    }

    const std::string& device() const { return device_; }

    void wake() { line_.wake(); }

private:
    // 0 while the device is open; otherwise why it is not.
    int unusableCode() const
    {
        if (line_.isOpen() && !closing_)
            return 0;
        return goneCode_ != 0 ? goneCode_ : EBADF;
    }

    // Why the device is not open, as `step`'s error: the line that went away, in the
    // system's words for it, or a port that was closed.
    LinkError unusableError(LinkStep step) const
    {
        return goneCode_ != 0 ? MakeLinkError(step, goneCode_, gone_) : MakeLinkError(step, EBADF);
    }

    // The device's last failure, of kind `code`, with the system's own code and words.
    LinkError deviceError(LinkStep step, int code) const { return MakeLinkError(step, code, deviceFailure()); }

    SystemFailure deviceFailure() const { return {line_.lastSystemCode(), line_.lastSystemMessage()}; }

    // The line went away. The system's code varies with the device (EIO, ENXIO, a read of
    // nothing); the line is gone all the same, and every later call fails as a read or
    // write on it would: with EIO, and the system's words for what ended it.
    void hangUp()
    {
        goneCode_ = EIO;
        gone_ = deviceFailure();
        shut();
    }

    void shut()
    {
        usable_ = false;
        line_.close();
        ReleaseSerialLock(lockPath_);
        lockPath_.clear();
    }

    bool waitFor(bool forInput, std::int64_t milliseconds, const WaitControl& wait, bool& stopped);
    // One wait of at most `sliceMs` (negative: no limit); false when the device failed.
    serial::Wait waitOnce(bool forInput, std::int64_t sliceMs);

    std::recursive_mutex calls_;
    std::atomic<bool> closing_{false};
    std::atomic<bool> usable_{false};
    serial::Device line_;
    std::string lockPath_;
    std::string device_; // as given, for messages
    ReadTimeouts timeouts_;
    int goneCode_ = 0;
    SystemFailure gone_;
};

// Takes the lock file, then the device, and makes sure nobody else has it: the lock file
// and the exclusive open keep out whoever comes later, the search for other openers
// finds whoever came first.
LinkError SerialLink::Port::open(const std::string& resolved)
{
    const std::lock_guard guard(calls_);
    const LockRefusal lock = TakeSerialLock(resolved);
    if (lock.code != 0)
        return LockRefused(device_, resolved, lock);
    lockPath_ = lock.lockPath;
    if (const int code = line_.open(resolved)) {
        const SystemFailure system = deviceFailure();
        shut();
        return DeviceRefused(device_, resolved, code, system);
    }
    const std::vector<PortHolder> holders = OtherHoldersOf(resolved);
    if (!holders.empty()) {
        shut();
        return BusyError(device_, holders);
    }
    usable_ = true;
    return {};
}

serial::Wait SerialLink::Port::waitOnce(bool forInput, std::int64_t sliceMs)
{
    const int timeout = sliceMs < 0 ? -1 : int(std::min<std::int64_t>(sliceMs, std::numeric_limits<int>::max()));
    int code = 0;
    const serial::Wait outcome = forInput ? line_.waitForInput(timeout, code) : line_.waitForRoom(timeout, code);
    if (outcome == serial::Wait::Failed && code != EBADF)
        hangUp();
    return outcome;
}

// Waits until input arrives (or, `forInput` false, the driver takes more), the line goes
// away, the time is up (ReadTimeouts::kNoLimit: no limit), the link is closed or the
// caller stops it; in slices when the caller wants a say in between.
bool SerialLink::Port::waitFor(bool forInput, std::int64_t milliseconds, const WaitControl& wait, bool& stopped)
{
    const Clock::time_point start = Clock::now();
    for (;;) {
        if (unusableCode() != 0)
            return false;
        if (wait.shouldStop && wait.shouldStop()) {
            stopped = true;
            return false;
        }
        std::int64_t slice = ReadTimeouts::kNoLimit;
        if (milliseconds != ReadTimeouts::kNoLimit) {
            slice = milliseconds - MillisecondsSince(start);
            if (slice <= 0)
                return false;
        }
        if (wait.shouldStop) {
            const std::int64_t most = std::max<std::int64_t>(1, wait.sliceMs);
            slice = slice == ReadTimeouts::kNoLimit ? most : std::min(slice, most);
        }
        switch (waitOnce(forInput, slice)) {
        case serial::Wait::Ready:
            return true;
        case serial::Wait::Failed:
            return false;
        case serial::Wait::TimedOut:
        case serial::Wait::Woken:
            break;
        }
    }
}

ReadResult SerialLink::Port::read(std::uint8_t* buffer, std::size_t count, const WaitControl& wait)
{
    const std::lock_guard guard(calls_);
    ReadResult result;
    const Clock::time_point start = Clock::now();
    while (unusableCode() == 0) {
        const serial::Transfer got = line_.read(buffer + result.count, count - result.count);
        result.count += got.count;
        if (got.code != 0) {
            hangUp();
            break;
        }
        if (result.count == count)
            break;
        const std::int64_t next = NextWait(timeouts_, result.count, MillisecondsSince(start));
        if (next == 0 || !waitFor(true, next, wait, result.stopped))
            break;
    }
    if (unusableCode() != 0)
        result.error = unusableError(LinkStep::Read);
    return result;
}

WriteResult SerialLink::Port::write(const std::uint8_t* bytes, std::size_t count, const WaitControl& wait)
{
    const std::lock_guard guard(calls_);
    WriteResult result;
    int failure = 0;
    while (unusableCode() == 0 && result.count < count) {
        const serial::Transfer put = line_.write(bytes + result.count, count - result.count);
        result.count += put.count;
        if (put.code == EIO || put.code == ENXIO || put.code == EPIPE) {
            hangUp();
            break;
        }
        if (put.code != 0) {
            failure = put.code;
            break;
        }
        if (result.count < count && !waitFor(false, ReadTimeouts::kNoLimit, wait, result.stopped))
            break;
    }
    if (result.stopped || result.count == count)
        return result;
    if (unusableCode() != 0)
        result.error = unusableError(LinkStep::Write);
    else
        result.error = failure != 0 ? deviceError(LinkStep::Write, failure) : MakeLinkError(LinkStep::Write, EIO);
    return result;
}

SerialLink::SerialLink() = default;
SerialLink::~SerialLink() = default;
SerialLink::SerialLink(SerialLink&&) noexcept = default;
SerialLink& SerialLink::operator=(SerialLink&&) noexcept = default;

LinkError SerialLink::open(const std::string& port, const ComMapping& comDevices)
{
    close();
    port_.reset();
    // "COM" and a number: a name the program maps, even where no device stands behind it.
    const std::string device = ComPortNumber(port) > 0 ? ComDevice(port, comDevices.named) : port;
    if (device.empty())
        return MakeLinkError(LinkStep::Open, ENOENT);
    // The system would take the name only up to a NUL: that is another device.
    if (device.find('\0') != std::string::npos)
        return MakeLinkError(LinkStep::Open, EINVAL);
    auto opening = std::make_unique<Port>(device);
    LinkError error = opening->open(ResolvedPath(device));
    if (!error)
        error = opening->configure(kLineAtOpen);
    if (!error)
        port_ = std::move(opening);
    return error;
}

LinkError SerialLink::open(const std::string& port, const LineSettings& line, const ComMapping& comDevices)
{
    if (const LinkError error = open(port, comDevices))
        return error;
    const LinkError error = configure(line);
    if (error)
        close();
    return error;
}

bool SerialLink::isOpen() const
{
    return port_ && port_->usable();
}

std::string SerialLink::device() const
{
    return port_ ? port_->device() : std::string();
}

LinkError SerialLink::configure(const LineSettings& line)
{
    return port_ ? port_->configure(line) : MakeLinkError(LinkStep::Settings, EBADF);
}

SettingsResult SerialLink::settings() const
{
    return port_ ? port_->settings() : SettingsResult{{}, MakeLinkError(LinkStep::Settings, EBADF)};
}

LinkError SerialLink::setTimeouts(const ReadTimeouts& timeouts)
{
    return port_ ? port_->setTimeouts(timeouts) : MakeLinkError(LinkStep::Timeouts, EBADF);
}

ReadTimeouts SerialLink::timeouts() const
{
    return port_ ? port_->timeouts() : ReadTimeouts{};
}

ReadResult SerialLink::read(std::uint8_t* buffer, std::size_t count, const WaitControl& wait)
{
    if (!port_)
        return {0, MakeLinkError(LinkStep::Read, EBADF), false};
    return port_->read(buffer, count, wait);
}

WriteResult SerialLink::write(const std::uint8_t* bytes, std::size_t count, const WaitControl& wait)
{
    if (!port_)
        return {0, MakeLinkError(LinkStep::Write, EBADF), false};
    return port_->write(bytes, count, wait);
}

std::int64_t SerialLink::handOverMs() const
{
    return port_ ? port_->handOverMs() : kUsualHandOverMs;
}

LinkError SerialLink::discardInput()
{
    return port_ ? port_->discardInput() : MakeLinkError(LinkStep::Discard, EBADF);
}

void SerialLink::close()
{
    if (port_)
        port_->close();
}

void SerialLink::wake()
{
    if (Port* port = port_.get())
        port->wake();
}

} // namespace camlink
