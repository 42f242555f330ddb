// SPDX-License-Identifier: MIT
#include "platform/SerialDevice.h"

#include "platform/LowLatency.h"
#include "platform/SerialSpeed.h"
#include "platform/SystemError.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace serial {

struct Device::System {
    int fd = -1;
    int wakeRead = -1;
    int wakeWrite = -1;
    int lastFailure = 0; // errno
};

namespace {

int SetNonBlocking(int fd)
{
    const int flags = fcntl(fd, F_GETFL);
    if (flags == -1 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) == -1)
        return errno;
    return 0;
}

int CloseKeepingErrno(int fd, int code)
{
    ::close(fd);
    return code;
}

// Raw bytes, the receiver on, no modem control lines, no flow control. The speed stays.
// VMIN 1 with O_NONBLOCK: a read of an empty queue fails with EAGAIN, so that a read of
// nothing means the line hung up.
int MakeRaw(int fd)
{
    termios settings{};
    if (tcgetattr(fd, &settings) != 0)
        return errno;
    cfmakeraw(&settings);
    settings.c_cflag |= CLOCAL | CREAD;
    settings.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS);
    settings.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    settings.c_cc[VMIN] = 1;
    settings.c_cc[VTIME] = 0;
    return tcsetattr(fd, TCSANOW, &settings) == 0 ? 0 : errno;
}

bool SizeFlag(int dataBits, tcflag_t& flag)
{
    switch (dataBits) {
    case 5:
        flag = CS5;
        return true;
    case 6:
        flag = CS6;
        return true;
    case 7:
        flag = CS7;
        return true;
    case 8:
        flag = CS8;
        return true;
    default:
        return false;
    }
}

// The parity bits of c_cflag for `parity`; false where the system has no such parity.
bool ParityFlags(Parity parity, tcflag_t& flags)
{
    switch (parity) {
    case Parity::None:
        flags = 0;
        return true;
    case Parity::Even:
        flags = PARENB;
        return true;
    case Parity::Odd:
        flags = PARENB | PARODD;
        return true;
#ifdef CMSPAR
    case Parity::Mark:
        flags = PARENB | PARODD | CMSPAR;
        return true;
    case Parity::Space:
        flags = PARENB | CMSPAR;
        return true;
#endif
    default:
        return false;
    }
}

tcflag_t ParityMask()
{
    tcflag_t mask = PARENB | PARODD;
#ifdef CMSPAR
    mask |= CMSPAR;
#endif
    return mask;
}

Parity ParityOf(tcflag_t flags)
{
    if (!(flags & PARENB))
        return Parity::None;
#ifdef CMSPAR
    if (flags & CMSPAR)
        return (flags & PARODD) ? Parity::Mark : Parity::Space;
#endif
    return (flags & PARODD) ? Parity::Odd : Parity::Even;
}

int DataBitsOf(tcflag_t flags)
{
    switch (flags & CSIZE) {
    case CS5:
        return 5;
    case CS6:
        return 6;
    case CS7:
        return 7;
    default:
        return 8;
    }
}

void DrainWakePipe(int fd)
{
    char sink[64];
    while (::read(fd, sink, sizeof sink) > 0) {
    }
}

// The code, remembered when it is a failure.
int Noted(Device::System& system, int code)
{
    if (code != 0)
        system.lastFailure = code;
    return code;
}

Wait WaitFor(Device::System& system, short events, int timeoutMs, int& code)
{
    code = 0;
    if (system.fd == -1) {
        code = Noted(system, EBADF);
        return Wait::Failed;
    }
    pollfd fds[2] = {{system.fd, events, 0}, {system.wakeRead, POLLIN, 0}};
    const nfds_t count = system.wakeRead != -1 ? 2 : 1;
    for (;;) {
        const int ready = poll(fds, count, timeoutMs < 0 ? -1 : timeoutMs);
        if (ready < 0 && errno == EINTR)
            continue; // a signal the caller handles when the wait ends or at its next slice
        if (ready < 0) {
            code = Noted(system, errno);
            return Wait::Failed;
        }
        break;
    }
    if (count == 2 && fds[1].revents != 0) {
        DrainWakePipe(system.wakeRead);
        return Wait::Woken;
    }
    if (fds[0].revents & POLLNVAL) {
        code = Noted(system, EBADF);
        return Wait::Failed;
    }
    // A hang-up or an error shows as the next read's or write's own failure.
    if (fds[0].revents != 0)
        return Wait::Ready;
    return Wait::TimedOut;
}

} // namespace

namespace {

// The pipe wake() writes to and every wait watches; errno when the system has none to give.
int MakeWakePipe(Device::System& system)
{
    int ends[2];
    if (pipe(ends) != 0)
        return errno;
    system.wakeRead = ends[0];
    system.wakeWrite = ends[1];
    for (const int end : ends) {
        fcntl(end, F_SETFD, FD_CLOEXEC);
        SetNonBlocking(end);
    }
    return 0;
}

} // namespace

Device::Device() : system_(std::make_unique<System>())
{
    MakeWakePipe(*system_);
}

