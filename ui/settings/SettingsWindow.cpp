// SPDX-License-Identifier: MIT
#include "ui/settings/SettingsWindow.h"

#include "platform/ComPorts.h"
#include "ui/runtime/ApplicationErrors.h"
#include "ui/runtime/LocalText.h"
#include "ui/settings/TypedCompletion.h"

TComPort* ComPort = nullptr;

namespace {

constexpr int kLeft = 718;
constexpr int kTop = 93;
constexpr int kListRowHeight = 13;

void SetListRowHeight(QComboBox* box)
{
    for (int i = 0; i < box->count(); ++i)
        box->setItemData(i, QSize(0, kListRowHeight), Qt::SizeHintRole);
}

} // namespace

TComPort::TComPort(QWidget* owner) : QWidget(owner)
{
    layout_.setupUi(this);
    nameControls();
    move(kLeft, kTop);
    // Closing the main window ends the program, even while this window is open.
    setAttribute(Qt::WA_QuitOnClose, false);
    for (QComboBox* box : {speedBox, dataBitsBox, parityBox, stopBitsBox}) {
        SetListRowHeight(box);
        CompleteAsTyped(box);
    }
    describePortChoices();
    connect(okButton, &QPushButton::clicked, this, [this] { RunHandler([this] { Button1Click(); }); });
}

void TComPort::nameControls()
{
    const Ui::TComPort& l = layout_;
    okButton = l.Button1;
    com1Choice = l.RadioButton1;
    com2Choice = l.RadioButton2;
    com3Choice = l.RadioButton3;
    com4Choice = l.RadioButton4;
    speedGroup = l.GroupBox1;
    speedLabel = l.Label1;
    speedBox = l.ComboBox1;
    dataBitsBox = l.ComboBox2;
    parityBox = l.ComboBox4;
    stopBitsBox = l.ComboBox3;
}

// Closing this window only hides it; its values stay for the next connect.
void TComPort::Button1Click()
{
    hide();
}

void TComPort::showEvent(QShowEvent* event)
{
    describePortChoices();
    QWidget::showEvent(event);
}

// Each COM name stands for a device of this system; say which.
void TComPort::describePortChoices()
{
    for (QRadioButton* choice : {com1Choice, com2Choice, com3Choice, com4Choice}) {
        const QString device = FromLocalBytes(ComDevice(LocalBytesOf(choice->text())));
        choice->setToolTip(device.isEmpty() ? QStringLiteral("kein Gerät") : ReadablePath(device));
    }
}
