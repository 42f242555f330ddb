// SPDX-License-Identifier: MIT
// The C library: skarvelo.h over the camera session (link/CameraSession.h), as the
// command-line client and the Python module are. Nothing of C++ leaves these functions:
// every failure, an exception included, becomes a status and a filled skarvelo_error.
#include "skarvelo.h"

#include "adapter/Protocol.h"
#include "clib/ErrorFill.h"
#include "clib/OpenHolders.h"
#include "link/CameraSession.h"
#include "link/ExchangeMessages.h"
#include "link/SpotStream.h"
#include "platform/ComPorts.h"
#include "platform/SerialPorts.h"
#include "platform/SystemError.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

using namespace camlink;

struct skarvelo_camera {
    CameraSession session;
    // The series under way (skarvelo.h): each has its own count and its own look past
    // its frames, so a new one starts with the whole window on its first frame. It keeps
    // its frame on its way, and that frame's spot, when another call comes first.
    std::optional<FrameSeries> series;
    bool seriesGoesOn = false; // the last call was a frame of the series, received whole
    std::string port;
    std::atomic<bool> stopRequested{false};
    WaitControl wait{[this] { return stopRequested.load(); }};
    std::optional<std::chrono::steady_clock::time_point> lastSpotWindow;
    // Held by every call on the handle while it runs: skarvelo_close waits for it.
    std::mutex calls;
};

namespace {

using namespace clib;

constexpr std::int32_t kLongestReplyTimeoutMs = 86'400'000; // a day, as the Python module's

constexpr std::string_view kPortsHint = "skarvelo_ports() lists the ports";

static_assert(SKARVELO_FRAME_BYTES == adapter::kFrameBytes);
static_assert(SKARVELO_FRAME_WIDTH == adapter::kFrameWidth);
static_assert(SKARVELO_REGISTER_COUNT == adapter::kRegisterCount);
static_assert(SKARVELO_PORT_COUNT == kComPortCount);

#define SKARVELO_TEXT_OF(value) #value
#define SKARVELO_VERSION_TEXT(major, minor, patch)                                                                     \
    SKARVELO_TEXT_OF(major) "." SKARVELO_TEXT_OF(minor) "." SKARVELO_TEXT_OF(patch)
constexpr std::string_view kHeaderVersion =
    SKARVELO_VERSION_TEXT(SKARVELO_VERSION_MAJOR, SKARVELO_VERSION_MINOR, SKARVELO_VERSION_PATCH);
static_assert(kHeaderVersion == SKARVELO_VERSION, "skarvelo.h's version macros are the project's version");

// The session's failure as a status and a filled skarvelo_error; a stop asked for on the
// handle is a stop, whatever the call saw.
int FailWith(const skarvelo_camera& camera, const SessionFailure& failure, skarvelo_error* error)
{
    if (camera.stopRequested || failure.kind == FailureKind::Stopped)
        return Stopped(error);
    const LinkError& link = failure.error;
    const skarvelo_status status = StatusOf(failure.kind);
    if (error == nullptr)
        return status;
    const skarvelo_step step = failure.kind == FailureKind::State ? SKARVELO_STEP_NONE : StepOf(link.step);
    Fail(error, status, step, link.code, failure.messageWith(kPortsHint));
    // The system's own code and words: on Windows not errno's.
    error->system_code = static_cast<std::uint32_t>(link.systemCode);
    CopyText(error->system_message, SystemWords(link));
    error->received = failure.received;
    error->expected = failure.expected;
    return status;
}

int CheckCamera(const skarvelo_camera* camera, skarvelo_error* error)
{
    if (camera == nullptr)
        return FailArgument(error, "no camera handle");
    if (camera->stopRequested)
        return Stopped(error);
    // A handle is open from skarvelo_open to skarvelo_close: a line that went away since
    // is reported by the call itself, as the line's failure.
    return SKARVELO_OK;
}

int CheckFrameBuffer(const std::uint8_t* frame, std::size_t size, skarvelo_error* error)
{
    if (frame == nullptr || size < SKARVELO_FRAME_BYTES)
        return FailArgument(error, "the frame buffer must hold 15,360 bytes");
    return SKARVELO_OK;
}

int HandOutFrame(const skarvelo_camera& camera, const ReplyResult& reply, std::uint8_t* frame, skarvelo_error* error)
{
    if (!reply.complete() || camera.stopRequested)
        return FailWith(camera, camera.session.failureOf(reply), error);
    std::copy(reply.bytes.begin(), reply.bytes.end(), frame);
    return Succeed(error);
}

// The line as the link checks it; a parity beyond the three skarvelo_parity names is
// refused here, since the C names offer no others.
int CheckLineOf(std::int32_t speed, int dataBits, int parity, LineSettings& line, skarvelo_error* error)
{
    line = {.speed = speed, .dataBits = dataBits, .parity = LineParity::None};
    if (parity >= SKARVELO_PARITY_NONE && parity <= SKARVELO_PARITY_EVEN)
        line.parity = static_cast<LineParity>(parity);
    LineProblem problem = CheckLine(line);
    if (!problem && line.parity != static_cast<LineParity>(parity))
        problem = {LineField::Parity, std::to_string(parity) + " is none of SKARVELO_PARITY_NONE, _ODD, _EVEN"};
    return problem ? FailArgument(error, LineProblemLine(problem)) : SKARVELO_OK;
}

// Fills one entry. Details are text for a person and are cut to fit; a device path cut
// short would name another device, so one that does not fit is left empty and reported.
int FillPort(skarvelo_port& port, const ComPortEntry& entry, skarvelo_error* error)
{
    port = skarvelo_port{};
    const std::string details = entry.listed ? ValidUtf8(SerialPortDetails(*entry.listed)) : std::string();
    CopyText(port.name, entry.name);
    CopyText(port.details, details);
    port.vendor_id = entry.listed && entry.listed->vendorId ? *entry.listed->vendorId : -1;
    port.product_id = entry.listed && entry.listed->productId ? *entry.listed->productId : -1;
    if (!Fits(port.device, entry.device))
        return Fail(error, SKARVELO_ERROR_ARGUMENT, SKARVELO_STEP_NONE, ENAMETOOLONG,
                    entry.name + ": the device's name is too long for skarvelo_port");
    CopyText(port.device, entry.device);
    return SKARVELO_OK;
}

} // namespace

