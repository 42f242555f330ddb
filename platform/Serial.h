#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

// The serial calls the link is written against: open a port exclusively, read and write
// its line settings and time-outs, read and write bytes synchronously, close it. Built on
// Qt Serial Port. A failed call returns false (or INVALID_HANDLE_VALUE) and leaves the
// reason for GetLastError (SystemError.h).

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

constexpr std::uint8_t NOPARITY = 0;
constexpr std::uint8_t ODDPARITY = 1;
constexpr std::uint8_t EVENPARITY = 2;
constexpr std::uint8_t MARKPARITY = 3;
constexpr std::uint8_t SPACEPARITY = 4;
constexpr std::uint8_t ONESTOPBIT = 0;
constexpr std::uint8_t ONE5STOPBITS = 1;
constexpr std::uint8_t TWOSTOPBITS = 2;

// Line settings. Fields the link does not name keep what the port reported.
struct DCB {
    std::uint32_t BaudRate = 0;
    std::uint8_t ByteSize = 8;
    std::uint8_t Parity = NOPARITY;
    std::uint8_t StopBits = ONESTOPBIT;
};

// Time-outs in milliseconds. A read waits at most
// ReadTotalTimeoutMultiplier * count + ReadTotalTimeoutConstant, and, once a byte has
// come, at most ReadIntervalTimeout for the next. Zero totals for writes mean no limit.
struct COMMTIMEOUTS {
    std::uint32_t ReadIntervalTimeout = 0;
    std::uint32_t ReadTotalTimeoutMultiplier = 0;
    std::uint32_t ReadTotalTimeoutConstant = 0;
    std::uint32_t WriteTotalTimeoutMultiplier = 0;
    std::uint32_t WriteTotalTimeoutConstant = 0;
};

// Opens a port by name ("COM1".."COM4", mapped by ComPorts.h) for reading and writing,
// shared with nobody: a port another program holds fails with EBUSY.
SerialHandle CreateFileA(const QString& portName);

// An open refused because another program holds the port names that program, one note
// per holder ("/dev/ttyUSB0 is locked by process 4242 (minicom), lock file ..."). By
// default each note goes to stderr after the program's name; a program that reports
// failures its own way takes them here instead (an empty function restores stderr).
using PortHolderNotes = std::function<void(const QByteArray& note)>;
void SetPortHolderNotes(PortHolderNotes notes);

bool GetCommState(const SerialHandle& port, DCB& state);
// Settings the driver cannot take (data bits outside 5..8, a speed of 0, an unknown
// parity or stop-bits code) are refused as a whole and change nothing.
bool SetCommState(const SerialHandle& port, const DCB& state);
bool SetCommTimeouts(const SerialHandle& port, const COMMTIMEOUTS& timeouts);

// Waits for bytes under the port's time-outs while letting the event loop run; *received
// says how many came. A port that hung up or was closed gives 0 at once.
bool ReadFile(const SerialHandle& port, std::uint8_t* buffer, std::uint32_t count, std::uint32_t* received);
// Returns when the bytes have gone to the driver.
bool WriteFile(const SerialHandle& port, const std::uint8_t* bytes, std::uint32_t count, std::uint32_t* written);
bool CloseHandle(const SerialHandle& port);

// The device a handle was opened on, for messages and tests.
QString DeviceOf(const SerialHandle& port);

// The settings last asked of the port, whether the driver took them or not. A
// pseudo-terminal, for one, keeps 8 data bits and no parity whatever it is asked.
DCB RequestedCommState(const SerialHandle& port);
