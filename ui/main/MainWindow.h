// SPDX-License-Identifier: MIT
#pragma once

#include "adapter/Protocol.h"
#include "ui_MainWindow.h"

#include <QMainWindow>

#include <array>
#include <functional>
#include <memory>

class SeriesMeter;
class SeriesRecording;
class WindowLink;

// The six panels of the status bar, by position.
enum StatusPanel : int {
    kLinkStatePanel, // "connected..." or "disconnected..."
    kSpeedPanel,     // the line settings of the open link
    kDataBitsPanel,
    kParityPanel,
    kStopBitsPanel,
    kMessagePanel, // "ESC zum Abbrechen drücken", "ok", "12 Bilder gespeichert" or empty
    kStatusPanelCount
};

// The main window "Skarvelo". Its controls and their start values come from
// MainWindow.ui; this class names them by their role and adds the event handlers. The
// handlers live where their subject does: capture in Capture.cpp, the register panel in
// Registers.cpp; connect and disconnect here, over Connection.cpp, which returns the
// link's state for the window to show. The window owns its serial link; deleting the
// window closes it.
class TForm1 : public QMainWindow {
    Q_OBJECT
public:
    // `openSpotTracker`, when given, is offered in the frame's menu.
    explicit TForm1(QWidget* owner = nullptr, std::function<void()> openSpotTracker = {});
    ~TForm1() override;

    // The handlers keep the names the layout gives their controls (in brackets).
    void but_clearClick();      // clearButton
    void Button4Click();        // settingsButton
    void Button2Click();        // connectButton
    void Button3Click();        // disconnectButton
    void but_shotClick();       // grabButton
    void but_seriesClick();     // seriesButton
    void but_seriesMouseDown(); // seriesButton, any mouse button going down
    void Button1Click();        // uploadButton
    void Button5Click();        // dayPresetButton
    void Button6Click();        // nightPresetButton
    void Button7Click();        // extremePresetButton
    void Button8Click();        // roomPresetButton

private:
    // The controls as MainWindow.ui builds them, under the layout's names. Those names stay
    // the controls' object names, by which the tests and the end-to-end suite find them.
    Ui::TForm1 layout_;

public:
    // The controls by role; the comment names each in MainWindow.ui, with its text.
    // Group boxes and labels are the layout's alone.
    QPushButton* clearButton = nullptr;         // but_clear "lösche"
    QPushButton* grabButton = nullptr;          // but_shot "ein Bild"
    QPushButton* seriesButton = nullptr;        // but_series "Serie"
    QPushButton* uploadButton = nullptr;        // Button1 "Konf->"
    QPushButton* connectButton = nullptr;       // Button2 "verbinde"
    QPushButton* disconnectButton = nullptr;    // Button3 "trenne"
    QPushButton* settingsButton = nullptr;      // Button4 "einstell."
    QPushButton* dayPresetButton = nullptr;     // Button5 "Tag"
    QPushButton* nightPresetButton = nullptr;   // Button6 "Nacht"
    QPushButton* extremePresetButton = nullptr; // Button7 "Extr"
    QPushButton* roomPresetButton = nullptr;    // Button8 "Raum"
    // "Reg 0" to "Reg 7": Edit1 to Edit8.
    std::array<QLineEdit*, adapter::kRegisterCount> registerFields{};
    QLineEdit* spotYField = nullptr;          // Edit9, "Y-Position"
    QLineEdit* spotXField = nullptr;          // Edit10, "X-Position"
    QLineEdit* spotBrightnessField = nullptr; // Edit11, "Helligkeit"
    QLineEdit* spotThresholdField = nullptr;  // Edit12, "Swellwert"
    QFrame* spotPanel = nullptr;              // Panel1, around the four spot fields
    TStatusBar* statusPanels = nullptr;       // StatusBar2
    QFrame* frameArea = nullptr;              // Panel2, around the frame
    TPaintBox* frameView = nullptr;           // PaintBox1
    QLabel* frameCaption = nullptr;           // Label12 "doppelte Pixelgröße 128x120, 8 Bit"
    TImage* splashPicture = nullptr;          // Image1, "Startbild"

    // The figures of the running series, for the view of the frame.
    SeriesMeter* seriesMeter = nullptr;
    // Where the next series keeps its frames, set by "Serie speichern…".
    SeriesRecording* seriesRecording = nullptr;

    // The read-only field that shows one value of the spot reply.
    QLineEdit* spotField(adapter::SpotValue value) const;

    // The port "verbinde" opens and "trenne" closes, which every exchange goes through.
    WindowLink& link() const { return *link_; }

private:
    void nameControls();
    void bindHandlers();

    std::unique_ptr<WindowLink> link_;

    // The message panel tells why the last connect failed (OpenFailureDetail).
    bool openFailureShown_ = false;
};

extern TForm1* Form1;

// Blanks the frame view and sets the four spot fields to "0".
void ClearView(TForm1* form);

// Switches the twelve controls that need an open link, in this order: "lösche",
// "ein Bild", "Serie", "Konf->" and the eight register fields.
void SetCameraControlsEnabled(bool enabled);

// Opens the view of `form`'s frame ("Ansicht…"), or brings it forward when it is open.
void ShowFrameViewer(TForm1* form);
