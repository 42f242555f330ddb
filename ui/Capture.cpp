// The capture handlers: one frame with its spot reply, or frames until ESC.
#include "adapter/Protocol.h"
#include "link/SerialLink.h"
#include "platform/KeyState.h"
#include "platform/StrToInt.h"
#include "ui/FrameView.h"
#include "ui/Unit1.h"

namespace {

// A single frame reads one byte more than a 128 x 120 frame holds, so that an exact
// adapter ends it by falling silent; a series frame reads up to 128 full rows.
constexpr std::int32_t kLastSingleFrameRead = adapter::kFrameBytes;   // reads 0..15,360
constexpr std::int32_t kLastSeriesFrameRead = 128 * 128 - 1;           // reads 0..16,383
constexpr int kMessagePanel = 5;

bool EscapePressed()
{
    return GetAsyncKeyState(VK_ESCAPE) != 0;
}

void SendCommand(std::uint8_t command)
{
    WritePort(&command, 1);
}

// Grabs one frame, painting every byte as it comes, until `lastRead` reads were made,
// the line fell silent or ESC was pressed.
void ReceiveFrame(std::uint8_t& buffer, std::int32_t lastRead)
{
    FramePosition position;
    SetPortTimeouts(PortHandle);
    SendCommand(adapter::kGrabCommand);
    std::int32_t reads = 0;
    do {
        if (ReadPortByte(buffer) == 0)
            break;
        PaintFramePixel(position, buffer);
        if (EscapePressed())
            break;
        ++reads;
    } while (reads <= lastRead);
}

// A reply byte that did not come shows as an empty field rather than a stale value.
QString SpotText(std::uint32_t received, std::uint8_t value)
{
    return received == 0 ? QString() : IntToStr(value);
}

} // namespace

void TForm1::but_shotClick()
{
    std::uint8_t buffer = 0;
    ReceiveFrame(buffer, kLastSingleFrameRead);
    SendCommand(adapter::kSpotCommand);
    for (QLineEdit* field : {Edit11, Edit9, Edit10, Edit12}) {
        const std::uint32_t received = ReadPortByte(buffer);
        field->setText(SpotText(received, buffer));
    }
}

void TForm1::but_seriesClick()
{
    std::uint8_t buffer = 0;
    while (!EscapePressed())
        ReceiveFrame(buffer, kLastSeriesFrameRead);
    StatusBar2->setPanelText(kMessagePanel, QString());
}

void TForm1::but_seriesMouseDown()
{
    StatusBar2->setPanelText(kMessagePanel, QStringLiteral("ESC zum Abbrechen drücken"));
}
