#pragma once

#include <QString>

#include <cstdint>

// What "verbinde" and "trenne" do: open the port chosen in the settings window with its
// line settings and switch the main window to the connected state, or close it again.
void ConnectLink();
void DisconnectLink();

// The parity code for a parity text; a text that names none of them gives no parity.
std::uint8_t ParityFromText(const QString& text);
