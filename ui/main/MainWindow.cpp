// SPDX-License-Identifier: MIT
#include "ui/main/MainWindow.h"

#include "ui/runtime/ApplicationErrors.h"
#include "ui/main/Connection.h"
#include "ui/view/FrameActions.h"
#include "ui/view/FrameView.h"
#include "ui/view/FrameViewer.h"
#include "ui/view/SeriesDialog.h"
#include "ui/view/SeriesMeter.h"
#include "ui/view/SeriesRecording.h"
#include "ui/settings/SettingsWindow.h"
#include "ui/runtime/WindowLink.h"

#include <QMouseEvent>

#include <array>
#include <utility>

// Builds the main window, ties its buttons to handler methods and carries out connect and
// disconnect. The constructor lets the layout create the controls, copies their pointers into the
// members named by role, and then binds the handlers, which need those pointers. A button's click
// runs through RunHandler, so an exception ends in a box. Connecting and disconnecting work on
// link_ and set the status panels and buttons to match. SetCameraControlsEnabled reaches the
// window through Form1, which must point to it by then.
TForm1* Form1 = nullptr;

// The splash picture is compiled into this library; register it before the layout needs it.
static void LoadResources()
{
    // The macro declares a function that lives outside any namespace, so this call cannot move
    // into the unnamed namespace below.
    Q_INIT_RESOURCE(assets);
}

namespace {

constexpr int kLeft = 398;
constexpr int kTop = 214;

// Panel by panel; the last, the message line, reaches to the end of the bar anyway.
constexpr std::array<int, kStatusPanelCount> kStatusPanelWidths{100, 50, 30, 50, 20, 50};

QString LinkStateText(LinkState state)
{
    return state == LinkState::Connected ? QStringLiteral("connected...") : QStringLiteral("disconnected...");
}

// Runs `handler` whenever a mouse button goes down on `control`, whichever button it is.
class MouseDownWatcher : public QObject {
public:
    // The control becomes the parent and deletes the watcher with itself, so nobody has to keep
    // the pointer.
    MouseDownWatcher(QWidget* control, std::function<void()> handler) : QObject(control), handler_(std::move(handler))
    {
        control->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonPress)
            RunHandler(handler_);
        // The press goes on to the control, so a button can still turn it into a click.
        return false;
    }

private:
    std::function<void()> handler_;
};

} // namespace

TForm1::TForm1(QWidget* owner, std::function<void()> openSpotTracker)
    : QMainWindow(owner), link_(std::make_unique<WindowLink>())
{
    LoadResources();
    layout_.setupUi(this);
    nameControls();
    seriesMeter = new SeriesMeter(this);
    seriesRecording = new SeriesRecording(this);
    move(kLeft, kTop);
    statusPanels->setPanelWidths({kStatusPanelWidths.begin(), kStatusPanelWidths.end()});
    statusPanels->setPanelText(kLinkStatePanel, LinkStateText(LinkState::Disconnected));
    // The frame surface lies over the splash picture and the caption: frames paint over
    // both, and where nothing was painted the picture shows through.
    frameView->raise();
    settingsButton->setFocus();
    bindHandlers();
    InstallFrameActions(this, frameArea, frameView,
                        {.openView = [this] { ShowFrameViewer(this); },
                         .recordSeries = [this] { AskForSeriesRecording(this, *seriesRecording); },
                         .seriesToBeKept = [this] { return seriesRecording->plan().has_value(); },
                         .openTracker = std::move(openSpotTracker)});
}

void TForm1::nameControls()
{
    const Ui::TForm1& l = layout_;
    clearButton = l.but_clear;
    grabButton = l.but_shot;
    seriesButton = l.but_series;
    uploadButton = l.Button1;
    connectButton = l.Button2;
    disconnectButton = l.Button3;
    settingsButton = l.Button4;
    dayPresetButton = l.Button5;
    nightPresetButton = l.Button6;
    extremePresetButton = l.Button7;
    roomPresetButton = l.Button8;
    // The position is the register number: Button1Click sends the fields in this order and
    // FillRegisters fills them by index.
    registerFields = {l.Edit1, l.Edit2, l.Edit3, l.Edit4, l.Edit5, l.Edit6, l.Edit7, l.Edit8};
    spotYField = l.Edit9;
    spotXField = l.Edit10;
    spotBrightnessField = l.Edit11;
    spotThresholdField = l.Edit12;
    spotPanel = l.Panel1;
    statusPanels = l.StatusBar2;
    frameArea = l.Panel2;
    frameView = l.PaintBox1;
    frameCaption = l.Label12;
    splashPicture = l.Image1;
}

// Defined here, where WindowLink is a complete type: the header only declares it, and unique_ptr
// needs the full class to delete it.
TForm1::~TForm1() = default;

