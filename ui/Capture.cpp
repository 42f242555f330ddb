// SPDX-License-Identifier: MIT
// The capture handlers: one frame with its spot reply, or frames until ESC.
#include "ui/Capture.h"

#include "adapter/Protocol.h"
#include "ui/Connection.h"
#include "ui/runtime/ExitSignals.h"
#include "ui/view/FrameView.h"
#include "ui/KeyState.h"
#include "ui/PacedReader.h"
#include "ui/PortRoutines.h"
#include "ui/view/SeriesMeter.h"
#include "ui/view/SeriesRecording.h"
#include "ui/runtime/StrToInt.h"
#include "ui/main/MainWindow.h"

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

// The line as the port was last asked to carry it.
void StartSeriesFigures(SeriesMeter& meter)
{
    meter.start(RequestedLine(PortHandle));
}

} // namespace

bool ReceiveFrame(TPaintBox& view, std::uint8_t& buffer, std::int32_t lastRead, std::int32_t* received)
{
    FramePosition position;
    PacedReader reader(lastRead, view.refreshIntervalMs());
    // A connect that ended before it could listen to the line.
    SettleNewLine(*Form1->statusPanels, kMessagePanel);
    SetPortTimeouts(PortHandle);
    SendCommand(adapter::kGrabCommand);
    std::int32_t reads = 0;
    bool escaped = false;
    do {
        if (reader.read(buffer) == 0)
            break;
        PaintFramePixel(view, position, buffer);
        if (EscapePressed()) {
            escaped = true;
            ++reads;
            break;
        }
        ++reads;
    } while (reads <= lastRead);
    if (received != nullptr)
        *received = reads;
    return escaped;
}

void TForm1::but_shotClick()
{
    std::uint8_t buffer = 0;
    ReceiveFrame(*frameView, buffer, kLastSingleFrameRead);
    SendCommand(adapter::kSpotCommand);
    for (const adapter::SpotValue value : adapter::kSpotReplyOrder) {
        const std::uint32_t received = ReadPortByte(buffer);
        spotField(value)->setText(SpotText(received, buffer));
    }
}

void TForm1::but_seriesClick()
{
    std::uint8_t buffer = 0;
    StartSeriesFigures(*seriesMeter);
    seriesRecording->begin();
    // A tap of ESC may be over by the next query: the press that ended a frame ends the
    // series too.
    while (!EscapePressed()) {
        std::int32_t received = 0;
        const bool escaped = ReceiveFrame(*frameView, buffer, kLastSeriesFrameRead, &received);
        // Once per frame, after its bytes: a frame cut short is not kept.
        if (received >= adapter::kFrameBytes && seriesRecording->keep(frameView->frame(), this))
            statusPanels->setPanelText(kMessagePanel, KeptFramesText(seriesRecording->kept()));
        if (escaped)
            break;
        if (received > 0)
            seriesMeter->frameDone();
    }
    seriesMeter->stop();
    // A recorded series leaves its count for the user to read.
    const bool recorded = seriesRecording->end(this);
    statusPanels->setPanelText(kMessagePanel, recorded ? KeptFramesText(seriesRecording->kept()) : QString());
}

void TForm1::but_seriesMouseDown()
{
    statusPanels->setPanelText(kMessagePanel, QStringLiteral("ESC zum Abbrechen drücken"));
}
