// SPDX-License-Identifier: MIT
#include "web/CameraService.h"

#include "adapter/IntegerText.h"
#include "link/ExchangeMessages.h"
#include "link/PortList.h"
#include "platform/ComPorts.h"
#include "web/JsonText.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <utility>

using namespace camlink;

namespace web {
namespace {

using Json = nlohmann::json;

// Runs the camera on one thread fed by a queue of jobs. The public commands post jobs; run()
// carries them out in order and, when none is queued during a series, takes one frame with
// seriesStep(). Because jobs and series steps share that thread, series_ and frameWaiters_ need no
// lock, while mutex_ guards the queue and the state other threads read. Failures become an HTTP
// status with a line of text, sent to the listener or to the script's reply.
constexpr int kBadRequest = 400;
constexpr int kConflict = 409;
constexpr int kBadGateway = 502;
constexpr int kUnavailable = 503;
constexpr int kGatewayTimeout = 504;

int StatusOf(const LinkError& error)
{
    // A timeout becomes 504, any other link error 502.
    return error.code == ETIMEDOUT ? kGatewayTimeout : kBadGateway;
}

Failure ReplyFailure(const ReplyResult& reply, std::string_view what)
{
    return {StatusOf(reply.error), ReplyFailureMessage(reply, what)};
}

} // namespace

double CameraService::LineLimit(const LineSettings& line)
{
    // Speed divided by bits per byte gives bytes per second: 115200 at 10 bits is 11520, which is
    // then divided by the frame's size. A bit count of zero yields 0 instead of a division by
    // zero.
    const double bitsPerByte = BitsPerByte(line);
    return bitsPerByte > 0 ? line.speed / bitsPerByte / adapter::kFrameBytes : 0.0;
}

// The port is copied into port_ and then moved into commandLinePort_. Members are initialised in
// declaration order, so port_ must stay declared first.
CameraService::CameraService(std::string port, LineSettings line, Listener listener)
    : listener_(std::move(listener)), port_(port), commandLinePort_(std::move(port)), line_(line)
{
    // Set before the thread starts, because its jobs pass wait_ to the session.
    wait_.shouldStop = [this] { return quitting_.load(); };
    thread_ = std::thread([this] { run(); });
}

CameraService::~CameraService()
{
    // The flag comes first, so that a wait ended by the close finds it set and run() leaves its
    // loop.
    quitting_ = true;
    session_.close();
    {
        // Jobs not yet begun are dropped. Taking the lock also means run() has either seen
        // quitting_ or is already asleep, so the notification below cannot slip in between its
        // check and its sleep.
        std::lock_guard lock(mutex_);
        jobs_.clear();
    }
    wake_.notify_all();
    thread_.join();
}

void CameraService::post(Job job)
{
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
    }
    wake_.notify_all();
}

void CameraService::run()
{
    while (!quitting_) {
        Job job;
        bool series = false;
        {
            std::unique_lock lock(mutex_);
            // During a series the thread does not sleep here: an empty queue means it is time for
            // the next frame.
            if (!seriesRunning_)
                wake_.wait(lock, [this] { return quitting_ || !jobs_.empty(); });
            if (quitting_)
                break;
            // A queued job goes before the next series step, so commands get their turn between
            // two frames. It is moved out and run after the lock is released, since jobs lock
            // mutex_ themselves.
            if (!jobs_.empty()) {
                job = std::move(jobs_.front());
                jobs_.pop_front();
            }
            series = seriesRunning_;
        }
        if (job)
            job();
        else if (series)
            seriesStep();
    }
    // Scripts still waiting for a series frame get their answer here, before the destructor's join
    // returns.
    failWaiters({kUnavailable, "the server is shutting down"});
}

bool CameraService::offers(const std::string& port) const
{
    // Names must match exactly: "COM1" is offered, "com1" and "COM01" are not, unless the command
    // line gave them.
    if (port == commandLinePort_)
        return true;
    for (int n = 1; n <= kComPortCount; ++n)
        if (port == "COM" + std::to_string(n))
            return true;
    return false;
}

