// SPDX-License-Identifier: MIT
#pragma once

// Keeping a frame from the window: saving it to a file and copying it, through the
// context menu of the frame area and the keys, with frames from the simulated adapter.
// The cases are spread over the files of tests/framesave/ by what they keep.
#include "support/SessionTest.h"
#include "support/Windows.h"

#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <memory>

using namespace std::chrono_literals;

class FrameSaveTest : public SessionTest {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        SessionTest::initTestCase();
    }
    void init()
    {
        QSettings(QStringLiteral("skarvelo"), QStringLiteral("skarvelo")).clear();
        folder_ = std::make_unique<QTemporaryDir>();
        QVERIFY(folder_->isValid());
        SessionTest::init();
    }

    void savedFileHoldsTheFrameThatCame_data();
    void savedFileHoldsTheFrameThatCame();
    void frameCutShortSavesWhatArrived();
    void clearViewBlanksTheFrame();
    void nothingToKeepBeforeTheFirstFrame();
    void dialogProposesDateAndRemembersFolder();
    void unwritableFileGivesTheReasonAndChangesNothing_data();
    void unwritableFileGivesTheReasonAndChangesNothing();
    void fullDiskGivesTheReasonAndKeepsTheOldFile();
    void fifoOrDeviceIsWrittenAsNamed_data();
    void fifoOrDeviceIsWrittenAsNamed();
    void fifoNobodyReadsIsGivenUp_data();
    void fifoNobodyReadsIsGivenUp();
    void readerGoingAwayGivesABrokenPipeBox();
    void copyPutsTheFrameOnTheClipboard();
    void textFieldKeepsItsOwnCopy();
    void keysDuringCaptureActAfterIt();
    void menuAskedForDuringCaptureOpensAfterIt();
    void saveReachedDuringCaptureSavesTheFrameItBrought();
    void escapeThatClosedTheDialogLeavesTheNextFrameWhole();
    void keysInTheSettingsWindowKeepNoFrame();
    void seriesKeepsEveryCompleteFrame_data();
    void seriesKeepsEveryCompleteFrame();
    void frameThatCannotBeWrittenEndsTheRecording();
    void planSetIsShownAndCanBeDropped();

private:
    void connectTo(sim::AdapterOptions options = {.paced = false})
    {
        adapter_ = StartAdapter(options);
        Connect();
        QCOMPARE(Panel(0), QStringLiteral("connected..."));
    }
    void grabOneFrame(sim::AdapterOptions options = {.paced = false})
    {
        connectTo(options);
        Click(Form1->grabButton);
        QVERIFY(adapter_->waitForReceived(2, 2s));
    }

    std::unique_ptr<QTemporaryDir> folder_; // a fresh one for every test
};
