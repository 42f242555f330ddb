// SPDX-License-Identifier: MIT
#include "platform/SerialDevice.h"

#include "platform/WindowsText.h"
#include "platform/SystemError.h"

#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// Every transfer is overlapped, with an event of its own, so that a wait can watch the
// wake event beside it. The wait for input is a one-byte read kept in flight: it ends
// when a byte arrives, and the byte is held for the next read().

namespace serial {

struct Device::System {
    HANDLE port = INVALID_HANDLE_VALUE;
    HANDLE claim = nullptr;     // the port's name as a mutex, held while it is open
    HANDLE wakeEvent = nullptr; // auto-reset: one wake ends one wait

    OVERLAPPED probe{};
    bool probePending = false;
    std::uint8_t held = 0;
    bool holding = false;
    int probeFailure = 0; // errno, for the next read()

    OVERLAPPED take{}; // reads of bytes already received

    OVERLAPPED sending{};
    bool writePending = false;
    std::vector<std::uint8_t> outgoing; // the pending write's bytes, until it ends
    int writeFailure = 0;               // errno, for the next write()

    DWORD lastError = 0;
};

namespace {

using Clock = std::chrono::steady_clock;

// Reads wait at most this long for bytes the driver has already counted as received.
constexpr DWORD kTakeLimitMs = 1000;
// A write still going out when the port closes gets this long to finish (a command of a
// few bytes takes milliseconds); a transfer cancelled, this long to end.
constexpr DWORD kDrainLimitMs = 1000;
constexpr DWORD kCancelLimitMs = 1000;
// How soon to look again when a driver ends the wait for input at once with nothing.
constexpr DWORD kProbeAgainMs = 10;

enum class When { Opening, Open };

// The errno value a system code stands for. Windows refuses a port another program holds
// as access denied (Wine: a sharing violation): busy, for whoever opens it. A device
// that is not a serial port fails the first serial call, as ENOTTY does elsewhere. On an
// open port, access denied and most other failures mean the device went away (a USB
// adapter pulled out).
int ErrnoFor(DWORD error, When when)
{
    switch (error) {
    case ERROR_SUCCESS:
        return 0;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_BAD_NETPATH:
        return ENOENT;
    case ERROR_ACCESS_DENIED:
        return when == When::Opening ? EBUSY : EIO;
    case ERROR_SHARING_VIOLATION:
        return EBUSY;
    case ERROR_INVALID_FUNCTION:
    case ERROR_NOT_SUPPORTED:
        return when == When::Opening ? ENOTTY : EINVAL;
    case ERROR_INVALID_PARAMETER:
        return EINVAL;
    case ERROR_INVALID_HANDLE: // Wine, for a file that is not a serial port
        return when == When::Opening ? ENOTTY : EBADF;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
    case ERROR_NO_SYSTEM_RESOURCES:
        return ENOMEM;
    default: // ERROR_OPERATION_ABORTED, ERROR_BAD_COMMAND, ERROR_DEVICE_REMOVED, ERROR_GEN_FAILURE ...
        return EIO;
    }
}

// Keeps the system's code for lastSystemCode() and gives the errno value.
int Failed(Device::System& system, DWORD error, When when = When::Open)
{
    system.lastError = error;
    return ErrnoFor(error, when);
}

// "COM1", "COM12" ..., any case: a port by the system's name for it, which opens only as
// \\.\COMn from COM10 on.
bool IsComName(const std::string& path)
{
    if (path.size() < 4 || path.size() > 6)
        return false;
    for (std::size_t i = 0; i < 3; ++i)
        if ((path[i] & ~0x20) != "COM"[i])
            return false;
    return std::all_of(path.begin() + 3, path.end(), [](char c) { return c >= '0' && c <= '9'; }) && path[3] != '0';
}

// The path as CreateFileW takes it; false for bytes that are not UTF-8 or hold a NUL.
bool SystemPath(const std::string& path, std::wstring& wide)
{
    const std::string named = IsComName(path) ? "\\\\.\\" + path : path;
    if (named.find('\0') != std::string::npos)
        return false;
    const int size = static_cast<int>(named.size());
    const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, named.data(), size, nullptr, 0);
    if (length <= 0)
        return false;
    wide.assign(static_cast<std::size_t>(length), L'\0');
    return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, named.data(), size, wide.data(), length) == length;
}

