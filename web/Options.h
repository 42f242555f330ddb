// SPDX-License-Identifier: MIT
#pragma once

#include "link/LineSettings.h"
#include "platform/ComPorts.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace web {

// Where the server listens unless told otherwise: this machine only.
constexpr const char* kDefaultAddress = "127.0.0.1";
constexpr std::uint16_t kDefaultPort = 8128;

struct Options {
    std::string port = "COM1"; // "COM1".."COM4", or a device
    camlink::LineSettings line;
    std::array<std::string, kComPortCount> comDevices;
    std::string address = kDefaultAddress; // an IP address, v4 or v6
    std::uint16_t listenPort = kDefaultPort;
    std::string token; // empty: none asked for (one is made where the address needs it)
    bool openBrowser = true;
};

// What the command line asks for: run with these options, or print `text` and end with
// `exitStatus` (help, version, a usage error).
struct Parsed {
    Options options;
    bool run = true;
    std::string text;
    int exitStatus = 0;
};

constexpr int kUsageError = 2;

// Parses the arguments (the program's name first). Speed and data bits convert by the
// program's integer rules, as the client's do.
Parsed ParseOptions(const std::vector<std::string>& arguments);

// "127.0.0.1:8128" or "[::1]:8128": the address and port as a URL's host names them.
std::string HostAndPort(const std::string& address, std::uint16_t port);

} // namespace web
