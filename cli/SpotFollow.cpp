// SPDX-License-Identifier: MIT
#include "cli/SpotFollow.h"

#include "adapter/Records.h"
#include "cli/Camera.h"
#include "cli/Interrupt.h"
#include "link/SpotStream.h"
#include "platform/SystemError.h"
#include "platform/Terminal.h"

#include <cerrno>
#include <cstdio>

#include <nlohmann/json.hpp>

using namespace camlink;

namespace cli {
namespace {

using Clock = std::chrono::steady_clock;

// Prints spot readings to stdout as they arrive, then sums them up on stderr. RunSpotFollow opens
// the camera, starts a stream with the limits from LimitsOf and hands both to Follow. Follow takes
// one step at a time from the stream, adds its reading to the shared SpotFigures and writes it
// through Output as a line in the requested format. A failed line or a failed write to stdout
// travels up as LineFailure, which is passed on to the caller only after the summary.
std::string ReadingLine(const SpotReading& reading, double seconds, Request::Lines lines)
{
    const adapter::SpotValues& v = reading.values;
    switch (lines) {
    case Request::Lines::Csv:
        return adapter::SpotCsvRow(seconds, reading.wallTime, v);
    case Request::Lines::JsonLines:
        // The wall time goes through the JSON library to be quoted and escaped; the other values
        // are numbers and are joined as they are.
        return "{\"time\": " + adapter::SecondsText(seconds) +
               ", \"wall_time\": " + nlohmann::json(adapter::WallClockText(reading.wallTime)).dump() +
               ", \"brightness\": " + std::to_string(v.brightness) + ", \"y\": " + std::to_string(v.yPosition) +
               ", \"x\": " + std::to_string(v.xPosition) + ", \"threshold\": " + std::to_string(v.threshold) + "}\n";
    case Request::Lines::Text:
        break;
    }
    return "time=" + adapter::SecondsText(seconds) + " brightness=" + std::to_string(v.brightness) +
           " y=" + std::to_string(v.yPosition) + " x=" + std::to_string(v.xPosition) +
           " threshold=" + std::to_string(v.threshold) + "\n";
}

// Lines are handed on at least every tenth of a second (at once to a terminal), not one
// write per reading, which would cost the line's rate.
class Output {
public:
    Output() : terminal_(IsTerminal(stdout)) {}

    void write(const std::string& text)
    {
        // Cleared first so that fail() does not report a stale code: if the failed write sets
        // none, EIO is used.
        errno = 0;
        if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size())
            fail();
        const Clock::time_point now = Clock::now();
        // The age is checked only when a line is written. Later lines stay in the buffer until the
        // next write or the closing flush().
        if (terminal_ || now - flushed_ >= std::chrono::milliseconds(100)) {
            flush();
            flushed_ = now;
        }
    }
    void flush()
    {
        if (std::fflush(stdout) != 0)
            fail();
    }

private:
    [[noreturn]] static void fail()
    {
        throw LineFailure{"cannot write to stdout: " + SystemMessageFor(errno != 0 ? errno : EIO)};
    }

    bool terminal_;
    Clock::time_point flushed_ = Clock::now();
};

std::string FigureLine(const char* name, const RunningFigures& figures)
{
    char text[160];
    std::snprintf(text, sizeof text, "%s: mean %.2f, standard deviation %.2f, min %.0f, max %.0f\n", name,
                  figures.mean(), figures.standardDeviation(), figures.minimum(), figures.maximum());
    return text;
}

std::string Summary(const SpotFigures& figures, double seconds)
{
    char head[160];
    std::snprintf(head, sizeof head, "%zu readings in %.3f s, %.1f Hz\n", figures.readings(), seconds,
                  figures.rateHz());
    // Without readings there is nothing to average, so the count line stands alone.
    if (figures.readings() == 0)
        return head;
    return head + FigureLine("x", figures.x()) + FigureLine("y", figures.y()) +
           FigureLine("brightness", figures.brightness());
}

SpotLimits LimitsOf(const Request& request)
{
    SpotLimits limits;
    // A limit the request leaves out keeps the default of SpotLimits.
    if (request.count)
        limits.count = std::size_t(*request.count);
    if (request.seconds)
        limits.duration =
            std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(*request.seconds));
    return limits;
}

// The readings until the stream ends; a line failure of `session` ends it too, after the
// summary.
void Follow(const Request& request, const CameraSession& session, SpotStream& stream, SpotFigures& figures,
            Output& output)
{
    // Written before the first reading, so a run that yields none still has its header.
    if (request.lines == Request::Lines::Csv)
        output.write(adapter::SpotCsvHeader());
    const WaitControl wait{[] { return StopRequested(); }};
    for (;;) {
        const SpotStep step = stream.next(wait);
        if (!step.reading) {
            // Not a failure: the limits were reached or a stop was asked for. StopRequested() is
            // looked at again here, so a step that fails while a stop is pending also ends
            // quietly.
            if (step.finished || step.reply.stopped || StopRequested())
                return;
            throw LineFailureOf(session.failureOf(step.reply));
        }
        // Counted before it is written, so a reading whose write fails is still in the summary.
        figures.add(*step.reading);
        const double seconds = std::chrono::duration<double>(step.reading->time - stream.started()).count();
        output.write(ReadingLine(*step.reading, seconds, request.lines));
    }
}

} // namespace

int RunSpotFollow(const Request& request)
{
    // Comes before the port is opened, so that a signal during the opening ends in Stopped below.
    CatchStopSignals(false);
    try {
        Camera camera(request.port, {[] { return StopRequested(); }});
        SpotStream stream(camera.session(), LimitsOf(request));
        SpotFigures figures(Clock::now());
        Output output;
        const auto summarise = [&] {
            // Runs up to the summary itself, not to the last reading.
            const double seconds =
                stream.readings() == 0 ? 0.0 : std::chrono::duration<double>(Clock::now() - stream.started()).count();
            const std::string text = Summary(figures, seconds);
            std::fwrite(text.data(), 1, text.size(), stderr);
            std::fflush(stderr);
        };
        try {
            Follow(request, camera.session(), stream, figures, output);
            // Inside the inner try, so a failure to write the last buffered lines also gets its
            // summary.
            output.flush();
        } catch (const LineFailure&) {
            summarise();
            throw;
        }
        summarise();
    } catch (const Stopped&) {
        // Ctrl+C while the port opened: nothing was read.
    }
    // Reached after a normal end and after Stopped alike.
    return StopStatus() == kTerminatedStatus ? kTerminatedStatus : 0;
}

} // namespace cli