// Windows keeps every later opener of a serial port out, but Wine applies the sharing
// rules to files and folders only. The port's name, held as a mutex while the port is
// open, keeps two of our devices off one port there too, in one process or in several of
// the session. Case as Windows ignores it; a backslash may not stand in the name, and
// the name has at most MAX_PATH characters, so a long path gives its end.
std::wstring ClaimName(std::wstring path)
{
    constexpr std::size_t kLongest = 200;
    if (path.size() > kLongest)
        path.erase(0, path.size() - kLongest);
    CharUpperBuffW(path.data(), static_cast<DWORD>(path.size()));
    std::replace(path.begin(), path.end(), L'\\', L'/');
    return L"Local\\skarvelo-serial-port:" + path;
}

// The claim on the port, or nullptr with the reason in `error`.
HANDLE ClaimPort(const std::wstring& path, DWORD& error)
{
    const HANDLE claim = CreateMutexW(nullptr, FALSE, ClaimName(path).c_str());
    error = GetLastError();
    if (claim != nullptr && error != ERROR_ALREADY_EXISTS) {
        error = 0;
        return claim;
    }
    if (claim != nullptr) {
        CloseHandle(claim);
        error = ERROR_SHARING_VIOLATION; // what the system says of a file in use
    }
    return nullptr;
}

// Raw bytes: binary, no parity check, no flow control of either kind, nothing replaced
// or dropped, errors that do not stop later transfers; DTR and RTS up, as a POSIX open
// leaves them. Speed and framing stay. A read gives what was received; with nothing
// there it waits for the first byte (the wait for input is such a read).
BOOL MakeRaw(HANDLE port)
{
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!GetCommState(port, &dcb))
        return FALSE;
    dcb.fBinary = TRUE;
    dcb.fParity = FALSE;
    dcb.fOutxCtsFlow = FALSE;
    dcb.fOutxDsrFlow = FALSE;
    dcb.fDtrControl = DTR_CONTROL_ENABLE;
    dcb.fDsrSensitivity = FALSE;
    dcb.fTXContinueOnXoff = TRUE;
    dcb.fOutX = FALSE;
    dcb.fInX = FALSE;
    dcb.fErrorChar = FALSE;
    dcb.fNull = FALSE;
    dcb.fRtsControl = RTS_CONTROL_ENABLE;
    dcb.fAbortOnError = FALSE;
    if (!SetCommState(port, &dcb))
        return FALSE;
    COMMTIMEOUTS timeouts{};
    timeouts.ReadIntervalTimeout = MAXDWORD;
    timeouts.ReadTotalTimeoutMultiplier = MAXDWORD;
    timeouts.ReadTotalTimeoutConstant = MAXDWORD - 1;
    if (!SetCommTimeouts(port, &timeouts))
        return FALSE;
    DWORD errors = 0;
    return ClearCommError(port, &errors, nullptr);
}

// The outcome of an overlapped transfer, false while it is still in flight.
bool Ended(HANDLE port, OVERLAPPED& transfer, DWORD& count, DWORD& error)
{
    count = 0;
    if (GetOverlappedResult(port, &transfer, &count, FALSE)) {
        error = 0;
        return true;
    }
    error = GetLastError();
    return error != ERROR_IO_INCOMPLETE;
}

