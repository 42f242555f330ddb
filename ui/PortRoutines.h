// SPDX-License-Identifier: MIT
#pragma once

// The window's serial link, under the names of the platform the window was first
// written for: the handle PortHandle, the routines OpenPort, ShowLastError,
// SetPortTimeouts, SetPortState and WritePort, the one-byte read, and beneath them the
// records DCB and COMMTIMEOUTS with the calls CreateFileA, GetCommState, SetCommState,
// SetCommTimeouts, ReadFile, WriteFile, CloseHandle and GetLastError. With these names
// the window's handlers read like the algorithms they carry out.
//
// It is a thin layer over the link object (link/Link.h), and only the window uses it:
// the last error is the window's own, and a failed call is reported in the window's box.
// While a call waits on the line, the window's events are let through, so that it keeps
// painting. A port opens with nothing waiting on it, and before the window's first command
// nothing of an earlier reply is still arriving (SettleOpenedPort); after that the window
// never discards what waits on the line.

#include "link/Link.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>

class SerialDevice;

// A port handle: null, invalid (a failed open), or naming a port that is open or was
// closed. Copies name the same port.
class SerialHandle {
public:
    SerialHandle() = default;
    static SerialHandle Invalid();
    explicit SerialHandle(std::shared_ptr<SerialDevice> device) : device_(std::move(device)) {}

    bool isNull() const { return !device_ && !invalid_; }
    SerialDevice* device() const { return device_.get(); }
    bool operator==(const SerialHandle& other) const { return device_ == other.device_ && invalid_ == other.invalid_; }

private:
    std::shared_ptr<SerialDevice> device_;
    bool invalid_ = false;
};

inline const SerialHandle INVALID_HANDLE_VALUE = SerialHandle::Invalid();

constexpr std::uint32_t MAXDWORD = std::numeric_limits<std::uint32_t>::max();
constexpr std::uint8_t NOPARITY = std::uint8_t(LineParity::None);
constexpr std::uint8_t ODDPARITY = std::uint8_t(LineParity::Odd);
constexpr std::uint8_t EVENPARITY = std::uint8_t(LineParity::Even);
constexpr std::uint8_t MARKPARITY = std::uint8_t(LineParity::Mark);
constexpr std::uint8_t SPACEPARITY = std::uint8_t(LineParity::Space);
constexpr std::uint8_t ONESTOPBIT = std::uint8_t(LineStopBits::One);
constexpr std::uint8_t ONE5STOPBITS = std::uint8_t(LineStopBits::OneAndHalf);
constexpr std::uint8_t TWOSTOPBITS = std::uint8_t(LineStopBits::Two);

// Line settings. Fields the link does not name keep what the port reported.
struct DCB {
    std::uint32_t BaudRate = 0;
    std::uint8_t ByteSize = 8;
    std::uint8_t Parity = NOPARITY;
    std::uint8_t StopBits = ONESTOPBIT;
};

// Time-outs in milliseconds. A read waits at most
// ReadTotalTimeoutMultiplier * count + ReadTotalTimeoutConstant, and, once a byte has
// come, at most ReadIntervalTimeout for the next. MAXDWORD with zero totals returns what
// is there at once (a port starts so); zero for all three waits until every byte has
// come. Zero totals for writes mean no limit.
struct COMMTIMEOUTS {
    std::uint32_t ReadIntervalTimeout = 0;
    std::uint32_t ReadTotalTimeoutMultiplier = 0;
    std::uint32_t ReadTotalTimeoutConstant = 0;
    std::uint32_t WriteTotalTimeoutMultiplier = 0;
    std::uint32_t WriteTotalTimeoutConstant = 0;
};

// The calls. A failed call returns false (or INVALID_HANDLE_VALUE) and leaves the
// reason for GetLastError.

