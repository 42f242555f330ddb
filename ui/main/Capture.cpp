// SPDX-License-Identifier: MIT
// The capture handlers: one frame with its spot reply, or frames until ESC.
#include "ui/main/Capture.h"

#include "adapter/Protocol.h"
#include "ui/main/Connection.h"
#include "ui/runtime/ExitSignals.h"
#include "ui/view/FrameView.h"
#include "ui/runtime/KeyState.h"
#include "ui/view/SeriesMeter.h"
#include "ui/view/SeriesRecording.h"
#include "ui/runtime/StrToInt.h"
#include "ui/main/MainWindow.h"
#include "ui/runtime/WindowLink.h"

#include <span>

using namespace camlink;

namespace {

// The system asking the program to end stops a capture as ESC does.
bool EscapePressed()
{
    return PollEscapeKey() || ExitRequested();
}

// Whether the frame is to end after its next byte; clears nothing.
bool EscapeWaiting()
{
    return EscapeKeyPending() || ExitRequested();
}

// A reply byte that did not come shows as an empty field rather than a stale value.
QString SpotText(std::uint32_t received, std::uint8_t value)
{
    return received == 0 ? QString() : IntToStr(value);
}

} // namespace

ReceivedFrame ReceiveFrame(TForm1& form, std::int32_t lastRead)
{
    WindowLink& link = form.link();
    TPaintBox& view = *form.frameView;
    // A connect that ended before it could listen to the line.
    SettleNewLine(link, *form.statusPanels, kMessagePanel);
    link.setCaptureTimeouts();
    link.send(adapter::kGrabCommand);
    FramePosition position;
    const auto paint = [&view, &position](std::span<const std::uint8_t> bytes, std::size_t) {
        for (const std::uint8_t byte : bytes)
            PaintFramePixel(view, position, byte);
    };
    const FrameReadResult got =
        link.readFrame(std::size_t(lastRead) + 1, paint, EscapeWaiting, view.refreshIntervalMs());
    // The press that ended the frame is used up, as a poll of the key would use it.
    if (got.ended)
        PollEscapeKey();
    return {std::int32_t(got.received), got.ended};
}

void TForm1::but_shotClick()
{
    ReceiveFrame(*this, kLastSingleFrameRead);
    link().send(adapter::kSpotCommand);
    std::uint8_t buffer = 0;
    for (const adapter::SpotValue value : adapter::kSpotReplyOrder) {
        const std::uint32_t received = link().readByte(buffer);
        spotField(value)->setText(SpotText(received, buffer));
    }
}

void TForm1::but_seriesClick()
{
    // The line as the port was last asked to carry it.
    seriesMeter->start(link().requestedLine());
    seriesRecording->begin();
    // A tap of ESC may be over by the next query: the press that ended a frame ends the
    // series too.
    while (!EscapePressed()) {
        const ReceivedFrame frame = ReceiveFrame(*this, kLastSeriesFrameRead);
        // Once per frame, after its bytes: a frame cut short is not kept.
        if (frame.received >= adapter::kFrameBytes && seriesRecording->keep(frameView->frame(), this))
            statusPanels->setPanelText(kMessagePanel, KeptFramesText(seriesRecording->kept()));
        if (frame.escaped)
            break;
        if (frame.received > 0)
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
