#pragma once

// What "verbinde" and "trenne" do: open the port chosen in the settings window with its
// line settings and switch the main window to the connected state, or close it again.
void ConnectLink();
void DisconnectLink();
