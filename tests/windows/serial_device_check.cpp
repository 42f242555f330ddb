// SPDX-License-Identifier: MIT
// The serial device's Windows code against a real line (under Wine, the simulated
// adapter's pseudo-terminal as COM1): the port is held exclusively against a second open
// here and in another process, wake() ends a wait from another thread, a grab and a
// spot request come back whole at 115200 8N1, with nothing after the frame, and a line
// that hangs up fails the read with EIO.
//
// usage: serial_device_check PORT [FILE]        writes the frame and the spot bytes to FILE
//        serial_device_check --hangup PORT      the adapter behind PORT hangs up mid-frame
//        serial_device_check --open-only PORT   exit status: the errno value open() gave
#include "platform/SerialDevice.h"

#include <windows.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// 15,360 bytes. At ten bits a byte on the wire (start, eight data, stop) that is 153,600 bits, or
// 1333 ms at 115200 bit/s: the figure GrabAndSpot() prints beside the measured time.
constexpr std::size_t kFrameBytes = 128 * 120;
constexpr std::size_t kSpotBytes = 4;
// The longest gap between bytes of a reply: a frame starts at once and goes on every
// millisecond, but Wine's line may hand them on in bursts.
constexpr int kStallMs = 5000;
// Silence is the wanted outcome here, so a passing CheckQuiet() lasts this long; hence far shorter
// than the stall limit.
constexpr int kQuietMs = 100;

