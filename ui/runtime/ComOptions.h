// SPDX-License-Identifier: MIT
#pragma once

#include "platform/ComPorts.h"

#include <QCommandLineOption>
#include <QCommandLineParser>

#include <array>
#include <string>

// The options --com1 .. --com4 both programs take: which device stands behind each COM
// name.
std::array<QCommandLineOption, kComPortCount> ComDeviceOptions();

// The devices the parsed command line gives, as the bytes given; empty where it names none.
std::array<std::string, kComPortCount> ComDevicesGiven(const QCommandLineParser& parser,
                                                       const std::array<QCommandLineOption, kComPortCount>& options);
