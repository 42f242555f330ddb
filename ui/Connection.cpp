#include "ui/Connection.h"

#include "platform/StrToInt.h"
#include "ui/FrameView.h"
#include "ui/PortRoutines.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"

#include <array>
#include <utility>

namespace {

QString CheckedPortName()
{
    const std::array<std::pair<QRadioButton*, const char*>, 4> choices{{
        {ComPort->RadioButton1, "COM1"},
        {ComPort->RadioButton2, "COM2"},
        {ComPort->RadioButton3, "COM3"},
        {ComPort->RadioButton4, "COM4"},
    }};
    for (const auto& [button, name] : choices)
        if (button->isChecked())
            return QString::fromLatin1(name);
    return {};
}

enum Panel { LinkState = 0, Speed = 1, DataBits = 2, Parity = 3, StopBits = 4 };

} // namespace

void ConnectLink()
{
    TStatusBar* status = Form1->StatusBar2;
    ClearView(Form1);
    const QString portName = CheckedPortName();
    if (!portName.isEmpty())
        PortHandle = OpenPort(portName);

    if (PortHandle == INVALID_HANDLE_VALUE) {
        status->setPanelText(LinkState, QStringLiteral("disconnected..."));
        Form1->Button2->setEnabled(true);
        Form1->Button3->setEnabled(false);
        return;
    }

    Form1->Button2->setEnabled(false);
    Form1->Button3->setEnabled(true);
    SetCameraControlsEnabled(true);
    status->setPanelText(LinkState, QStringLiteral("connected..."));

    const std::int32_t speed = StrToInt(ComPort->ComboBox1->currentText());
    const std::int32_t dataBits = StrToInt(ComPort->ComboBox2->currentText());
    const std::uint8_t parity = ParityFromText(ComPort->ComboBox4->currentText());
    SetPortState(PortHandle, speed, static_cast<std::uint8_t>(dataBits), parity);

    status->setPanelText(Speed, IntToStr(speed));
    status->setPanelText(DataBits, IntToStr(dataBits));
    status->setPanelText(Parity, ComPort->ComboBox4->currentText());
    status->setPanelText(StopBits, ComPort->ComboBox3->currentText());
}

void DisconnectLink()
{
    TStatusBar* status = Form1->StatusBar2;
    status->setPanelText(LinkState, QStringLiteral("disconnected..."));
    Form1->Button3->setEnabled(false);
    Form1->Button2->setEnabled(true);
    SetCameraControlsEnabled(false);
    for (int panel : {Speed, DataBits, Parity, StopBits})
        status->setPanelText(panel, QString());
    CloseHandle(PortHandle);
}