extern "C" {

const char* skarvelo_version(void)
{
    return SKARVELO_VERSION;
}

int skarvelo_open(const char* port, std::int32_t speed, int data_bits, int parity, skarvelo_camera** camera,
                  skarvelo_error* error)
{
    KeepOpenHolders({});
    if (camera == nullptr)
        return FailArgument(error, "no place for the camera handle");
    *camera = nullptr;
    if (port == nullptr)
        return FailArgument(error, "no port named");
    LineSettings line;
    if (const int status = CheckLineOf(speed, data_bits, parity, line, error))
        return status;
    return Guarded(error, [&] {
        auto opened = std::make_unique<skarvelo_camera>();
        opened->port = port;
        const LinkError opening = opened->session.open(opened->port, line, opened->wait);
        const SessionFailure failure = opened->session.failureOf(opening);
        if (failure) {
            KeepOpenHolders(opening.holding);
            return FailWith(*opened, failure, error);
        }
        *camera = opened.release();
        return Succeed(error);
    });
}

std::size_t skarvelo_open_holders(skarvelo_holder* holders, std::size_t capacity)
{
    return FillOpenHolders(holders, capacity);
}

void skarvelo_close(skarvelo_camera* camera)
{
    if (camera == nullptr)
        return;
    // A call in progress on another thread ends at once and is waited for: nothing it
    // still does touches a freed handle.
    camera->stopRequested = true;
    camera->session.close();
    {
        const std::lock_guard left(camera->calls);
    }
    delete camera;
}

void skarvelo_stop(skarvelo_camera* camera)
{
    if (camera == nullptr)
        return;
    camera->stopRequested = true;
    // Ends a wait under way at once, not at its next look at the flag.
    camera->session.wake();
}

void skarvelo_resume(skarvelo_camera* camera)
{
    if (camera != nullptr)
        camera->stopRequested = false;
}

int skarvelo_set_reply_timeout(skarvelo_camera* camera, std::int32_t milliseconds, skarvelo_error* error)
{
    if (camera == nullptr)
        return FailArgument(error, "no camera handle");
    if (milliseconds < 1 || milliseconds > kLongestReplyTimeoutMs)
        return FailArgument(error, "the reply time-out must be 1 to 86,400,000 ms");
    const std::lock_guard call(camera->calls);
    camera->session.setReplyTimeoutMs(milliseconds);
    return Succeed(error);
}

std::int32_t skarvelo_reply_timeout(const skarvelo_camera* camera)
{
    return camera != nullptr ? static_cast<std::int32_t>(camera->session.replyTimeoutMs()) : 0;
}

int skarvelo_grab(skarvelo_camera* camera, std::uint8_t* frame, std::size_t size, skarvelo_error* error)
{
    if (const int status = CheckCamera(camera, error))
        return status;
    const std::lock_guard call(camera->calls);
    if (const int status = CheckFrameBuffer(frame, size, error))
        return status;
    camera->seriesGoesOn = false;
    return Guarded(error, [&] { return HandOutFrame(*camera, camera->session.grab(camera->wait), frame, error); });
}

int skarvelo_request_frame(skarvelo_camera* camera, skarvelo_error* error)
{
    if (const int status = CheckCamera(camera, error))
        return status;
    const std::lock_guard call(camera->calls);
    return Guarded(error, [&] {
        // A frame still asked for stays this series' own: it is never dropped for a new one.
        if (!camera->series || (!camera->seriesGoesOn && !camera->series->pending()))
            camera->series.emplace(camera->session, FrameSpots::Each);
        camera->seriesGoesOn = false;
        const LinkError failure = camera->series->request(camera->wait);
        return failure || camera->stopRequested ? FailWith(*camera, camera->session.failureOf(failure), error)
                                                : Succeed(error);
    });
}

int skarvelo_receive_frame(skarvelo_camera* camera, std::uint8_t* frame, std::size_t size, skarvelo_error* error)
{
    if (const int status = CheckCamera(camera, error))
        return status;
    const std::lock_guard call(camera->calls);
    if (const int status = CheckFrameBuffer(frame, size, error))
        return status;
    if (!camera->series || !camera->series->pending())
        return FailState(error, "no frame was requested");
    return Guarded(error, [&] {
        const int status = HandOutFrame(*camera, camera->series->receive(camera->wait), frame, error);
        camera->seriesGoesOn = status == SKARVELO_OK;
        return status;
    });
}

int skarvelo_read_spot(skarvelo_camera* camera, skarvelo_spot* spot, skarvelo_error* error)
{
    if (const int status = CheckCamera(camera, error))
        return status;
    const std::lock_guard call(camera->calls);
    camera->seriesGoesOn = false;
    if (spot == nullptr)
        return FailArgument(error, "no place for the spot values");
    return Guarded(error, [&] {
        const SpotResult result = camera->session.spot(camera->wait);
        if (!result.complete() || camera->stopRequested)
            return FailWith(*camera, camera->session.failureOf(result.reply), error);
        *spot = {result.values.brightness, result.values.threshold, result.values.yPosition, result.values.xPosition};
        return Succeed(error);
    });
}

int skarvelo_read_spots(skarvelo_camera* camera, skarvelo_spot_reading* readings, std::size_t count,
                        std::size_t* filled, skarvelo_error* error)
{
    if (filled != nullptr)
        *filled = 0;
    if (const int status = CheckCamera(camera, error))
        return status;
    const std::lock_guard call(camera->calls);
    camera->seriesGoesOn = false;
    if (readings == nullptr || filled == nullptr || count == 0)
        return FailArgument(error, "no place for the readings");
    return Guarded(error, [&] {
        using namespace std::chrono;
        // The trailing window as a stream waits it: on the first batch and once a second.
        const auto now = steady_clock::now();
        Trailing trailing = Trailing::Glance;
        if (!camera->lastSpotWindow || now - *camera->lastSpotWindow >= milliseconds(kSpotWindowEveryMs)) {
            trailing = Trailing::Window;
            camera->lastSpotWindow = now;
        }
        const std::size_t size = std::min(count, SpotBatchSize(camera->session.line()));
        const SpotBatch batch = camera->session.spots(size, camera->wait, trailing);
        if (!batch.complete() || camera->stopRequested)
            return FailWith(*camera, camera->session.failureOf(batch.reply), error);
        const auto wallOffset = system_clock::now().time_since_epoch() - steady_clock::now().time_since_epoch();
        for (std::size_t i = 0; i < batch.values.size(); ++i) {
            const adapter::SpotValues& v = batch.values[i];
            const auto monotonic = batch.completed[i].time_since_epoch();
            readings[i] = {{v.brightness, v.threshold, v.yPosition, v.xPosition},
                           duration_cast<nanoseconds>(monotonic).count(),
                           duration_cast<nanoseconds>(monotonic + wallOffset).count()};
        }
        *filled = batch.values.size();
        return Succeed(error);
    });
}

int skarvelo_read_frame_spot(skarvelo_camera* camera, skarvelo_spot* spot, skarvelo_error* error)
{
    if (const int status = CheckCamera(camera, error))
        return status;
    const std::lock_guard call(camera->calls);
    if (spot == nullptr)
        return FailArgument(error, "no place for the spot values");
    return Guarded(error, [&] {
        if (!camera->series)
            return FailArgument(error, "no frame of a series was received");
        const SpotResult result = camera->series->spotOfFrame(camera->wait);
        if (!result.complete() || camera->stopRequested)
            return FailWith(*camera, FrameSeries::failureOf(result), error);
        *spot = {result.values.brightness, result.values.threshold, result.values.yPosition, result.values.xPosition};
        return Succeed(error);
    });
}

int skarvelo_upload(skarvelo_camera* camera, const std::uint8_t* registers, skarvelo_error* error)
{
    if (const int status = CheckCamera(camera, error))
        return status;
    const std::lock_guard call(camera->calls);
    camera->seriesGoesOn = false;
    if (registers == nullptr)
        return FailArgument(error, "no registers given");
    return Guarded(error, [&] {
        RegisterBytes bytes{};
        std::copy_n(registers, bytes.size(), bytes.begin());
        const LinkError failure = camera->session.upload(bytes);
        return failure ? FailWith(*camera, camera->session.failureOf(failure), error) : Succeed(error);
    });
}

int skarvelo_ports(skarvelo_port* ports, skarvelo_error* error)
{
    if (ports == nullptr)
        return FailArgument(error, "no place for the ports");
    return Guarded(error, [&] {
        const std::array<ComPortEntry, kComPortCount> current = CurrentComPorts();
        // One entry that does not fit is reported; the others are filled all the same.
        int status = Succeed(error);
        for (std::size_t i = 0; i < current.size(); ++i) {
            skarvelo_error entryError{};
            if (FillPort(ports[i], current[i], &entryError) != SKARVELO_OK && status == SKARVELO_OK) {
                status = entryError.status;
                if (error != nullptr)
                    *error = entryError;
            }
        }
        return status;
    });
}

int skarvelo_list_ports(skarvelo_port* ports, std::size_t capacity, std::size_t* count, skarvelo_error* error)
{
    if (count == nullptr || (ports == nullptr && capacity > 0))
        return FailArgument(error, count == nullptr ? "no place for the count" : "no place for the ports");
    return Guarded(error, [&] {
        const std::vector<ComPortEntry> listed = ListedComPorts();
        *count = listed.size();
        for (std::size_t i = 0; i < listed.size() && i < capacity; ++i)
            if (const int status = FillPort(ports[i], listed[i], error))
                return status;
        return Succeed(error);
    });
}

} // extern "C"
