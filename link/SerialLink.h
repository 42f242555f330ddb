#pragma once

#include "platform/Serial.h"

#include <QString>

#include <cstdint>

// The one serial port of the program. Null until the first connect, INVALID_HANDLE_VALUE
// after a failed open; after a disconnect it still names the closed port.
extern SerialHandle PortHandle;

// Opens "COM1".."COM4" exclusively; on failure shows the error box and returns
// INVALID_HANDLE_VALUE.
SerialHandle OpenPort(const QString& name);

// Shows the system's message for the last error in a modal box with the given caption.
void ShowLastError(const QString& caption);

// Read time-outs for the capture: a one-byte read returns as soon as a byte is there, or
// with nothing after one second.
void SetPortTimeouts(const SerialHandle& port);

// Speed, data bits and parity; always one stop bit. A setting the driver refuses is not
// reported.
void SetPortState(const SerialHandle& port, std::int32_t speed, std::uint8_t dataBits, std::uint8_t parity);

// Writes to PortHandle; shows the error box when the write fails. Returns the count written.
std::int32_t WritePort(const std::uint8_t* bytes, std::int32_t count);

// One byte from PortHandle into `buffer`; returns how many came (0 or 1). A read that
// fails counts as nothing received; the buffer keeps its value then.
std::uint32_t ReadPortByte(std::uint8_t& buffer);

// The read time-outs SetPortTimeouts sets, in milliseconds.
constexpr std::uint32_t kReadIntervalTimeoutMs = 100;
constexpr std::uint32_t kReadTotalTimeoutMs = 1000;
