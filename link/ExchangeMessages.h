// SPDX-License-Identifier: MIT
#pragma once

#include "link/Exchanges.h"
#include "link/LinkError.h"

#include <QString>
#include <QStringList>

// The failures of a link and of the adapter's exchanges, one English line each, for the
// faces that speak English to a person: the command-line client and the Python module.
// The window shows the system's own boxes instead.

// "COM1 (/dev/ttyUSB0)", "COM3 (no device)", or a device as given.
QString PortLabel(const QString& port);

// A port that did not open, by the system's error code: a missing device (with the
// face's own hint where the ports are listed), a denied permission (naming the group
// that grants it), a port another program holds (named by `holders`, the link's notes,
// where it knows them), or the system's own words.
QString OpenFailureMessage(const QString& portLabel, int code, const QString& systemMessage, const QStringList& holders,
                           const QString& portsHint);

// A failure outside the open and outside a reply: a write, the line settings, the
// time-outs, a line that does not fall quiet.
QString StepFailureMessage(const LinkError& error);

// A reply that did not come whole (`what`: "the frame", "the spot reply"): nothing came,
// a short reply, the line went away or the port was closed part way, or the reply went on
// past its length; other steps as StepFailureMessage.
QString ReplyFailureMessage(const ReplyResult& reply, const QString& what);

// The system's message for the error, as a line shows it.
QString SystemWords(const LinkError& error);