Failure CameraService::openPort(const std::string& port, const LineSettings& line)
{
    {
        // The choice is recorded before the attempt, so ensureOpen() tries the same port again
        // after a failure.
        std::lock_guard lock(mutex_);
        port_ = port;
        line_ = line;
        connected_ = false;
    }
    session_.close();
    // The page's COM names are the ones main() set from --com1 .. --com4.
    const ComMapping comDevices(NamedComDevices());
    const LinkError error = session_.open(port, line, wait_, comDevices);
    if (error.step == LinkStep::Open)
        return {kUnavailable, OpenFailureMessage(PortLabel(port, comDevices), error.code, SystemWords(error),
                                                 error.holders, "the page lists the ports")};
    if (error) {
        // The port opened but a later step failed; closing it keeps isOpen() from passing it off
        // as ready.
        session_.close();
        return {StatusOf(error), StepFailureMessage(error)};
    }
    // Locked only now: opening may take time, and stateJson() needs the same mutex.
    std::lock_guard lock(mutex_);
    connected_ = true;
    label_ = PortLabel(port, comDevices);
    return {};
}

Failure CameraService::ensureOpen()
{
    if (session_.isOpen())
        return {};
    std::string port;
    LineSettings line;
    {
        // Copied out, because openPort() locks mutex_ itself.
        std::lock_guard lock(mutex_);
        port = port_;
        line = line_;
    }
    const Failure failure = openPort(port, line);
    publishState();
    return failure;
}

Failure CameraService::refuseDuringSeries() const
{
    // Called inside the job, not when it is posted, because a job queued earlier may have started
    // or ended a series by then. An empty Failure, status 0, means go ahead.
    std::lock_guard lock(mutex_);
    if (seriesRunning_)
        return {kConflict, "a series is running: stop it first"};
    return {};
}

void CameraService::connect(const std::string& port, const LineSettings& line)
{
    // Both checks run before anything is posted, so a bad request leaves the present connection as
    // it is.
    if (!offers(port)) {
        publishError({kBadRequest, "'" + port + "' is none of the ports offered"});
        return;
    }
    if (const LineProblem problem = CheckLine(line)) {
        publishError({kBadRequest, LineProblemLine(problem)});
        return;
    }
    post([this, port, line] {
        if (const Failure busy = refuseDuringSeries()) {
            publishError(busy, "series-running");
            return;
        }
        const Failure failure = openPort(port, line);
        publishState();
        if (failure)
            publishError(failure);
    });
}

void CameraService::disconnect()
{
    // Any wait on the line ends at once; the camera's thread then finds the port closed.
    disconnecting_ = true;
    session_.close();
    post([this] {
        // Closed a second time because a connect queued earlier may have opened the port again
        // since the first close.
        session_.close();
        series_.reset();
        {
            std::lock_guard lock(mutex_);
            connected_ = false;
            // Cleared together with series_, or run() would call seriesStep() without a series.
            seriesRunning_ = false;
        }
        // Until here the flag keeps the interrupted exchange from being reported as an error.
        disconnecting_ = false;
        failWaiters({kUnavailable, "the port was closed"});
        publishState();
    });
}

void CameraService::grab()
{
    post([this] {
        if (const Failure busy = refuseDuringSeries()) {
            publishError(busy, "series-running");
            return;
        }
        if (!session_.isOpen()) {
            publishError({kConflict, "not connected"}, "not-connected");
            return;
        }
        const ReplyResult frame = session_.grab(wait_, blockPublisher());
        if (!frame.complete()) {
            withdrawBlocks();
            if (!disconnecting_)
                publishError(ReplyFailure(frame, "the frame"));
            return;
        }
        // Published before the spot is asked for, so a failed spot reply does not cost the viewers
        // the frame.
        publishFrame(frame.bytes, false);
        const SpotResult spot = session_.spot(wait_);
        if (!spot.complete()) {
            publishError(ReplyFailure(spot.reply, "the spot reply"));
            return;
        }
        listener_.text(JsonText({{"type", "spot"},
                                 {"brightness", spot.values.brightness},
                                 {"y", spot.values.yPosition},
                                 {"x", spot.values.xPosition},
                                 {"threshold", spot.values.threshold}}));
    });
}

void CameraService::startSeries()
{
    post([this] {
        if (const Failure busy = refuseDuringSeries())
            return; // already running: nothing to start
        if (!session_.isOpen()) {
            publishError({kConflict, "not connected"}, "not-connected");
            return;
        }
        series_ = std::make_unique<FrameSeries>(session_);
        stopSeries_ = false;
        // The first request goes out before the series counts as running, because seriesStep()
        // begins by receiving. If it fails, seriesRunning_ was never set.
        if (const LinkError error = series_->request(wait_)) {
            series_.reset();
            publishError({StatusOf(error), StepFailureMessage(error)});
            return;
        }
        seriesFrames_ = 0;
        {
            std::lock_guard lock(mutex_);
            seriesRunning_ = true;
        }
        publishState();
    });
}

