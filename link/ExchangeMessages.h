// SPDX-License-Identifier: MIT
#pragma once

#include "link/Exchanges.h"
#include "link/LinkError.h"
#include "platform/ComPorts.h"

#include <string>
#include <string_view>
#include <vector>

namespace camlink {

// The failures of a link and of the adapter's exchanges, one English line each, for the
// faces that speak English to a person: the command-line client and the Python module.
// The window shows the system's own boxes instead. Device names keep their bytes.

// "COM1 (/dev/ttyUSB0)", "COM3 (no device)", or a device as given; COM names by the
// mapping given (SerialLink::open).
std::string PortLabel(const std::string& port, const ComMapping& comDevices = ComMapping::System());

// A port that did not open, by the errno value `code`: a missing device (with the face's
// own hint where the ports are listed, if any), a denied permission (naming the group that grants
// it), a port another program holds (named by `holders`, the link's notes, where it knows
// them), or the system's own words. Where `systemMessage` is not the errno text (Windows'
// own words), the first three quote it too: "no such device (File not found); ...".
std::string OpenFailureMessage(const std::string& portLabel, int code, const std::string& systemMessage,
                               const std::vector<std::string>& holders, std::string_view portsHint);

// A failure outside the open and outside a reply: a write, the line settings, the
// time-outs, a line that does not fall quiet, bytes that came unasked.
std::string StepFailureMessage(const LinkError& error);

// A reply that did not come whole (`what`: "the frame", "the spot reply"): nothing came,
// a short reply, the line went away or the port was closed part way, or the reply went on
// past its length; other steps as StepFailureMessage.
std::string ReplyFailureMessage(const ReplyResult& reply, std::string_view what);

// The system's message for the error, as a line shows it.
std::string SystemWords(const LinkError& error);

} // namespace camlink
