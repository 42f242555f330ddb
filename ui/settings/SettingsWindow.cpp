// SPDX-License-Identifier: MIT
#include "ui/settings/SettingsWindow.h"

#include "ui/runtime/ApplicationErrors.h"
#include "platform/ComPorts.h"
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
    setupUi(this);
    move(kLeft, kTop);
    // Closing the main window ends the program, even while this window is open.
    setAttribute(Qt::WA_QuitOnClose, false);
    for (QComboBox* box : {ComboBox1, ComboBox2, ComboBox4, ComboBox3}) {
        SetListRowHeight(box);
        CompleteAsTyped(box);
    }
    describePortChoices();
    connect(Button1, &QPushButton::clicked, this, [this] { RunHandler([this] { Button1Click(); }); });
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
    for (QRadioButton* choice : {RadioButton1, RadioButton2, RadioButton3, RadioButton4}) {
        const QString device = FromLocalBytes(ComDevice(LocalBytesOf(choice->text())));
        choice->setToolTip(device.isEmpty() ? QStringLiteral("kein Gerät") : ReadablePath(device));
    }
}