// Cancels a transfer in flight and waits, a while, for it to end; what it moved is lost.
void Abandon(HANDLE port, OVERLAPPED& transfer, bool& pending)
{
    if (!pending)
        return;
    CancelIoEx(port, &transfer);
    WaitForSingleObject(transfer.hEvent, kCancelLimitMs);
    DWORD count = 0;
    DWORD error = 0;
    Ended(port, transfer, count, error);
    pending = false;
}

bool StillThere(HANDLE port)
{
    DWORD errors = 0;
    return ClearCommError(port, &errors, nullptr) != FALSE;
}

// The system cancels the transfers of a thread that ends; a later caller's thread takes
// up the line where it stopped, so such a cancel only means "again".
bool CancelledWithThread(HANDLE port, DWORD error)
{
    return error == ERROR_OPERATION_ABORTED && StillThere(port);
}

// Takes the probe's byte or failure once it has ended; false while it is in flight.
bool CollectProbe(Device::System& system)
{
    if (!system.probePending)
        return true;
    DWORD count = 0;
    DWORD error = 0;
    if (!Ended(system.port, system.probe, count, error))
        return false;
    system.probePending = false;
    if (error == 0)
        system.holding = count == 1; // none: its time ran out, which takes weeks
    else if (!CancelledWithThread(system.port, error))
        system.probeFailure = Failed(system, error);
    return true;
}

void StartProbe(Device::System& system)
{
    if (ReadFile(system.port, &system.held, 1, nullptr, &system.probe) || GetLastError() == ERROR_IO_PENDING) {
        system.probePending = true;
        CollectProbe(system);
        return;
    }
    system.probeFailure = Failed(system, GetLastError());
}

void StartSending(Device::System& system);

// Settles the write in flight once it has ended; false while it is in flight.
bool CollectWrite(Device::System& system)
{
    if (!system.writePending)
        return true;
    DWORD count = 0;
    DWORD error = 0;
    if (!Ended(system.port, system.sending, count, error))
        return false;
    system.writePending = false;
    if (error != 0 && CancelledWithThread(system.port, error)) {
        system.outgoing.erase(system.outgoing.begin(), system.outgoing.begin() + count);
        StartSending(system);
        return system.outgoing.empty();
    }
    if (error != 0)
        system.writeFailure = Failed(system, error);
    system.outgoing.clear();
    return true;
}

void StartSending(Device::System& system)
{
    if (system.outgoing.empty())
        return;
    const auto size = static_cast<DWORD>(system.outgoing.size());
    if (WriteFile(system.port, system.outgoing.data(), size, nullptr, &system.sending) ||
        GetLastError() == ERROR_IO_PENDING) {
        system.writePending = true; // settled by the next CollectWrite, even if done already
        return;
    }
    system.writeFailure = Failed(system, GetLastError());
    system.outgoing.clear();
}

// Reads `count` bytes the driver already holds.
Transfer TakeReceived(Device::System& system, std::uint8_t* buffer, DWORD count)
{
    Transfer result;
    if (!ReadFile(system.port, buffer, count, nullptr, &system.take) && GetLastError() != ERROR_IO_PENDING) {
        result.code = Failed(system, GetLastError());
        return result;
    }
    const bool cancelled = WaitForSingleObject(system.take.hEvent, kTakeLimitMs) != WAIT_OBJECT_0;
    if (cancelled)
        CancelIoEx(system.port, &system.take);
    DWORD moved = 0;
    const BOOL ended = GetOverlappedResult(system.port, &system.take, &moved, TRUE);
    result.count = moved;
    if (!ended && !(cancelled && GetLastError() == ERROR_OPERATION_ABORTED))
        result.code = Failed(system, GetLastError());
    return result;
}

// What is left of a wait, as WaitForMultipleObjects takes it.
class Deadline {
public:
    explicit Deadline(int timeoutMs)
        : unlimited_(timeoutMs < 0), end_(Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0)))
    {
    }

    DWORD remainingMs() const
    {
        if (unlimited_)
            return INFINITE;
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(end_ - Clock::now()).count();
        return left > 0 ? static_cast<DWORD>(left) : 0;
    }

