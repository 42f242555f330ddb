// SPDX-License-Identifier: MIT
#include "ui/Connection.h"

#include "ui/StrToInt.h"
#include "ui/PortRoutines.h"
#include "ui/Unit2.h"

#include <array>
#include <utility>

namespace {

// Turns the choices in the settings window into an open, configured serial port. ConnectLink opens
// the checked port into the shared PortHandle, and ApplyLineSettings and DisconnectLink then work
// on that handle, so ConnectLink has to come first.
QString CheckedPortName(const TComPort& settings)
{
    const std::array<std::pair<const QRadioButton*, const char*>, 4> choices{{
        {settings.RadioButton1, "COM1"},
        {settings.RadioButton2, "COM2"},
        {settings.RadioButton3, "COM3"},
        {settings.RadioButton4, "COM4"},
    }};
    // The first checked button in table order wins.
    for (const auto& [button, name] : choices)
        if (button->isChecked())
            return QString::fromLatin1(name);
    // ConnectLink takes the empty name to mean that no port is chosen and leaves PortHandle as it
    // is.
    return {};
}

} // namespace

LinkState ConnectLink(const TComPort& settings)
{
    const QString portName = CheckedPortName(settings);
    if (!portName.isEmpty())
        PortHandle = OpenPort(portName);
    return PortHandle == INVALID_HANDLE_VALUE ? LinkState::Disconnected : LinkState::Connected;
}

LineSettingsShown ApplyLineSettings(const TComPort& settings)
{
    const std::int32_t speed = StrToInt(settings.ComboBox1->currentText());
    const std::int32_t dataBits = StrToInt(settings.ComboBox2->currentText());
    const std::uint8_t parity = ParityFromText(settings.ComboBox4->currentText());
    SetPortState(PortHandle, speed, static_cast<std::uint8_t>(dataBits), parity);
    // Speed and data bits are the parsed numbers turned back into text, so the caller shows what
    // parsing made of the fields.
    return {IntToStr(speed), IntToStr(dataBits), settings.ComboBox4->currentText(), settings.ComboBox3->currentText()};
}

void DisconnectLink()
{
    CloseHandle(PortHandle);
}
