// SPDX-License-Identifier: MIT
// The link object and the adapter's exchanges over it, against simulated adapters on
// pseudo-terminals: two links side by side, whole frames byte for byte, errors as values
// (a missing device, a port another program holds, a line that falls silent), a line
// that still carries an interrupted frame, and a caller that stops a wait.
#pragma once

#include "link/ExchangeMessages.h"
#include "link/Exchanges.h"
#include "link/HolderNotes.h"
#include "link/Link.h"
#include "platform/ComPorts.h"
#include "sim/Scene.h"
#include "support/Adapter.h"

#include <QElapsedTimer>
#include <QtTest>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

#include <thread>

Q_DECLARE_METATYPE(sim::AdapterOptions)
Q_DECLARE_METATYPE(camlink::LineSettings)

inline std::vector<std::uint8_t> Frame(std::uint64_t index, std::uint32_t seed)
{
    return sim::RenderFrame(index, sim::kDefaultRegisters, seed, sim::kStandardRows);
}

class SerialLinkTest : public QObject {
    Q_OBJECT
private slots:
    void twoLinksSideBySide();
    void linkOnAThreadOfItsOwn();
    void seriesSendsTheNextGrabAtOnce();
    void spotAndUpload();
    void openFailures_data();
    void openFailures();
    void ioErrorAtOpenGivesItsReason();
    void portHeldByAnotherProcess_data();
    void portHeldByAnotherProcess();
    void lockHolderComesBeforeOtherOpeners();
    void holderWithoutNameHasNoEmptyBrackets();
    void replyThatStopsShortCarriesTheCount_data();
    void replyThatStopsShortCarriesTheCount();
    void grabAfterAnInterruptedOneIsWhole_data();
    void grabAfterAnInterruptedOneIsWhole();
    void lineThatNeverFallsQuietFailsWithinTheBound();
    void callerStopsAWait();
    void lineThatGoesAwayFailsEveryLaterCall();
    void closedLinkFails();
    void replyLongerThanItsLengthIsAnError_data();
    void replyLongerThanItsLengthIsAnError();
    void seriesNeverHandsOutAShiftedFrame();
    void seriesLooksLongPastAFrameThatLostItsGap_data();
    void seriesLooksLongPastAFrameThatLostItsGap();
    void bytesWaitingBeforeACommandAreAnError();
    void closeFromAnotherThreadEndsTheWait();
    void lineCheckNamesTheFieldAtFault_data();
    void lineCheckNamesTheFieldAtFault();
};