private:
    bool unlimited_;
    Clock::time_point end_;
};

bool TakeWake(HANDLE wakeEvent)
{
    return WaitForSingleObject(wakeEvent, 0) == WAIT_OBJECT_0;
}

enum class Signal { Wake, Transfer, TimedOut, Failed };

Signal WaitForSignal(HANDLE wakeEvent, HANDLE transferEvent, const Deadline& deadline)
{
    const HANDLE events[] = {wakeEvent, transferEvent};
    switch (WaitForMultipleObjects(2, events, FALSE, deadline.remainingMs())) {
    case WAIT_OBJECT_0:
        return Signal::Wake;
    case WAIT_OBJECT_0 + 1:
        return Signal::Transfer;
    case WAIT_TIMEOUT:
        return Signal::TimedOut;
    default:
        return Signal::Failed;
    }
}

HANDLE NewTransferEvent()
{
    return CreateEventW(nullptr, TRUE, FALSE, nullptr);
}

} // namespace

Device::Device() : system_(std::make_unique<System>())
{
    system_->wakeEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    system_->probe.hEvent = NewTransferEvent();
    system_->take.hEvent = NewTransferEvent();
    system_->sending.hEvent = NewTransferEvent();
}

Device::~Device()
{
    close();
    for (const HANDLE event :
         {system_->wakeEvent, system_->probe.hEvent, system_->take.hEvent, system_->sending.hEvent})
        if (event != nullptr)
            CloseHandle(event);
}

bool Device::isOpen() const
{
    return system_->port != INVALID_HANDLE_VALUE;
}

int Device::open(const std::string& path)
{
    close();
    System& system = *system_;
    system.lastError = 0;
    if (!system.wakeEvent || !system.probe.hEvent || !system.take.hEvent || !system.sending.hEvent)
        return Failed(system, ERROR_NOT_ENOUGH_MEMORY, When::Opening);
    std::wstring wide;
    if (path.empty() || !SystemPath(path, wide))
        return Failed(system, path.empty() ? ERROR_FILE_NOT_FOUND : ERROR_INVALID_NAME, When::Opening);
    DWORD error = 0;
    const HANDLE claim = ClaimPort(wide, error);
    if (claim == nullptr)
        return Failed(system, error, When::Opening);
    // Share mode 0: the system refuses every later opener, this process included.
    const HANDLE port = CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_OVERLAPPED, nullptr);
    if (port == INVALID_HANDLE_VALUE || !MakeRaw(port)) {
        error = GetLastError();
        if (port != INVALID_HANDLE_VALUE)
            CloseHandle(port);
        CloseHandle(claim);
        return Failed(system, error, When::Opening);
    }
    system.port = port;
    system.claim = claim;
    ResetEvent(system.wakeEvent);
    return 0;
}

void Device::close()
{
    System& system = *system_;
    if (system.port == INVALID_HANDLE_VALUE)
        return;
    Abandon(system.port, system.probe, system.probePending);
    if (system.writePending)
        WaitForSingleObject(system.sending.hEvent, kDrainLimitMs);
    Abandon(system.port, system.sending, system.writePending);
    CloseHandle(system.port);
    CloseHandle(system.claim);
    system.port = INVALID_HANDLE_VALUE;
    system.claim = nullptr;
    system.holding = false;
    system.probeFailure = 0;
    system.outgoing.clear();
    system.writeFailure = 0;
}