void TForm1::bindHandlers()
{
    const auto bind = [this](QAbstractButton* button, void (TForm1::*handler)()) {
        // RunHandler may keep the handler for later, so the member pointer is captured by value.
        connect(button, &QAbstractButton::clicked, this,
                [this, handler] { RunHandler([this, handler] { (this->*handler)(); }); });
    };
    bind(clearButton, &TForm1::but_clearClick);
    bind(settingsButton, &TForm1::Button4Click);
    bind(connectButton, &TForm1::Button2Click);
    bind(disconnectButton, &TForm1::Button3Click);
    bind(grabButton, &TForm1::but_shotClick);
    bind(seriesButton, &TForm1::but_seriesClick);
    // A mouse press runs this handler ahead of the click that follows on release. A click made
    // with the keyboard runs but_seriesClick alone.
    new MouseDownWatcher(seriesButton, [this] { but_seriesMouseDown(); });
    bind(uploadButton, &TForm1::Button1Click);
    bind(dayPresetButton, &TForm1::Button5Click);
    bind(nightPresetButton, &TForm1::Button6Click);
    bind(extremePresetButton, &TForm1::Button7Click);
    bind(roomPresetButton, &TForm1::Button8Click);
}

QLineEdit* TForm1::spotField(adapter::SpotValue value) const
{
    switch (value) {
    case adapter::SpotValue::Brightness:
        return spotBrightnessField;
    case adapter::SpotValue::YPosition:
        return spotYField;
    case adapter::SpotValue::XPosition:
        return spotXField;
    // Threshold shares the return after the switch, which also gives a result for a value outside
    // the enum.
    case adapter::SpotValue::Threshold:
        break;
    }
    return spotThresholdField;
}

void TForm1::but_clearClick()
{
    ClearView(this);
}

void TForm1::Button4Click()
{
    ComPort->show();
    ComPort->raise();
    ComPort->activateWindow();
}

void TForm1::Button2Click()
{
    ClearView(this);
    if (ConnectLink(*link_, *ComPort) == LinkState::Disconnected) {
        statusPanels->setPanelText(kLinkStatePanel, LinkStateText(LinkState::Disconnected));
        statusPanels->setPanelText(kMessagePanel, OpenFailureDetail(*ComPort, link_->lastError()));
        // Remembers that the message panel holds a failure text. If one connect fails and the next
        // succeeds, the exchange below yields true, empties the panel and resets the flag; a later
        // successful connect gets false and leaves the panel's message, such as "ok", alone.
        openFailureShown_ = true;
        connectButton->setEnabled(true);
        disconnectButton->setEnabled(false);
        return;
    }
    if (std::exchange(openFailureShown_, false))
        statusPanels->setPanelText(kMessagePanel, QString());
    connectButton->setEnabled(false);
    disconnectButton->setEnabled(true);
    SetCameraControlsEnabled(true);
    statusPanels->setPanelText(kLinkStatePanel, LinkStateText(LinkState::Connected));
    // The window shows the link open before the line settings are read: a text that is
    // not a number leaves it open without them.
    const LineSettingsShown line = ApplyLineSettings(*link_, *ComPort);
    // When the conversion above throws, control leaves for RunHandler: the four panels keep their
    // text and the line is not settled here. Button1Click settles it before its first command.
    statusPanels->setPanelText(kSpeedPanel, line.speed);
    statusPanels->setPanelText(kDataBitsPanel, line.dataBits);
    statusPanels->setPanelText(kParityPanel, line.parity);
    statusPanels->setPanelText(kStopBitsPanel, line.stopBits);
    SettleNewLine(*link_, *statusPanels, kMessagePanel);
}

void TForm1::Button3Click()
{
    statusPanels->setPanelText(kLinkStatePanel, LinkStateText(LinkState::Disconnected));
    disconnectButton->setEnabled(false);
    connectButton->setEnabled(true);
    SetCameraControlsEnabled(false);
    for (const int panel : {kSpeedPanel, kDataBitsPanel, kParityPanel, kStopBitsPanel})
        statusPanels->setPanelText(panel, QString());
    // Closed last, when the window already shows the link as disconnected.
    DisconnectLink(*link_);
}

void ClearView(TForm1* form)
{
    form->frameView->blank();
    for (const adapter::SpotValue value : adapter::kSpotReplyOrder)
        form->spotField(value)->setText(QStringLiteral("0"));
}

// Form1 must not be null. The preset buttons are left as they are, since filling the register
// fields needs no link and works on disabled fields too.
void SetCameraControlsEnabled(bool enabled)
{
    for (QPushButton* button : {Form1->clearButton, Form1->grabButton, Form1->seriesButton, Form1->uploadButton})
        button->setEnabled(enabled);
    for (QLineEdit* field : Form1->registerFields)
        field->setEnabled(enabled);
}

void ShowFrameViewer(TForm1* form)
{
    // Calls the overload that takes the single controls, not this function again.
    ShowFrameViewer(form, form->frameView, form->spotXField, form->spotYField, form->spotBrightnessField,
                    form->seriesMeter);
}
