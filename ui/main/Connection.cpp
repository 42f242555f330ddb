// SPDX-License-Identifier: MIT
#include "ui/main/Connection.h"

#include "platform/ComPorts.h"
#include "platform/DevicePaths.h"
#include "ui/runtime/LocalText.h"
#include "ui/runtime/StrToInt.h"
#include "ui/runtime/StatusBar.h"
#include "ui/settings/SettingsWindow.h"
#include "ui/runtime/WindowLink.h"

#include <QStringList>

#include <array>
#include <cerrno>
#include <utility>

using namespace camlink;

namespace {

// Gives the first checked choice, or an empty string when none is checked, which ConnectLink takes
// as nothing to open.
QString CheckedPortName(const TComPort& settings)
{
    const std::array<std::pair<const QRadioButton*, const char*>, 4> choices{{
        {settings.com1Choice, "COM1"},
        {settings.com2Choice, "COM2"},
        {settings.com3Choice, "COM3"},
        {settings.com4Choice, "COM4"},
    }};
    for (const auto& [button, name] : choices)
        if (button->isChecked())
            return QString::fromLatin1(name);
    return {};
}

QString HolderText(const PortHolding& holder)
{
    // Process 412 running "term" reads "Prozess 412 (term)"; without a program name only "Prozess
    // 412" is left.
    const QString process = QStringLiteral("Prozess %1").arg(holder.pid);
    return holder.program.empty() ? process : process + QStringLiteral(" (%1)").arg(FromLocalBytes(holder.program));
}

} // namespace

QString OpenFailureDetailText(const QString& portName, const QString& device, int code,
                              const std::vector<PortHolding>& holders, const QString& accessGroup)
{
    // Tested before the code, since every later text is built around the device name.
    if (device.isEmpty())
        return QStringLiteral("%1: kein Gerät").arg(portName);
    switch (code) {
    case EBUSY: {
        // A lock file whose holder could not be read names no process.
        QStringList named;
        for (const PortHolding& holder : holders)
            if (holder.pid != 0)
                named << HolderText(holder);
        // Holders with pids 0 and 412 give a text naming only 412; if all are 0, or the list is
        // empty, the device is just called busy.
        if (named.isEmpty())
            return QStringLiteral("%1 belegt").arg(device);
        return QStringLiteral("%1 gehalten von %2").arg(device, named.join(QStringLiteral(", ")));
    }
    case EACCES:
    case EPERM:
        return accessGroup.isEmpty() ? QStringLiteral("%1: kein Zugriff").arg(device)
                                     : QStringLiteral("%1: Zugriff über die Gruppe %2").arg(device, accessGroup);
    default:
        // Other codes add no detail of their own, so the device name stands alone.
        return device;
    }
}

// Works out the port from the settings again rather than from the failed open, so it must run
// before the user's choice changes.
QString OpenFailureDetail(const TComPort& settings, const LinkError& error)
{
    const QString portName = CheckedPortName(settings);
    const std::string device = ComDevice(LocalBytesOf(portName));
    const int code = error.code;
    // The group is looked up only for the two codes whose text uses it; for the others it stays
    // empty.
    const QString group = code == EACCES || code == EPERM ? FromLocalBytes(GroupGrantingAccess(device)) : QString();
    return OpenFailureDetailText(portName, FromLocalBytes(device), code, error.holding, group);
}

LinkState ConnectLink(WindowLink& link, const TComPort& settings)
{
    const QString portName = CheckedPortName(settings);
    if (!portName.isEmpty())
        link.open(portName);
    // The answer is the link's own state, not the result of the open. With no port chosen the link
    // is left untouched, so one that was already open still counts as connected.
    return link.state() == WindowLink::State::Open ? LinkState::Connected : LinkState::Disconnected;
}

// The returned texts come from the settings and not from the link, so they show what was asked
// for. The stop bits are only shown; setLine is not given them.
LineSettingsShown ApplyLineSettings(WindowLink& link, const TComPort& settings)
{
    const std::int32_t speed = StrToInt(settings.speedBox->currentText());
    const std::int32_t dataBits = StrToInt(settings.dataBitsBox->currentText());
    const LineParity parity = ParityFromText(settings.parityBox->currentText());
    link.setLine(speed, static_cast<std::uint8_t>(dataBits), parity);
    return {IntToStr(speed), IntToStr(dataBits), settings.parityBox->currentText(), settings.stopBitsBox->currentText()};
}

// Has to run before the first command goes out; ReceiveFrame calls it ahead of each grab, and it
// returns at once when the link has nothing left to settle.
void SettleNewLine(WindowLink& link, TStatusBar& bar, int messagePanel)
{
    if (!link.needsSettling())
        return;
    // Read before settling starts, because the callback overwrites the panel.
    const QString before = bar.panelText(messagePanel);
    bool told = false;
    const LineAfterOpen line = link.settle([&] {
        bar.setPanelText(messagePanel, QStringLiteral("Die Leitung sendet noch – warte, bis sie ruht…"));
        told = true;
    });
    // This warning stays in the panel in place of the earlier text. After any other outcome the
    // earlier text returns, but only if the waiting message had replaced it.
    if (line == LineAfterOpen::KeepsSending)
        bar.setPanelText(messagePanel, QStringLiteral("Die Leitung sendet ohne Pause – Bilder können verschoben sein"));
    else if (told)
        bar.setPanelText(messagePanel, before);
}

void DisconnectLink(WindowLink& link)
{
    link.close();
}
