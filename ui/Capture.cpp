// SPDX-License-Identifier: MIT
// The capture handlers: one frame with its spot reply, or frames until ESC.
#include "ui/Capture.h"

#include "adapter/Protocol.h"
#include "ui/ExitSignals.h"
#include "ui/KeyState.h"
#include "ui/StrToInt.h"
#include "ui/FrameView.h"
#include "ui/PacedReader.h"
#include "ui/PortRoutines.h"
#include "ui/Unit1.h"

namespace {

// The system asking the program to end stops a capture as ESC does.
bool EscapePressed()
{
    return GetAsyncKeyState(VK_ESCAPE) != 0 || ExitRequested();
}

void SendCommand(std::uint8_t command)
{
    WritePort(&command, 1);
}

// A reply byte that did not come shows as an empty field rather than a stale value.
QString SpotText(std::uint32_t received, std::uint8_t value)
{
    return received == 0 ? QString() : IntToStr(value);
}

} // namespace

bool ReceiveFrame(TPaintBox& view, std::uint8_t& buffer, std::int32_t lastRead)
{
    FramePosition position;
    PacedReader reader(lastRead, view.refreshIntervalMs());
    SetPortTimeouts(PortHandle);
    SendCommand(adapter::kGrabCommand);
    std::int32_t reads = 0;
    do {
        if (reader.read(buffer) == 0)
            break;
        PaintFramePixel(view, position, buffer);
        if (EscapePressed())
            return true;
        ++reads;
    } while (reads <= lastRead);
    return false;
}

void TForm1::but_shotClick()
{
    std::uint8_t buffer = 0;
    ReceiveFrame(*PaintBox1, buffer, kLastSingleFrameRead);
    SendCommand(adapter::kSpotCommand);
    for (const adapter::SpotValue value : adapter::kSpotReplyOrder) {
        const std::uint32_t received = ReadPortByte(buffer);
        spotField(value)->setText(SpotText(received, buffer));
    }
}

void TForm1::but_seriesClick()
{
    std::uint8_t buffer = 0;
    // A tap of ESC may be over by the next query: the press that ended a frame ends the
    // series too.
    while (!EscapePressed()) {
        if (ReceiveFrame(*PaintBox1, buffer, kLastSeriesFrameRead))
            break;
    }
    StatusBar2->setPanelText(kMessagePanel, QString());
}

void TForm1::but_seriesMouseDown()
{
    StatusBar2->setPanelText(kMessagePanel, QStringLiteral("ESC zum Abbrechen drücken"));
}