Device::~Device()
{
    close();
    if (system_->wakeRead != -1)
        ::close(system_->wakeRead);
    if (system_->wakeWrite != -1)
        ::close(system_->wakeWrite);
}

bool Device::isOpen() const
{
    return system_->fd != -1;
}

int Device::open(const std::string& path)
{
    close();
    system_->lastFailure = 0;
    if (path.empty())
        return Noted(*system_, ENOENT);
    // Without its wake pipe a stop or a close would wait for the end of a slice.
    if (system_->wakeRead == -1)
        if (const int code = MakeWakePipe(*system_))
            return Noted(*system_, code);
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd == -1)
        return Noted(*system_, errno);
    // Later openers are refused (root excepted); who opened it before us is the
    // caller's to find out.
    if (ioctl(fd, TIOCEXCL) != 0)
        return Noted(*system_, CloseKeepingErrno(fd, errno));
    if (const int code = MakeRaw(fd))
        return Noted(*system_, CloseKeepingErrno(fd, code));
    AskLowLatency(fd);
    system_->fd = fd;
    DrainWakePipe(system_->wakeRead);
    return 0;
}

void Device::close()
{
    if (system_->fd == -1)
        return;
    ioctl(system_->fd, TIOCNXCL);
    ::close(system_->fd);
    system_->fd = -1;
}

int Device::apply(const Framing& framing)
{
    const int fd = system_->fd;
    if (fd == -1)
        return Noted(*system_, EBADF);
    tcflag_t size = 0;
    tcflag_t parity = 0;
    if (framing.speed <= 0 || !SizeFlag(framing.dataBits, size) || !ParityFlags(framing.parity, parity) ||
        framing.stopBits == StopBits::OneAndHalf)
        return Noted(*system_, EINVAL);
    termios settings{};
    if (tcgetattr(fd, &settings) != 0)
        return Noted(*system_, errno);
    settings.c_cflag &= ~static_cast<tcflag_t>(CSIZE | ParityMask() | CSTOPB);
    settings.c_cflag |= size | parity | (framing.stopBits == StopBits::Two ? CSTOPB : 0);
    settings.c_iflag &= ~static_cast<tcflag_t>(INPCK | ISTRIP);
    return Noted(*system_, ApplyLine(fd, settings.c_iflag, settings.c_cflag, framing.speed));
}

int Device::current(Framing& framing) const
{
    const int fd = system_->fd;
    if (fd == -1)
        return Noted(*system_, EBADF);
    termios settings{};
    if (tcgetattr(fd, &settings) != 0)
        return Noted(*system_, errno);
    if (const int code = ReadSpeed(fd, framing.speed))
        return Noted(*system_, code);
    framing.dataBits = DataBitsOf(settings.c_cflag);
    framing.parity = ParityOf(settings.c_cflag);
    framing.stopBits = (settings.c_cflag & CSTOPB) ? StopBits::Two : StopBits::One;
    return 0;
}

Wait Device::waitForInput(int timeoutMs, int& code)
{
    return WaitFor(*system_, POLLIN, timeoutMs, code);
}

Wait Device::waitForRoom(int timeoutMs, int& code)
{
    return WaitFor(*system_, POLLOUT, timeoutMs, code);
}

namespace {

// Moves what the system takes now, in as many calls as it needs. A call that moves
// nothing, where an empty queue or a full one would have said EAGAIN, means the far end
// hung up.
template <typename Call> Transfer TransferNow(Device::System& system, std::size_t count, Call call)
{
    Transfer result;
    if (system.fd == -1) {
        result.code = Noted(system, EBADF);
        return result;
    }
    while (result.count < count) {
        const ssize_t moved = call(system.fd, result.count);
        if (moved > 0) {
            result.count += static_cast<std::size_t>(moved);
            continue;
        }
        if (moved < 0 && errno == EINTR)
            continue;
        if (moved < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        result.code = Noted(system, moved == 0 ? EIO : errno);
        break;
    }
    return result;
}

} // namespace

Transfer Device::read(std::uint8_t* buffer, std::size_t count)
{
    return TransferNow(*system_, count,
                       [&](int fd, std::size_t done) { return ::read(fd, buffer + done, count - done); });
}

Transfer Device::write(const std::uint8_t* bytes, std::size_t count)
{
    return TransferNow(*system_, count,
                       [&](int fd, std::size_t done) { return ::write(fd, bytes + done, count - done); });
}

int Device::discardInput()
{
    const int fd = system_->fd;
    if (fd == -1)
        return Noted(*system_, EBADF);
    return Noted(*system_, tcflush(fd, TCIFLUSH) == 0 ? 0 : errno);
}

int Device::handOverMs() const
{
    return system_->fd == -1 ? HandOverMs(-1) : HandOverMs(system_->fd);
}

void Device::wake()
{
    if (system_->wakeWrite == -1)
        return;
    const char byte = 1;
    [[maybe_unused]] const ssize_t ignored = ::write(system_->wakeWrite, &byte, 1);
}

unsigned long Device::lastSystemCode() const
{
    return static_cast<unsigned long>(system_->lastFailure);
}

std::string Device::lastSystemMessage() const
{
    return TrimSystemMessage(SystemMessageFor(system_->lastFailure));
}

} // namespace serial
