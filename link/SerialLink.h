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

// Reports the system's message for the last error, trimmed, under the given caption: in a
// modal box in the window (ErrorReport.h). Returns once the report is done.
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

// Up to `count` bytes from PortHandle under the time-outs SetPortTimeouts set: returns
// when all have come, when the line was quiet for the interval after a byte, or when the
// total time passed; `received` says how many came. False when the read failed (the line
// went away), with the reason left for GetLastError. Reports nothing.
bool ReadPort(std::uint8_t* buffer, std::uint32_t count, std::uint32_t& received);

// The read time-outs SetPortTimeouts sets, in milliseconds.
constexpr std::uint32_t kReadIntervalTimeoutMs = 100;
constexpr std::uint32_t kReadTotalTimeoutMs = 1000;
