// SPDX-License-Identifier: MIT
#pragma once

// The window's serial link: the one port the main window opens, what it asked of it, and
// why its last call failed. The main window owns it; its handlers reach it through the
// window. Every exchange goes through the link object (link/Link.h) and the frame read
// of link/FrameRead.h.
//
// A failed call is reported in the window's error box, captioned with the step that
// failed, and the caller goes on. While a call waits on the line the window's events go
// through, so that it keeps painting. A port opens with nothing waiting on it, and before
// the window's first command nothing of an earlier reply is still arriving (settle());
// after that the window never throws away what waits on the line.

#include "link/FrameRead.h"
#include "link/LineSettings.h"
#include "link/Link.h"
#include "link/LinkError.h"

#include <QString>

#include <cstdint>
#include <functional>

// Shows the system's message `systemText`, trimmed of trailing blanks, control characters
// and full stops, in a modal error box under `caption`; returns once the user closed it.
void ShowLinkErrorBox(const QString& caption, const QString& systemText);

// The parity a parity text names ("None", "Odd", "Even", compared as they stand); a text
// that names none of them gives no parity.
camlink::LineParity ParityFromText(const QString& text);

// What settle() found on a port just opened.
enum class LineAfterOpen {
    Quiet,        // nothing came, or what came has ended
    KeepsSending, // still sending when the longest reply would have ended
    Stopped,      // the program is ending, or a window is being closed
    Failed        // the line went away: its next call says why
};

class WindowLink {
public:
    enum class State {
        Unopened,   // no connect yet
        OpenFailed, // the last connect did not open the port
        Open,
        Closed // the last port opened was closed
    };

    // Opens "COM1".."COM4" (mapped by platform/ComPorts.h) exclusively and throws away
    // what waited in the driver. A port that does not open shows the box
    // "Error open Com-Port: <name>" with the system's words, once closed returns false; the
    // holders of a busy one are named on stderr.
    bool open(const QString& portName);
    // Closes the port; nothing is reported.
    void close();

    // Speed, data bits and parity, always one stop bit. The port's own settings are read
    // first (the box "GetCommState" when that fails); a setting the driver refuses is not
    // reported.
    void setLine(std::int32_t speed, std::uint8_t dataBits, camlink::LineParity parity);

    // The capture's read time-outs: a byte that waits comes back at once, otherwise a read
    // waits up to a second for the next. The box "SetCommTimeouts" when they cannot be set.
    void setCaptureTimeouts();

    // One byte out; the box "WriteFile" when it does not go.
    void send(std::uint8_t byte);
    // The same without a box: the error, if any.
    camlink::LinkError write(std::uint8_t byte);

    // One byte into `buffer`: 1, or 0 when none came within the read time-out or the read
    // failed, which leaves `buffer` as it was. Nothing is reported.
    std::uint32_t readByte(std::uint8_t& buffer);

    // Up to `most` bytes of a frame, block by block, each arrival within the capture's
    // read time-out of the one before (link/FrameRead.h). The window's events go through
    // while it waits. Nothing is reported.
    camlink::FrameReadResult readFrame(std::size_t most, const camlink::FrameBlocks& blocks,
                                       std::function<bool()> endAfterNextByte, int lookEveryMs);

    // A port just opened may still be receiving the rest of a reply asked for by another
    // program (one stopped part way through a frame). Before the window's first command
    // the line is listened to until it has been quiet for a few character times, so that
    // no frame starts with another program's bytes. This happens once per open.
    bool needsSettling() const;
    // Listens as above, letting the window's events through: a line quiet for
    // QuietAfterOpenMs is taken as it is; one that is sending must then fall quiet for the
    // link's settling quiet, within the longest reply at the line's speed. `busy` runs
    // once when the line is not quiet at once.
    LineAfterOpen settle(const std::function<void()>& busy);

    State state() const { return state_; }
    // The failure of the last call that failed.
    const camlink::LinkError& lastError() const { return lastError_; }
    // The device the last port opened stands for; empty before.
    QString device() const;
    // The line last asked of the port, whether the driver took it or not (speed 0 before).
    // A pseudo-terminal, for one, keeps 8 data bits and no parity whatever it is asked.
    const camlink::LineSettings& requestedLine() const { return requested_; }
    // The line as the driver has it.
    camlink::SettingsResult currentLine() const { return link_.settings(); }

private:
    // Keeps `error` as the last failure; true when there was none.
    bool noted(const camlink::LinkError& error);

    camlink::SerialLink link_;
    State state_ = State::Unopened;
    camlink::LinkError lastError_;
    camlink::LineSettings requested_{.speed = 0};
    // Nothing of another program's reply can still be arriving.
    bool settled_ = false;
};

// How long the line must be quiet at first: a few character times at its speed and a
// tenth of a second for a sender that is held up.
std::int64_t QuietAfterOpenMs(const camlink::LineSettings& line);
