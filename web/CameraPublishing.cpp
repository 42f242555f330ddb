// SPDX-License-Identifier: MIT
// What the camera service tells its viewers: frames as they come, the state, the ports
// and errors, and the recent frames a viewer may still fetch.
#include "web/CameraService.h"

#include "link/PortList.h"
#include "platform/ComPorts.h"
#include "web/JsonText.h"

#include <nlohmann/json.hpp>

#include <utility>

using namespace camlink;

namespace web {
namespace {

using Json = nlohmann::json;

// Turns what the camera's thread produces into messages for the listener and keeps the latest
// sixteen frames for fetching by number. A frame may go out piecemeal through blockPublisher()
// first; publishFrame() then sends it whole, or withdrawBlocks() takes the pieces back. State read
// by other threads is copied or built under mutex_, and the listener is called after the lock is
// released.
constexpr std::size_t kRecentFrames = 16;

Json LineJson(const LineSettings& line)
{
    return {{"speed", line.speed}, {"dataBits", line.dataBits}, {"parity", ParityName(line.parity)}};
}

} // namespace

void CameraService::publishFrame(std::vector<std::uint8_t> bytes, bool inSeries)
{
    // The whole frame replaces its blocks, so a later failure must not withdraw them.
    blocksShown_ = false;
    auto frame = std::make_shared<Frame>();
    frame->bytes = std::move(bytes);
    frame->when = std::chrono::system_clock::now();
    Json note{{"type", "frame"}};
    if (inSeries) {
        // Frames are counted against the gaps between them: 11 frames with 2 s since the first
        // give 10 / 2 = 5 fps. The first frame has no gap and reports 0.
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - seriesFirst_).count();
        LineSettings line;
        {
            std::lock_guard lock(mutex_);
            line = line_;
        }
        note["series"] = {{"frames", seriesFrames_},
                          {"fps", seriesFrames_ > 1 && seconds > 0 ? double(seriesFrames_ - 1) / seconds : 0.0},
                          {"limit", LineLimit(line)}};
    }
    {
        // Number, note and place in recent_ are settled under one lock, before the frame is shared
        // as const. Numbers start at 1; storing frame 17 drops frame 1.
        std::lock_guard lock(mutex_);
        frame->number = ++frameCount_;
        note["number"] = frame->number;
        frame->note = JsonText(note);
        recent_.push_back(frame);
        if (recent_.size() > kRecentFrames)
            recent_.pop_front();
    }
    listener_.frame(frame);
    std::vector<std::function<void(FramePtr, Failure)>> waiters;
    // Swapping empties the list before any reply runs, so each waiter is answered once.
    waiters.swap(frameWaiters_);
    for (auto& waiter : waiters)
        waiter(frame, {});
}

FrameBlocks CameraService::blockPublisher()
{
    if (!listener_.block)
        return {};
    return [this](std::span<const std::uint8_t> bytes, std::size_t offset) {
        blocksShown_ = true;
        // The bytes are copied, so a block the listener keeps does not depend on the span.
        listener_.block(std::make_shared<FrameBlock>(FrameBlock{offset, {bytes.begin(), bytes.end()}}));
    };
}

void CameraService::withdrawBlocks()
{
    // Reads and clears the flag together: one failed frame sends at most one "frame-lost", and
    // none if no block was shown.
    if (std::exchange(blocksShown_, false))
        listener_.text(JsonText({{"type", "frame-lost"}}));
}

void CameraService::publishState()
{
    listener_.text(stateJson());
}

void CameraService::publishError(const Failure& failure, const std::string& code)
{
    Json json{{"type", "error"}, {"message", failure.message}};
    if (!code.empty())
        json["code"] = code;
    listener_.text(JsonText(json));
}

std::string CameraService::stateJson() const
{
    // label_ keeps its old text after a disconnect, so it is sent only while connected.
    std::lock_guard lock(mutex_);
    return JsonText({{"type", "state"},
                     {"connected", connected_},
                     {"port", port_},
                     {"label", connected_ ? label_ : std::string()},
                     {"line", LineJson(line_)},
                     {"limit", LineLimit(line_)},
                     {"series", seriesRunning_}});
}

std::string CameraService::portsJson() const
{
    Json ports = Json::array();
    if (ComPortNumber(commandLinePort_) == 0)
        ports.push_back({{"name", commandLinePort_}, {"text", commandLinePort_}});
    for (const ComPortEntry& entry : CurrentComPorts())
        ports.push_back({{"name", entry.name}, {"text", PortMappingLine(entry)}});
    return JsonText({{"type", "ports"}, {"ports", ports}});
}

FramePtr CameraService::recentFrame(std::uint64_t number) const
{
    // The returned pointer keeps the frame alive even after recent_ drops it.
    std::lock_guard lock(mutex_);
    for (const FramePtr& frame : recent_)
        if (frame->number == number)
            return frame;
    return nullptr;
}

} // namespace web