int Device::apply(const Framing& framing)
{
    System& system = *system_;
    if (system.port == INVALID_HANDLE_VALUE)
        return Failed(system, ERROR_INVALID_HANDLE);
    constexpr BYTE kParities[] = {NOPARITY, ODDPARITY, EVENPARITY, MARKPARITY, SPACEPARITY};
    constexpr BYTE kStopBits[] = {ONESTOPBIT, ONE5STOPBITS, TWOSTOPBITS};
    const auto parity = static_cast<std::size_t>(framing.parity);
    const auto stopBits = static_cast<std::size_t>(framing.stopBits);
    if (framing.speed <= 0 || framing.dataBits < 5 || framing.dataBits > 8 || parity >= std::size(kParities) ||
        stopBits >= std::size(kStopBits))
        return Failed(system, ERROR_INVALID_PARAMETER);
    DCB before{};
    before.DCBlength = sizeof before;
    if (!GetCommState(system.port, &before))
        return Failed(system, GetLastError());
    DCB wanted = before;
    wanted.BaudRate = static_cast<DWORD>(framing.speed);
    wanted.ByteSize = static_cast<BYTE>(framing.dataBits);
    wanted.Parity = kParities[parity];
    wanted.StopBits = kStopBits[stopBits];
    if (!SetCommState(system.port, &wanted)) {
        // The driver may have taken the speed before it refused the rest.
        const int code = Failed(system, GetLastError());
        SetCommState(system.port, &before);
        return code;
    }
    // Wine takes a rate a pseudo-terminal cannot have, and keeps 38400.
    DCB taken{};
    taken.DCBlength = sizeof taken;
    const bool readBack = GetCommState(system.port, &taken) != FALSE;
    if (!readBack || taken.BaudRate != wanted.BaudRate) {
        const int code = Failed(system, readBack ? ERROR_INVALID_PARAMETER : GetLastError());
        SetCommState(system.port, &before);
        return code;
    }
    return 0;
}

int Device::current(Framing& framing) const
{
    System& system = *system_;
    if (system.port == INVALID_HANDLE_VALUE)
        return Failed(system, ERROR_INVALID_HANDLE);
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!GetCommState(system.port, &dcb))
        return Failed(system, GetLastError());
    framing.speed = static_cast<int>(dcb.BaudRate);
    framing.dataBits = dcb.ByteSize;
    switch (dcb.Parity) {
    case ODDPARITY:
        framing.parity = Parity::Odd;
        break;
    case EVENPARITY:
        framing.parity = Parity::Even;
        break;
    case MARKPARITY:
        framing.parity = Parity::Mark;
        break;
    case SPACEPARITY:
        framing.parity = Parity::Space;
        break;
    default:
        framing.parity = Parity::None;
        break;
    }
    framing.stopBits = dcb.StopBits == TWOSTOPBITS    ? StopBits::Two
                       : dcb.StopBits == ONE5STOPBITS ? StopBits::OneAndHalf
                                                      : StopBits::One;
    return 0;
}

namespace {

// What a wait ends with before it starts: a port that is not open, or a wake() already
// given; nothing when it is to wait.
std::optional<Wait> BeforeWaiting(Device::System& system, int& code)
{
    code = 0;
    if (system.port == INVALID_HANDLE_VALUE) {
        code = Failed(system, ERROR_INVALID_HANDLE);
        return Wait::Failed;
    }
    if (TakeWake(system.wakeEvent))
        return Wait::Woken;
    return std::nullopt;
}

} // namespace

Wait Device::waitForInput(int timeoutMs, int& code)
{
    System& system = *system_;
    if (const std::optional<Wait> early = BeforeWaiting(system, code))
        return *early;
    const Deadline deadline(timeoutMs);
    for (;;) {
        if (!system.probePending && !system.holding && system.probeFailure == 0)
            StartProbe(system);
        if (system.holding || system.probeFailure != 0)
            return Wait::Ready;
        if (!system.probePending) {
            // It ended with nothing, at once: a driver that does not wait, or a thread's
            // cancel. Look again a little later.
            const DWORD pause = std::min(kProbeAgainMs, deadline.remainingMs());
            if (pause == 0)
                return Wait::TimedOut;
            if (WaitForSingleObject(system.wakeEvent, pause) == WAIT_OBJECT_0)
                return Wait::Woken;
            continue;
        }
        switch (WaitForSignal(system.wakeEvent, system.probe.hEvent, deadline)) {
        case Signal::Wake:
            return Wait::Woken;
        case Signal::Transfer:
            CollectProbe(system);
            break;
        case Signal::TimedOut:
            return Wait::TimedOut;
        case Signal::Failed:
            code = Failed(system, GetLastError());
            return Wait::Failed;
        }
    }
}

