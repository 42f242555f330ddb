// SPDX-License-Identifier: MIT
#pragma once

// The spot over time: spot exchanges back to back, each reading with its time, at the
// rate the line and the adapter allow.
//
//   SpotStream stream(camera, {.count = 1000});
//   for (;;) {
//       SpotStep step = stream.next(wait);
//       if (!step.reading) ...                  // step.finished, step.reply.stopped or .error
//       figures.add(*step.reading);
//   }
//
// Readings come in batches (ReadSpots): the commands of a batch go out together and the
// adapter answers them in order, so the line, not the round trip, sets the rate. A batch
// lasts about kSpotBatchMs on the wire, so readings reach the caller that often, each
// stamped when its reply was whole. A batch is handed out only when it is exact: every
// byte came and nothing past its end. The first batch waits the trailing window for such
// bytes, and so does one at least every kSpotWindowEveryMs; the others glance at what
// already waits, as every command does before it goes out.
//
// A stream ends by its count, its duration (no batch starts after it), stop() from any
// thread, or the caller's WaitControl.

#include "link/CameraSession.h"
#include "link/Exchanges.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>

namespace camlink {

struct SpotReading {
    adapter::SpotValues values;
    // When its reply was complete: on the monotonic clock for rates and intervals, and on
    // the wall clock for files.
    std::chrono::steady_clock::time_point time;
    std::chrono::system_clock::time_point wallTime;
};

struct SpotLimits {
    std::optional<std::size_t> count = std::nullopt;                 // this many readings
    std::optional<std::chrono::nanoseconds> duration = std::nullopt; // no exchange starts after this long
};

struct SpotStep {
    std::optional<SpotReading> reading; // when one came
    bool finished = false;              // the count or duration was reached
    ReplyResult reply;                  // why none came otherwise: stopped, or an error
};

constexpr std::int64_t kSpotWindowEveryMs = 1000;
constexpr double kSpotBatchMs = 10.0;
constexpr std::size_t kMostSpotsPerBatch = 256;

// How many exchanges make a batch at this line: about kSpotBatchMs of command and reply
// bytes, at least one.
std::size_t SpotBatchSize(const LineSettings& line);

class SpotStream {
public:
    explicit SpotStream(CameraSession& camera, SpotLimits limits = {});

    // The next reading, or why there is none. After an error or a stop, a later call
    // tries again (the session settles the line first); once finished, it stays so.
    SpotStep next(const WaitControl& wait = {});
    // Any thread: the exchange on its way ends within a wait slice, and next() says
    // stopped from then on.
    void stop() { stopped_ = true; }
    bool stopRequested() const { return stopped_; }

    std::size_t readings() const { return readings_; }
    // When the stream started: its first call to next().
    std::chrono::steady_clock::time_point started() const { return started_; }

private:
    bool limitReached() const;
    Trailing nextTrailing(std::chrono::steady_clock::time_point now);
    std::size_t nextBatchSize() const;
    SpotReading takeBuffered();

    CameraSession& camera_;
    SpotLimits limits_;
    std::atomic<bool> stopped_{false};
    std::size_t readings_ = 0;
    std::chrono::steady_clock::time_point started_{};
    std::optional<std::chrono::steady_clock::time_point> lastWindow_;
    SpotBatch batch_;
    std::size_t batchTaken_ = 0;
    std::chrono::system_clock::duration wallOffset_{};
};

// Count, mean, standard deviation, minimum and maximum of one value, added one at a time
// (Welford's method, so long runs stay exact).
class RunningFigures {
public:
    void add(double value);
    std::size_t count() const { return count_; }
    double mean() const { return mean_; }
    // The population standard deviation; 0 for fewer than two values.
    double standardDeviation() const;
    double minimum() const { return count_ ? minimum_ : 0.0; }
    double maximum() const { return count_ ? maximum_ : 0.0; }

private:
    std::size_t count_ = 0;
    double mean_ = 0;
    double squares_ = 0;
    double minimum_ = std::numeric_limits<double>::infinity();
    double maximum_ = -std::numeric_limits<double>::infinity();
};

// What a run of readings comes to: how many, how fast, and X, Y and brightness.
class SpotFigures {
public:
    // `start`: when the run began; the rate counts from there.
    explicit SpotFigures(std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now()) : start_(start)
    {
    }
    void add(const SpotReading& reading);
    std::size_t readings() const { return x_.count(); }
    // Readings per second from the start to the last reading; 0 before two readings.
    double rateHz() const;
    const RunningFigures& x() const { return x_; }
    const RunningFigures& y() const { return y_; }
    const RunningFigures& brightness() const { return brightness_; }

private:
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point last_{};
    RunningFigures x_, y_, brightness_;
};

} // namespace camlink
