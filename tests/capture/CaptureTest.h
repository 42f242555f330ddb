// SPDX-License-Identifier: MIT
#pragma once

// Grabbing frames from the simulated adapter through a pseudo-terminal: what is painted,
// what goes out on the line and when, and how ESC and other input act during a capture.
// The cases are spread over test_capture.cpp and the files of tests/capture/ by what
// they look at.
#include "adapter/Protocol.h"
#include "link/Exchanges.h"
#include "support/BoxWatcher.h"
#include "support/ImageBytes.h"
#include "support/Interrupted.h"
#include "support/SessionTest.h"
#include "ui/view/FrameView.h"
#include "ui/runtime/InputGate.h"

#include <QAccessible>
#include <QElapsedTimer>
#include <QMenu>
#include <QMimeData>
#include <QShortcut>
#include <QWindow>
#include <qpa/qwindowsysteminterface.h>

#include <algorithm>

using namespace std::chrono_literals;

// ESC as the keyboard gives it to the focused window.
inline void PressEscape()
{
    QTest::keyPress(Form1, Qt::Key_Escape);
}

inline void ReleaseEscape()
{
    if (Form1)
        QTest::keyRelease(Form1, Qt::Key_Escape);
}

class CaptureTest : public SessionTest {
    Q_OBJECT
private slots:
    void cleanup()
    {
        ReleaseEscape();
        SessionTest::cleanup();
    }

    void exactAdapterPaintsFrameThenAsksForSpot();
    void silentAdapterCostsFiveTimeOutsAndEmptiesSpotFields();
    void escapeHeldWhenGrabbingOneFrame();
    void escapeHeldWhenStartingSeries();
    void seriesPacesFramesByTheirLength_data();
    void seriesPacesFramesByTheirLength();
    void seriesStartedFromKeyboardShowsNoHint();
    void extraBytesArePaintedAndShiftTheNextFrame();
    void clickDuringCaptureRunsAfterIt();
    void clicksDuringCaptureRunAfterItInOrder();
    void closingDuringSeriesEndsProgramAfterIt();
    void lineGoingAwayMidFrameEndsIt();
    void connectDiscardsTheRestOfAnEarlierFrame();
    void connectWaitsForTheRestOfAnEarlierFrame_data();
    void connectWaitsForTheRestOfAnEarlierFrame();
    void lineThatKeepsSendingGetsOneMessage();
    void escapeOnErrorBoxEndsSeries();
    void viewRepaintsWhileBytesArrive();
    void workReachedDuringCaptureWaitsForIt_data();
    void workReachedDuringCaptureWaitsForIt();
    void staleEscapeDoesNotCutNextFrame_data();
    void staleEscapeDoesNotCutNextFrame();
    void escapeTappedDuringFastSeriesEndsIt();
    void pacedLineGivesEveryByteInOrder_data();
    void pacedLineGivesEveryByteInOrder();
    void boxDuringCaptureClosesAnOpenMenu();

private:
    void connectTo(sim::AdapterOptions options)
    {
        adapter_ = StartAdapter(options);
        Connect();
        QCOMPARE(Panel(0), QStringLiteral("connected..."));
    }
};

inline QRgb Grey(std::uint8_t level)
{
    return qRgb(level, level, level);
}

inline QRgb Block(int k)
{
    return Form1->frameView->pixel(2 * (k % 128), 2 * (k / 128));
}

// Runs `action` `ms` milliseconds from now, in the middle of whatever handler then runs.
inline void After(int ms, std::function<void()> action)
{
    QTimer::singleShot(ms, Form1, std::move(action));
}

inline std::vector<std::chrono::steady_clock::time_point> TimesOf(const sim::SimAdapter& adapter, std::uint8_t command)
{
    std::vector<std::chrono::steady_clock::time_point> times;
    for (const sim::ReceivedByte& byte : adapter.received())
        if (byte.value == command)
            times.push_back(byte.at);
    return times;
}

inline qint64 Milliseconds(std::chrono::steady_clock::duration duration)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(duration).count();
}

inline QStringList SpotFields()
{
    return {Form1->spotBrightnessField->text(), Form1->spotYField->text(), Form1->spotXField->text(), Form1->spotThresholdField->text()};
}

inline QStringList AsText(const std::array<std::uint8_t, 4>& values)
{
    QStringList texts;
    for (std::uint8_t value : values)
        texts << QString::number(value);
    return texts;
}
