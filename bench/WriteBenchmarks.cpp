// SPDX-License-Identifier: MIT
#include "bench/WriteBenchmarks.h"

#include "adapter/Protocol.h"
#include "bench/Session.h"
#include "bench/Stats.h"
#include "ui/main/MainWindow.h"
#include "ui/runtime/WindowLink.h"

#include <QTest>

namespace {

// One byte goes ahead of the registers. Both the wait and the index of the last byte in
// MeasureUpload depend on this count.
constexpr int kUploadBytes = 1 + adapter::kRegisterCount;
constexpr std::chrono::seconds kArrivalLimit{2};
// Longer than the 10 ms between two turns of the window's events, so each write starts
// with events due: the case that used to hold bytes back.
constexpr int kPauseMs = 25;

// Clears the record first, so the front entry is this upload's first byte. The span runs between
// the adapter's own stamps and leaves out the click's handling before that byte.
bool MeasureUpload(sim::SimAdapter& adapter, std::vector<double>& spans)
{
    adapter.clearRecord();
    Form1->uploadButton->click();
    if (!adapter.waitForReceived(kUploadBytes, kArrivalLimit))
        return false;
    const std::vector<sim::ReceivedByte> received = adapter.received();
    spans.push_back(SecondsBetween(received.front().at, received[kUploadBytes - 1].at));
    return true;
}

// Takes two times from one start: until send returns, and until the adapter stamps the byte. The
// return is noted before the wait, so the wait does not count towards it.
bool MeasureSpotCommand(sim::SimAdapter& adapter, std::vector<double>& lags, std::vector<double>& returns)
{
    adapter.clearRecord();
    const BenchClock::time_point called = BenchClock::now();
    Form1->link().send(adapter::kSpotCommand);
    returns.push_back(SecondsBetween(called, BenchClock::now()));
    if (!adapter.waitForReceived(1, kArrivalLimit))
        return false;
    lags.push_back(SecondsBetween(called, adapter.received().front().at));
    // Take the reply off the line, as the capture would.
    Form1->link().setCaptureTimeouts();
    std::uint8_t reply = 0;
    // A spot reply has four bytes. Left unread, they would still be on the line at the next round.
    for (int i = 0; i < 4; ++i)
        Form1->link().readByte(reply);
    return true;
}

} // namespace

// Alternates uploads and commands in one session. A failed connection or a missing byte returns
// early with complete still false, which WriteRows checks before using any figure. `uploads` must
// be at least 1, since the worst values are read from the collected lists.
WriteFigures MeasureWrites(std::unique_ptr<sim::SimAdapter> adapter, int speed, int uploads)
{
    WriteFigures figures;
    Session session(std::move(adapter), speed);
    if (!session.connected())
        return figures;
    std::vector<double> spans, lags, returns;
    for (int i = 0; i < uploads; ++i) {
        QTest::qWait(kPauseMs);
        if (!MeasureUpload(session.adapter(), spans))
            return figures;
        QTest::qWait(kPauseMs);
        if (!MeasureSpotCommand(session.adapter(), lags, returns))
            return figures;
    }
    figures.uploads = uploads;
    figures.medianUploadSeconds = Median(spans);
    figures.worstUploadSeconds = *std::max_element(spans.begin(), spans.end());
    figures.medianCommandSeconds = Median(lags);
    figures.worstCommandSeconds = *std::max_element(lags.begin(), lags.end());
    figures.medianCommandReturnSeconds = Median(returns);
    figures.complete = true;
    return figures;
}
