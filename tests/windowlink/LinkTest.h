// SPDX-License-Identifier: MIT
#pragma once

// The serial link against a simulated adapter on a pseudo-terminal: connect and
// disconnect, the line settings asked of the port, failed opens and who holds a port,
// device paths of any bytes, the single-byte read, writes back to back, the error box's
// text and a line that goes away. The cases are spread over test_link.cpp and the files
// of tests/windowlink/ by what they look at.
#include "ui/runtime/LocalText.h"
#include "support/BoxWatcher.h"
#include "support/SessionTest.h"
#include "ui/main/Connection.h"
#include "ui/view/FrameView.h"
#include "ui/runtime/WindowLink.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include "platform/DevicePaths.h"

#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <chrono>
#include <ctime>

class LinkTest : public SessionTest {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        SessionTest::initTestCase();
        SetComDevice(2, "/dev/skarvelo-test-no-such-device");
    }

    void connectAndDisconnectFollowTheStates();
    void lineSettingsAskedOfThePort_data();
    void lineSettingsAskedOfThePort();
    void speedThatIsNoIntegerLeavesLinkOpenWithoutSettings();
    void missingDeviceShowsOneBoxAndNextAttemptWorks();
    void portHeldByAnotherProgramIsBusy_data();
    void portHeldByAnotherProgramIsBusy();
    void openFailureDetailNamesWhatToDo_data();
    void openFailureDetailNamesWhatToDo();
    void busyDetailNamesEveryHolder();
    void groupGrantingAccessIsTheDevicesGroup();
    void refusedPortNamesItsGroupInTheMessagePanel();
    void adapterProgramOnTheFarEndIsNoHolder();
    void descriptorThatOnlyNamesTheDeviceIsNoHolder();
    void lockFileFailureGivesTheRealReason_data();
    void lockFileFailureGivesTheRealReason();
    void readOnlyLockFoldersAreNoBusyPort();
    void devicePathThatIsNoUtf8_data();
    void devicePathThatIsNoUtf8();
    void deviceNodeNamedInNoUtf8();
    void listedPortsKeepTheirBytes();
    void pathBytesSurviveAsText_data();
    void pathBytesSurviveAsText();
    void sameDeviceUnderTwoNamesShowsOnce();
    void singleByteRead();
    void uploadBytesLeaveBackToBack();
    void boxTextIsTrimmed_data();
    void boxTextIsTrimmed();
    void boxesShowTheirTextAsPlainText();
    void lineThatGoesAwayEndsReadsWithoutBusyLoop();
    void idleWindowStaysBoundedWhileTheLineStreams();
};

inline void ExpectDisconnectedLinkControls()
{
    QCOMPARE(Panel(0), QStringLiteral("disconnected..."));
    QVERIFY(Form1->connectButton->isEnabled());
    QVERIFY(!Form1->disconnectButton->isEnabled());
}

inline void SetComDeviceBytes(int number, const QByteArray& path)
{
    SetComDevice(number, path.toStdString());
}
