// SPDX-License-Identifier: MIT
#include "ui/main/MainWindow.h"

#include "ui/runtime/ApplicationErrors.h"
#include "ui/Connection.h"
#include "ui/view/FrameActions.h"
#include "ui/view/FrameView.h"
#include "ui/view/FrameViewer.h"
#include "ui/view/SeriesDialog.h"
#include "ui/view/SeriesMeter.h"
#include "ui/view/SeriesRecording.h"
#include "ui/SpotTracker.h"
#include "ui/settings/SettingsWindow.h"
#include "ui/WindowLink.h"

#include <QMouseEvent>

#include <array>
#include <utility>

TForm1* Form1 = nullptr;

// The splash picture is compiled into this library; register it before the layout needs it.
static void LoadResources()
{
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
    MouseDownWatcher(QWidget* control, std::function<void()> handler) : QObject(control), handler_(std::move(handler))
    {
        control->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonPress)
            RunHandler(handler_);
        return false;
    }

private:
    std::function<void()> handler_;
};

} // namespace

TForm1::TForm1(QWidget* owner) : QMainWindow(owner), link_(std::make_unique<WindowLink>())
{
    LoadResources();
    setupUi(this);
    seriesMeter = new SeriesMeter(this);
    seriesRecording = new SeriesRecording(this);
    move(kLeft, kTop);
    StatusBar2->setPanelWidths({kStatusPanelWidths.begin(), kStatusPanelWidths.end()});
    StatusBar2->setPanelText(kLinkStatePanel, LinkStateText(LinkState::Disconnected));
    // The frame surface lies over the splash picture and the caption: frames paint over
    // both, and where nothing was painted the picture shows through.
    PaintBox1->raise();
    Button4->setFocus();
    bindHandlers();
    InstallFrameActions(this, Panel2, PaintBox1,
                        {.openView = [this] { ShowFrameViewer(this); },
                         .recordSeries = [this] { AskForSeriesRecording(this, *seriesRecording); },
                         .seriesToBeKept = [this] { return seriesRecording->plan().has_value(); },
                         .openTracker = [this] { ShowSpotTracker(this); }});
}

TForm1::~TForm1() = default;

void TForm1::bindHandlers()
{
    const auto bind = [this](QAbstractButton* button, void (TForm1::*handler)()) {
        connect(button, &QAbstractButton::clicked, this,
                [this, handler] { RunHandler([this, handler] { (this->*handler)(); }); });
    };
    bind(but_clear, &TForm1::but_clearClick);
    bind(Button4, &TForm1::Button4Click);
    bind(Button2, &TForm1::Button2Click);
    bind(Button3, &TForm1::Button3Click);
    bind(but_shot, &TForm1::but_shotClick);
    bind(but_series, &TForm1::but_seriesClick);
    new MouseDownWatcher(but_series, [this] { but_seriesMouseDown(); });
    bind(Button1, &TForm1::Button1Click);
    bind(Button5, &TForm1::Button5Click);
    bind(Button6, &TForm1::Button6Click);
    bind(Button7, &TForm1::Button7Click);
    bind(Button8, &TForm1::Button8Click);
}

QLineEdit* TForm1::spotField(adapter::SpotValue value) const
{
    switch (value) {
    case adapter::SpotValue::Brightness:
        return Edit11;
    case adapter::SpotValue::YPosition:
        return Edit9;
    case adapter::SpotValue::XPosition:
        return Edit10;
    case adapter::SpotValue::Threshold:
        break;
    }
    return Edit12;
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
        StatusBar2->setPanelText(kLinkStatePanel, LinkStateText(LinkState::Disconnected));
        StatusBar2->setPanelText(kMessagePanel, OpenFailureDetail(*ComPort, link_->lastError().code));
        openFailureShown_ = true;
        Button2->setEnabled(true);
        Button3->setEnabled(false);
        return;
    }
    if (std::exchange(openFailureShown_, false))
        StatusBar2->setPanelText(kMessagePanel, QString());
    Button2->setEnabled(false);
    Button3->setEnabled(true);
    SetCameraControlsEnabled(true);
    StatusBar2->setPanelText(kLinkStatePanel, LinkStateText(LinkState::Connected));
    // The window shows the link open before the line settings are read: a text that is
    // not a number leaves it open without them.
    const LineSettingsShown line = ApplyLineSettings(*link_, *ComPort);
    StatusBar2->setPanelText(kSpeedPanel, line.speed);
    StatusBar2->setPanelText(kDataBitsPanel, line.dataBits);
    StatusBar2->setPanelText(kParityPanel, line.parity);
    StatusBar2->setPanelText(kStopBitsPanel, line.stopBits);
    SettleNewLine(*link_, *StatusBar2, kMessagePanel);
}

void TForm1::Button3Click()
{
    StatusBar2->setPanelText(kLinkStatePanel, LinkStateText(LinkState::Disconnected));
    Button3->setEnabled(false);
    Button2->setEnabled(true);
    SetCameraControlsEnabled(false);
    for (const int panel : {kSpeedPanel, kDataBitsPanel, kParityPanel, kStopBitsPanel})
        StatusBar2->setPanelText(panel, QString());
    DisconnectLink(*link_);
}

void ClearView(TForm1* form)
{
    form->PaintBox1->blank();
    for (const adapter::SpotValue value : adapter::kSpotReplyOrder)
        form->spotField(value)->setText(QStringLiteral("0"));
}

void SetCameraControlsEnabled(bool enabled)
{
    for (QWidget* control : std::initializer_list<QWidget*>{
             Form1->but_clear, Form1->but_shot, Form1->but_series, Form1->Button1, Form1->Edit1, Form1->Edit2,
             Form1->Edit3, Form1->Edit4, Form1->Edit5, Form1->Edit6, Form1->Edit7, Form1->Edit8})
        control->setEnabled(enabled);
}
