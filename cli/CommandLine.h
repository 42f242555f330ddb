// SPDX-License-Identifier: MIT
#pragma once

#include "adapter/FrameImage.h"
#include "adapter/Protocol.h"
#include "cli/Grammar.h"
#include "link/LineSettings.h"
#include "platform/ComPorts.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace cli {

// The port and its line settings, checked: the speed and data bits are integers the line
// can take, the parity one of the three.
struct PortSettings {
    std::string port = "COM1"; // "COM1".."COM4", or a device
    std::int32_t speed = 115200;
    std::int32_t dataBits = 8;
    camlink::LineParity parity = camlink::LineParity::None;
    std::array<std::string, kComPortCount> comDevices; // --com1 .. --com4, as the bytes given

    camlink::LineSettings line() const { return {speed, dataBits, parity, camlink::LineStopBits::One}; }
};

// One run of the client, as the command line asks for it.
struct Request {
    Command command = Command::Help;
    std::string text; // the help or version text to print
    PortSettings port;

    // grab and series: where frames go ("-" for stdout) and in which format.
    std::string output;
    adapter::FrameFormat format = adapter::FrameFormat::Png;
    bool spot = false;             // grab: ask for the spot reply too; series: each frame's own
    std::string csv;               // series: the record of the frames, their times (and spots)
    std::optional<int> count;      // series: this many frames
    std::optional<double> seconds; // series: start no frame after this long
    bool progress = false;         // series: progress line even when stderr is no terminal
    bool json = false;             // spot: as JSON
    bool follow = false;           // spot: reading after reading until a count, a time or Ctrl+C
    enum class Lines { Text, Csv, JsonLines } lines = Lines::Text; // spot --follow: one line per reading
    std::array<std::uint8_t, adapter::kRegisterCount> registers{}; // upload
};

// A command line that asks for nothing sensible: the message says what is wrong, one
// line, and the help to read.
struct UsageError {
    std::string message;
};

// Parses the arguments (the program's name first), as the bytes given. Register texts,
// speed and data bits convert by the program's integer rules; all are checked here,
// before any port opens. Throws UsageError.
Request ParseCommandLine(const std::vector<std::string>& arguments);

} // namespace cli
