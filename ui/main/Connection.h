// SPDX-License-Identifier: MIT
#pragma once

#include "link/LinkError.h"

#include <QString>

#include <vector>

class TComPort;
class TStatusBar;
class WindowLink;

// What "verbinde" and "trenne" do to the link: open the port chosen in the settings
// window with its line settings, or close it. The main window shows the outcome.

enum class LinkState { Disconnected, Connected };

// Opens the port checked in `settings` on `link`. A failed open has shown its box by the
// time this returns.
LinkState ConnectLink(WindowLink& link, const TComPort& settings);

// The line settings as status panels 1 to 4 show them: speed and data bits as the values
// they were converted to, parity and stop bits as the texts chosen.
struct LineSettingsShown {
    QString speed;
    QString dataBits;
    QString parity;
    QString stopBits;
};

// Sets the speed, data bits and parity chosen in `settings` on the open `link`, with one
// stop bit. A speed or data-bits text that is not an integer throws the conversion error,
// and nothing is set.
LineSettingsShown ApplyLineSettings(WindowLink& link, const TComPort& settings);

// Makes sure, once per connect, that nothing of an earlier reply is still arriving on
// `link` (WindowLink::settle): at the connect, and before the first command if the
// connect did not get that far. While the line is still sending, panel `messagePanel` of
// `bar` says so, and gets its text back when the line is quiet; a line that does not fall
// quiet leaves one message there.
void SettleNewLine(WindowLink& link, TStatusBar& bar, int messagePanel);

// Closes the port of `link`, which still names it.
void DisconnectLink(WindowLink& link);

// What the status bar adds to the box of a port that did not open, for a person to act
// on: the device, who holds a busy one, the group that would give access to a refused
// one. `error` is the open's error, whose holders it names.
QString OpenFailureDetail(const TComPort& settings, const camlink::LinkError& error);

// The same from the facts: `device` empty when no device stands behind `portName`;
// `holders` as the link found them, each named by its process.
QString OpenFailureDetailText(const QString& portName, const QString& device, int code,
                              const std::vector<camlink::PortHolding>& holders, const QString& accessGroup);
