// SPDX-License-Identifier: MIT
#pragma once

#include "adapter/Protocol.h"
#include "ui_MainWindow.h"

#include <QMainWindow>

#include <memory>

class SeriesMeter;
class SeriesRecording;
class WindowLink;

// The six panels of StatusBar2, by position.
enum StatusPanel : int {
    kLinkStatePanel, // "connected..." or "disconnected..."
    kSpeedPanel,     // the line settings of the open link
    kDataBitsPanel,
    kParityPanel,
    kStopBitsPanel,
    kMessagePanel, // "ESC zum Abbrechen drücken", "ok", "12 Bilder gespeichert" or empty
    kStatusPanelCount
};

// The main window "Skarvelo". Its controls and their start values come from Unit1.ui;
// this class adds the event handlers. The handlers live where their subject does:
// capture in Capture.cpp, the register panel in Registers.cpp; connect and disconnect
// here, over Connection.cpp, which returns the link's state for the window to show. The
// window owns its serial link; deleting the window closes it.
class TForm1 : public QMainWindow, public Ui::TForm1 {
    Q_OBJECT
public:
    explicit TForm1(QWidget* owner = nullptr);
    ~TForm1() override;

    void but_clearClick();
    void Button4Click();
    void Button2Click();
    void Button3Click();
    void but_shotClick();
    void but_seriesClick();
    void but_seriesMouseDown();
    void Button1Click();
    void Button5Click();
    void Button6Click();
    void Button7Click();
    void Button8Click();

    // The figures of the running series, for the view of the frame.
    SeriesMeter* seriesMeter = nullptr;
    // Where the next series keeps its frames, set by "Serie speichern…".
    SeriesRecording* seriesRecording = nullptr;

    // The read-only field that shows one value of the spot reply.
    QLineEdit* spotField(adapter::SpotValue value) const;

    // The port "verbinde" opens and "trenne" closes, which every exchange goes through.
    WindowLink& link() const { return *link_; }

private:
    void bindHandlers();

    std::unique_ptr<WindowLink> link_;

    // The message panel tells why the last connect failed (OpenFailureDetail).
    bool openFailureShown_ = false;
};

extern TForm1* Form1;

// Blanks the frame view and sets the four spot fields to "0".
void ClearView(TForm1* form);

// Switches the twelve controls that need an open link, in this order: "lösche",
// "ein Bild", "Serie", "Konf->" and the eight register edits.
void SetCameraControlsEnabled(bool enabled);