// Counted on the steady clock, so setting the system's time cannot distort it; the cast drops
// fractions, 1333.9 ms giving 1333.
long long MillisecondsSince(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

std::string ErrnoName(int code)
{
    switch (code) {
    case ENOENT:
        return "ENOENT";
    case EBUSY:
        return "EBUSY";
    case EACCES:
        return "EACCES";
    case EINVAL:
        return "EINVAL";
    case EBADF:
        return "EBADF";
    case EIO:
        return "EIO";
    case ENOTTY:
        return "ENOTTY";
    case ENOMEM:
        return "ENOMEM";
    default:
        return "errno " + std::to_string(code);
    }
}

std::string WaitName(serial::Wait outcome)
{
    switch (outcome) {
    case serial::Wait::Ready:
        return "ready";
    case serial::Wait::TimedOut:
        return "timed out";
    case serial::Wait::Woken:
        return "woken";
    case serial::Wait::Failed:
        return "failed";
    }
    // Reached only by a value outside the cases above. With no default in the switch, a compiler
    // can warn when an enumerator has no case.
    return "?";
}

// The code with the system's own number and words behind it.
std::string Described(int code, const serial::Device& device)
{
    // Returns before the device is asked, so a success is not printed with a system error left
    // from some earlier call.
    if (code == 0)
        return "no error";
    return ErrnoName(code) + " (system error " + std::to_string(device.lastSystemCode()) + ": " +
           device.lastSystemMessage() + ")";
}

// The constant false lets a check end in "return Fail(...)" or "condition || Fail(...)"; in the
// second form the message is built and printed only when the condition does not hold.
bool Fail(const std::string& what)
{
    std::fprintf(stderr, "FAILED: %s\n", what.c_str());
    return false;
}

// A write may take only part of the bytes: each round sends the rest from where the last one
// stopped, then waits for room. The time limit starts anew with each wait, so it bounds a
// standstill and not the whole transfer.
bool WriteAll(serial::Device& device, const std::uint8_t* bytes, std::size_t count)
{
    std::size_t done = 0;
    while (done < count) {
        const serial::Transfer put = device.write(bytes + done, count - done);
        done += put.count;
        if (put.code != 0)
            return Fail("write: " + Described(put.code, device));
        if (done == count)
            break;
        int code = 0;
        const serial::Wait outcome = device.waitForRoom(kStallMs, code);
        if (outcome != serial::Wait::Ready)
            return Fail("the wait for room ended " + WaitName(outcome) + ": " + Described(code, device));
    }
    return true;
}

// Collects a reply that arrives in pieces. The limit applies to each wait, not to the sum: a frame
// that takes longer than 5000 ms still passes as long as no single gap does.
bool ReadExactly(serial::Device& device, std::uint8_t* buffer, std::size_t count)
{
    std::size_t done = 0;
    while (done < count) {
        const serial::Transfer got = device.read(buffer + done, count - done);
        done += got.count;
        if (got.code != 0)
            return Fail("read: " + Described(got.code, device));
        // Leaves before waiting again: after the last byte nothing more is due, and the wait would
        // time out and fail a complete reply.
        if (done == count)
            break;
        int code = 0;
        const serial::Wait outcome = device.waitForInput(kStallMs, code);
        if (outcome == serial::Wait::TimedOut)
            return Fail("nothing for " + std::to_string(kStallMs) + " ms after " + std::to_string(done) + " of " +
                        std::to_string(count) + " bytes");
        if (outcome != serial::Wait::Ready)
            return Fail("the wait for input ended " + WaitName(outcome) + ": " + Described(code, device));
    }
    return true;
}

// The size of the reply vector on entry is the number of bytes awaited, so the caller must size it
// beforehand; an empty one would send the command and read nothing.
bool Exchange(serial::Device& device, std::uint8_t command, std::vector<std::uint8_t>& reply)
{
    return WriteAll(device, &command, 1) && ReadExactly(device, reply.data(), reply.size());
}

// Only a time-out passes. Input, a wake and a failed wait all count as not quiet.
bool CheckQuiet(serial::Device& device, const char* when)
{
    int code = 0;
    const serial::Wait outcome = device.waitForInput(kQuietMs, code);
    if (outcome == serial::Wait::TimedOut)
        return true;
    // Read only for the message, which tells how many stray bytes were there, up to 64.
    std::uint8_t extra[64];
    const serial::Transfer got = device.read(extra, sizeof extra);
    // An error from the wait goes before one from the read, as it came first.
    return Fail(std::string("the line is not quiet ") + when + ": " + std::to_string(got.count) + " bytes, " +
                Described(code != 0 ? code : got.code, device));
}

// Means something only while the caller holds the same port open, as Run() does with its own
// device.
bool CheckSecondOpenRefused(const std::string& port)
{
    serial::Device second;
    const int code = second.open(port);
    std::printf("second open in this process: %s\n", Described(code, second).c_str());
    return code == EBUSY || Fail("a second open gave " + ErrnoName(code) + ", not EBUSY");
}

// Starts this program again with --open-only, and gives its exit status.
bool OpenInAnotherProcess(const std::string& port, DWORD& status)
{
    wchar_t self[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH);
    // GetModuleFileNameW returns the buffer's size when the path did not fit, so a length of
    // MAX_PATH means a cut-off name and not a usable one.
    if (length == 0 || length == MAX_PATH)
        return Fail("no path of this program");
    // The quotes keep a program path with spaces in one piece. The port is widened byte by byte,
    // which suits plain ASCII names such as COM1.
    std::wstring command =
        L"\"" + std::wstring(self, length) + L"\" --open-only " + std::wstring(port.begin(), port.end());
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // Wine on a busy machine now and then fails to start a process with
    // ERROR_INTERNAL_ERROR (1359) and starts it on the next try: a few tries, each
    // failure named.
    constexpr int kTries = 5;
    for (int attempt = 1;; ++attempt) {
        // CreateProcessW may write into the command line, so it gets the string's own writable
        // buffer and not a constant.
        if (CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
            break;
        const DWORD error = GetLastError();
        // Tested before the pause, so five failed tries mean four pauses, 2 seconds in all.
        if (attempt == kTries)
            return Fail("cannot start a second process: system error " + std::to_string(error) + " after " +
                        std::to_string(kTries) + " tries");
        std::fprintf(stderr, "starting a second process failed with system error %lu; trying again\n",
                     static_cast<unsigned long>(error));
        Sleep(500);
    }
    // The status is fetched only from a process that ended by itself within a minute; one that
    // hangs is terminated, so that it does not outlive the check.
    const bool ended = WaitForSingleObject(process.hProcess, 60000) == WAIT_OBJECT_0;
    if (ended)
        GetExitCodeProcess(process.hProcess, &status);
    else
        TerminateProcess(process.hProcess, 1);
    // Both handles belong to the caller after a successful start and are closed on either outcome.
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return ended || Fail("the second process did not end");
}

bool CheckOtherProcessRefused(const std::string& port)
{
    DWORD status = 0;
    if (!OpenInAnotherProcess(port, status))
        return false;
    // The exit status is the errno value that OpenOnly() returned in the child. Both processes run
    // the same program, so the numbers mean the same; 0 would mean that the second open succeeded.
    return status == EBUSY ||
           Fail("an open in another process gave " + ErrnoName(static_cast<int>(status)) + ", not EBUSY");
}

bool LineIs(serial::Device& device, const serial::Framing& wanted)
{
    serial::Framing now;
    if (const int code = device.current(now))
        return Fail("reading the line back: " + Described(code, device));
    // Printed before the comparison, so a mismatch shows which value differs.
    std::printf("line: %d bit/s, %d data bits, parity %d, stop bits %d\n", now.speed, now.dataBits,
                static_cast<int>(now.parity), static_cast<int>(now.stopBits));
    return (now.speed == wanted.speed && now.dataBits == wanted.dataBits && now.parity == wanted.parity &&
            now.stopBits == wanted.stopBits) ||
           Fail("the line reads back otherwise than set");
}

// 115200 8N1, read back; a rate the driver refuses (Wine on a pseudo-terminal takes only
// the usual ones) leaves the line as it was.
bool SetLine(serial::Device& device)
{
    const serial::Framing wanted{115200, 8, serial::Parity::None, serial::StopBits::One};
    if (const int code = device.apply(wanted))
        return Fail("115200 8N1: " + Described(code, device));
    if (!LineIs(device, wanted))
        return false;
    const int code = device.apply({250000, 8, serial::Parity::None, serial::StopBits::One});
    std::printf("250000 bit/s: %s\n", Described(code, device).c_str());
    // The driver took the other rate, so the line must go back to 115200 for the exchanges that
    // follow.
    if (code == 0)
        return device.apply(wanted) == 0 || Fail("115200 8N1 again");
    // Reading the line back shows that the refused request changed none of the four settings.
    return (code == EINVAL || Fail("a refused rate gave " + ErrnoName(code) + ", not EINVAL")) &&
           LineIs(device, wanted);
}

// The wait could last 20 seconds and the wake comes after 300 ms; ending as Woken in under 5
// seconds shows that the wake ended it. Input would end the wait as Ready and fail the check, so
// the line must be quiet beforehand.
bool CheckWakeEndsWait(serial::Device& device)
{
    constexpr auto kWakeAfter = std::chrono::milliseconds(300);
    const Clock::time_point start = Clock::now();
    std::thread waker([&device, kWakeAfter] {
        std::this_thread::sleep_for(kWakeAfter);
        device.wake();
    });
    int code = 0;
    const serial::Wait outcome = device.waitForInput(20000, code);
    const long long elapsed = MillisecondsSince(start);
    // Joined before any return: destroying a thread that is still joinable ends the program, and
    // the thread uses the caller's device by reference.
    waker.join();
    std::printf("wake from another thread ended the wait after %lld ms\n", elapsed);
    if (outcome != serial::Wait::Woken)
        return Fail("the wait ended " + WaitName(outcome) + ", not woken: " + Described(code, device));
    return elapsed < 5000 || Fail("the wake took " + std::to_string(elapsed) + " ms");
}

bool Save(const std::string& path, const std::vector<std::uint8_t>& frame, const std::vector<std::uint8_t>& spot)
{
    // Binary mode, since text mode on Windows would turn each byte 10 into two bytes. The file
    // holds the frame and then the spot, 15,364 bytes.
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return Fail("cannot write " + path);
    const bool written = std::fwrite(frame.data(), 1, frame.size(), file) == frame.size() &&
                         std::fwrite(spot.data(), 1, spot.size(), file) == spot.size();
    // fclose() stands first so that the file is closed even after a short write; it also reports a
    // failure to write out buffered bytes.
    return (std::fclose(file) == 0 && written) || Fail("cannot write " + path);
}

bool GrabAndSpot(serial::Device& device, const std::string& file)
{
    std::vector<std::uint8_t> frame(kFrameBytes);
    std::vector<std::uint8_t> spot(kSpotBytes);
    const Clock::time_point start = Clock::now();
    if (!Exchange(device, '*', frame))
        return false;
    // Taken before the quiet check, whose 100 ms would otherwise count as frame time.
    const long long frameMs = MillisecondsSince(start);
    // The quiet check comes before the spot command because a surplus frame byte would be read as
    // the first spot value.
    if (!CheckQuiet(device, "after the frame") || !Exchange(device, '&', spot))
        return false;
    // The type of the start value is the type of the sum: 0ULL matches the %llu below.
    const unsigned long long sum = std::accumulate(frame.begin(), frame.end(), 0ULL);
    std::printf("frame: %zu bytes in %lld ms (the wire takes 1333 ms), byte sum %llu\n", frame.size(), frameMs, sum);
    std::printf("spot: brightness %u, y %u, x %u, threshold %u\n", spot[0], spot[1], spot[2], spot[3]);
    return file.empty() || Save(file, frame, spot);
}

// The adapter hangs the line up part-way through the frame (skarvelo-adapter --hangup N):
// the read ends with EIO, not at a time-out, and so does the next one.
bool CheckHangUp(const std::string& port)
{
    serial::Device device;
    if (const int code = device.open(port))
        return Fail("open " + port + ": " + Described(code, device));
    if (const int code = device.apply({115200, 8, serial::Parity::None, serial::StopBits::One}))
        return Fail("115200 8N1: " + Described(code, device));
    const std::uint8_t grab = '*';
    if (!WriteAll(device, &grab, 1))
        return false;
    std::vector<std::uint8_t> frame(kFrameBytes);
    std::size_t done = 0;
    int failure = 0;
    // A hang-up may show in the wait or in the read, and both end up in failure. A frame that
    // arrives whole leaves it at 0, which fails the EIO test below.
    while (done < frame.size() && failure == 0) {
        int code = 0;
        const serial::Wait outcome = device.waitForInput(kStallMs, code);
        if (outcome == serial::Wait::Failed) {
            failure = code;
            break;
        }
        if (outcome != serial::Wait::Ready)
            return Fail("the wait ended " + WaitName(outcome) + " after " + std::to_string(done) + " bytes");
        const serial::Transfer got = device.read(frame.data() + done, frame.size() - done);
        // Counted before the code is looked at, so bytes delivered together with an error are in
        // the printed total.
        done += got.count;
        failure = got.code;
    }
    std::printf("hang-up after %zu bytes: %s\n", done, Described(failure, device).c_str());
    if (failure != EIO)
        return Fail("the hang-up gave " + ErrnoName(failure) + ", not EIO");
    std::uint8_t more[16];
    const serial::Transfer again = device.read(more, sizeof more);
    return again.code == EIO || Fail("a read after the hang-up gave " + ErrnoName(again.code) + ", not EIO");
}

int OpenOnly(const std::string& port)
{
    serial::Device device;
    const int code = device.open(port);
    std::printf("open in another process: %s\n", Described(code, device).c_str());
    return code;
}

bool Run(const std::string& port, const std::string& file)
{
    serial::Device device;
    if (const int code = device.open(port))
        return Fail("open " + port + ": " + Described(code, device));
    // The order matters: both refusal checks need the port held by this device, the line is set
    // before anything is exchanged, and old input is discarded before silence is demanded. The
    // first failure skips the rest.
    return CheckSecondOpenRefused(port) && CheckOtherProcessRefused(port) && SetLine(device) &&
           device.discardInput() == 0 && CheckQuiet(device, "before the grab") && CheckWakeEndsWait(device) &&
           GrabAndSpot(device, file);
}

} // namespace

int main(int argc, char* argv[])
{
    const std::string mode = argc > 1 ? argv[1] : "";
    // Returns at once because this exit status is an errno value for the parent process, not the
    // 0, 1 or 2 of the other modes.
    if (argc == 3 && mode == "--open-only")
        return OpenOnly(argv[2]);
    bool passed = false;
    if (argc == 3 && mode == "--hangup") {
        passed = CheckHangUp(argv[2]);
    } else if ((argc == 2 || argc == 3) && !mode.starts_with("-")) {
        passed = Run(argv[1], argc == 3 ? argv[2] : "");
    } else {
        std::fprintf(stderr, "usage: serial_device_check PORT [FILE]\n"
                             "       serial_device_check --hangup PORT\n"
                             "       serial_device_check --open-only PORT\n");
        return 2;
    }
    if (!passed)
        return 1;
    std::printf("all checks passed\n");
    return 0;
}