void CameraService::stopSeries()
{
    // The frame on its way still comes; no further one is asked for.
    stopSeries_ = true;
}

void CameraService::seriesStep()
{
    // One request is outstanding on entry. The next is sent before this frame is published, so the
    // camera need not wait for the viewers.
    const ReplyResult frame = series_->receive(wait_, blockPublisher());
    if (!frame.complete()) {
        withdrawBlocks();
        const Failure failure = ReplyFailure(frame, "the frame");
        endSeries();
        // On a disconnect or shutdown the waiters stay listed: disconnect()'s job or the end of
        // run() answers them with 503.
        if (!disconnecting_ && !quitting_) {
            publishError(failure);
            failWaiters(failure);
        }
        return;
    }
    ++seriesFrames_;
    // Timing starts when the first frame has arrived, which leaves the wait for it out of the
    // rate.
    if (seriesFrames_ == 1)
        seriesFirst_ = std::chrono::steady_clock::now();
    LinkError next;
    if (!stopSeries_)
        next = series_->request(wait_);
    // The state saying the series is over goes out before its last frame, and the error of a
    // failed request comes after both.
    if (stopSeries_ || next)
        endSeries();
    publishFrame(frame.bytes, true);
    if (next && !disconnecting_)
        publishError({StatusOf(next), StepFailureMessage(next)});
}

void CameraService::endSeries()
{
    series_.reset();
    {
        std::lock_guard lock(mutex_);
        seriesRunning_ = false;
    }
    publishState();
}

void CameraService::upload(const std::array<std::string, adapter::kRegisterCount>& texts)
{
    // Conversion finishes before the job is posted. Numbering starts at 0, so a bad third text is
    // reported as "Reg 2".
    RegisterBytes registers{};
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const std::optional<std::int32_t> value = adapter::IntegerOfText(texts[i]);
        if (!value) {
            publishError({kBadRequest, "Reg " + std::to_string(i) + ": " + adapter::NotAnIntegerMessage(texts[i]) +
                                           "; nothing was sent"});
            return;
        }
        registers[i] = adapter::RegisterByte(*value);
    }
    post([this, registers] {
        if (const Failure busy = refuseDuringSeries()) {
            publishError(busy, "series-running");
            return;
        }
        if (!session_.isOpen()) {
            publishError({kConflict, "not connected"}, "not-connected");
            return;
        }
        if (const LinkError error = session_.upload(registers)) {
            publishError({StatusOf(error), StepFailureMessage(error)});
            return;
        }
        // Viewers get the converted bytes, not the texts that were typed.
        listener_.text(JsonText({{"type", "uploaded"}, {"registers", registers}}));
    });
}

void CameraService::frameFor(std::function<void(FramePtr, Failure)> reply)
{
    post([this, reply = std::move(reply)]() mutable {
        {
            std::lock_guard lock(mutex_);
            // A series already brings frames, so the reply joins the waiters and the next
            // publishFrame() answers it.
            if (seriesRunning_) {
                frameWaiters_.push_back(std::move(reply));
                return;
            }
        }
        if (const Failure failure = ensureOpen()) {
            reply(nullptr, failure);
            return;
        }
        const ReplyResult frame = session_.grab(wait_, blockPublisher());
        if (!frame.complete()) {
            withdrawBlocks();
            reply(nullptr, ReplyFailure(frame, "the frame"));
            return;
        }
        // Queued just before publishing, so the script gets the same numbered frame as the
        // viewers, after the listener has had it.
        frameWaiters_.push_back(std::move(reply));
        publishFrame(frame.bytes, false);
    });
}

void CameraService::spotFor(std::function<void(adapter::SpotValues, Failure)> reply)
{
    post([this, reply = std::move(reply)] {
        // Unlike a frame, a spot cannot be taken from a running series, so the script gets 409.
        if (const Failure busy = refuseDuringSeries()) {
            reply({}, busy);
            return;
        }
        if (const Failure failure = ensureOpen()) {
            reply({}, failure);
            return;
        }
        const SpotResult spot = session_.spot(wait_);
        if (!spot.complete()) {
            reply({}, ReplyFailure(spot.reply, "the spot reply"));
            return;
        }
        reply(spot.values, {});
    });
}

void CameraService::failWaiters(const Failure& failure)
{
    std::vector<std::function<void(FramePtr, Failure)>> waiters;
    waiters.swap(frameWaiters_);
    for (auto& waiter : waiters)
        waiter(nullptr, failure);
}

} // namespace web