Wait Device::waitForRoom(int timeoutMs, int& code)
{
    System& system = *system_;
    if (const std::optional<Wait> early = BeforeWaiting(system, code))
        return *early;
    const Deadline deadline(timeoutMs);
    while (!CollectWrite(system)) {
        switch (WaitForSignal(system.wakeEvent, system.sending.hEvent, deadline)) {
        case Signal::Wake:
            return Wait::Woken;
        case Signal::Transfer:
            break;
        case Signal::TimedOut:
            return Wait::TimedOut;
        case Signal::Failed:
            code = Failed(system, GetLastError());
            return Wait::Failed;
        }
    }
    return Wait::Ready;
}

Transfer Device::read(std::uint8_t* buffer, std::size_t count)
{
    System& system = *system_;
    Transfer result;
    if (system.port == INVALID_HANDLE_VALUE) {
        result.code = Failed(system, ERROR_INVALID_HANDLE);
        return result;
    }
    if (count == 0 || !CollectProbe(system))
        return result; // the probe is still waiting: nothing came
    if (system.probeFailure != 0) {
        result.code = std::exchange(system.probeFailure, 0);
        return result;
    }
    if (system.holding) {
        buffer[0] = system.held;
        system.holding = false;
        result.count = 1;
    }
    COMSTAT status{};
    DWORD errors = 0;
    if (!ClearCommError(system.port, &errors, &status)) {
        result.code = Failed(system, GetLastError());
        return result;
    }
    const auto wanted = static_cast<DWORD>(std::min<std::size_t>(count - result.count, status.cbInQue));
    if (wanted == 0)
        return result;
    const Transfer taken = TakeReceived(system, buffer + result.count, wanted);
    result.count += taken.count;
    result.code = taken.code;
    return result;
}

Transfer Device::write(const std::uint8_t* bytes, std::size_t count)
{
    System& system = *system_;
    Transfer result;
    if (system.port == INVALID_HANDLE_VALUE) {
        result.code = Failed(system, ERROR_INVALID_HANDLE);
        return result;
    }
    if (count == 0 || !CollectWrite(system))
        return result; // the last write is still going out: no room
    if (system.writeFailure != 0) {
        result.code = std::exchange(system.writeFailure, 0);
        return result;
    }
    // The driver keeps a write it cannot finish at once: it counts as taken, and the
    // next write or wait for room learns how it ended.
    system.outgoing.assign(bytes, bytes + count);
    StartSending(system);
    if (system.writeFailure != 0) {
        result.code = std::exchange(system.writeFailure, 0);
        return result;
    }
    result.count = count;
    return result;
}

int Device::discardInput()
{
    System& system = *system_;
    if (system.port == INVALID_HANDLE_VALUE)
        return Failed(system, ERROR_INVALID_HANDLE);
    Abandon(system.port, system.probe, system.probePending);
    system.holding = false;
    if (!PurgeComm(system.port, PURGE_RXCLEAR))
        return Failed(system, GetLastError());
    return 0;
}

// The drivers' own latency settings are not read here: the usual USB latency timer.
int Device::handOverMs() const
{
    return 16;
}

void Device::wake()
{
    if (system_->wakeEvent != nullptr)
        SetEvent(system_->wakeEvent);
}

unsigned long Device::lastSystemCode() const
{
    return system_->lastError;
}

std::string Device::lastSystemMessage() const
{
    const DWORD code = system_->lastError;
    return code == 0 ? std::string() : WindowsMessage(code);
}

} // namespace serial