// Opens "COM1".."COM4" (mapped by platform/ComPorts.h) exclusively, with nothing waiting
// to be read. A port that another program holds fails with EBUSY, and the holders are
// named on stderr.
SerialHandle CreateFileA(const QString& portName);
bool GetCommState(const SerialHandle& port, DCB& state);
// Settings the driver cannot take (data bits outside 5..8, a speed of 0, an unknown
// parity or stop-bits code) are refused as a whole and change nothing.
bool SetCommState(const SerialHandle& port, const DCB& state);
bool SetCommTimeouts(const SerialHandle& port, const COMMTIMEOUTS& timeouts);
// A port that hung up or was closed gives 0 at once.
bool ReadFile(const SerialHandle& port, std::uint8_t* buffer, std::uint32_t count, std::uint32_t* received);
// Returns when the bytes have gone to the driver.
bool WriteFile(const SerialHandle& port, const std::uint8_t* bytes, std::uint32_t count, std::uint32_t* written);
bool CloseHandle(const SerialHandle& port);

// The window's last error: the code and the system's words, as the failed call left it.
int GetLastError();
void SetLastError(int code);
void SetLastError(int code, const QString& systemText);
// The system's message for the last error, untrimmed; empty when there is none.
QString FormatLastErrorMessage();

// The routines of the window.

// The one serial port of the window. Null until the first connect, INVALID_HANDLE_VALUE
// after a failed open; after a disconnect it still names the closed port.
extern SerialHandle PortHandle;

// Opens "COM1".."COM4" exclusively; on failure shows the error box and returns
// INVALID_HANDLE_VALUE.
SerialHandle OpenPort(const QString& name);

// Shows the system's message for the last error, trimmed, in a modal box under the given
// caption; returns once the user has closed it.
void ShowLastError(const QString& caption);

// Read time-outs for the capture: a one-byte read returns as soon as a byte is there, or
// with nothing after one second.
void SetPortTimeouts(const SerialHandle& port);

// Speed, data bits and parity; always one stop bit. A setting the driver refuses is not
// reported.
void SetPortState(const SerialHandle& port, std::int32_t speed, std::uint8_t dataBits, std::uint8_t parity);

// Writes to PortHandle; shows the error box when the write fails. Returns the count written.
std::int32_t WritePort(const std::uint8_t* bytes, std::int32_t count);

// The parity code for a parity text ("None", "Odd", "Even", compared as they stand); a
// text that names none of them gives no parity.
std::uint8_t ParityFromText(const QString& text);

// One byte from PortHandle into `buffer`; returns how many came (0 or 1). A read that
// fails counts as nothing received; the buffer keeps its value then.
std::uint32_t ReadPortByte(std::uint8_t& buffer);

// A port just opened may still be receiving the rest of a reply asked for by another
// program (one stopped part way through a frame). Before the window's first command the
// line is listened to until it has been quiet for a few character times, so that no
// frame starts with another program's bytes. This happens once per open; afterwards the
// window keeps what waits on the line, as its own exchanges leave it.
enum class LineAfterOpen {
    Quiet,        // nothing came, or what came has ended
    KeepsSending, // still sending when the longest reply would have ended
    Stopped,      // the program is ending, or a window is being closed
    Failed        // the line went away: its next call says why
};
// Whether the port has yet to be listened to.
bool NeedsSettling(const SerialHandle& port);
// Listens as above, letting the window's events through: a line quiet for
// QuietAfterOpenMs is taken as it is; one that is sending must then fall quiet for the
// link's settling quiet, within the longest reply at the line's speed. `busy` runs once
// when the line is not quiet at once.
LineAfterOpen SettleOpenedPort(const SerialHandle& port, const std::function<void()>& busy);
// How long the line must be quiet at first: a few character times at its speed and a
// tenth of a second for a sender that is held up.
std::int64_t QuietAfterOpenMs(const LineSettings& line);

// The device a handle was opened on, for messages and tests.
QString DeviceOf(const SerialHandle& port);

// The settings last asked of the port, whether the driver took them or not. A
// pseudo-terminal, for one, keeps 8 data bits and no parity whatever it is asked.
DCB RequestedCommState(const SerialHandle& port);
// The same, as the link's line settings.
LineSettings RequestedLine(const SerialHandle& port);
