// SPDX-License-Identifier: MIT
#include "sim/Commands.h"

#include <array>
#include <span>
#include <tuple>
#include <utility>

namespace sim {
namespace {

// Turns a queue of received bytes into replies, at most one per call. receive() appends to the
// queue; nextReply() consumes it from the front, applying register changes and skipping unknown
// bytes, and stops at the first command that yields a Reply, so later ones stay queued until the
// next call. Grabs take their frame from the Prerender, while spots come from the circle if one is
// set, else from the last recorded frame.
constexpr std::size_t kRegisterBytes = std::tuple_size_v<Registers>;

} // namespace

Commands::Commands(const Faults& faults, Prerender& frames, Record& record)
    : faults_(faults), frames_(frames), record_(record)
{
}

void Commands::receive(const std::uint8_t* bytes, std::size_t count)
{
    pending_.insert(pending_.end(), bytes, bytes + count);
}

void Commands::discardQueued()
{
    pending_.clear();
}

std::optional<Reply> Commands::nextReply()
{
    while (!pending_.empty()) {
        const std::uint8_t command = pending_.front();
        // Checked before the pop: with fewer than 9 bytes queued the "+" stays at the front, so
        // nothing behind it runs and a later receive() can complete it. takeRegisters() relies on
        // this and pops its 8 bytes unchecked.
        if (command == kSetRegisters && pending_.size() < 1 + kRegisterBytes)
            return std::nullopt;
        pending_.pop_front();
        if (command == kGrab) {
            if (faults_.answersGrabs())
                return grab();
        } else if (command == kSpot) {
            return spot();
        } else if (command == kSetRegisters) {
            takeRegisters();
        }
    }
    return std::nullopt;
}

// The frame is mostly rendered by now; the rest follows between ticks as it goes out.
Reply Commands::grab()
{
    FrameRender frame = frames_.takeNext();
    // A frame already rendered to its end gets no further band from LineServer, which records a
    // frame on finishing it, so it has to be recorded here.
    if (frame.done())
        record_.noteLastFrame(frame.picture());
    const std::size_t length = faults_.grabLength(frame.pictureBytes());
    return Reply{kGrab, {}, length, std::move(frame)};
}

// Before the first grab the spot is that of the frame the next grab would send.
Reply Commands::spot()
{
    if (circle_) {
        const std::array<std::uint8_t, 4> answer = SpotOnCircle(*circle_, std::chrono::steady_clock::now() - circleStart_);
        return Reply{kSpot, {answer.begin(), answer.end()}, answer.size(), std::nullopt};
    }
    std::vector<std::uint8_t> frame = record_.lastFrame();
    if (frame.empty()) {
        // finishNext() leaves the frame with the Prerender, so the next grab sends this same
        // picture unless the registers change first.
        const std::span<const std::uint8_t> next = frames_.finishNext().picture();
        frame.assign(next.begin(), next.end());
    }
    const std::array<std::uint8_t, 4> answer = ComputeSpot(frame);
    std::vector<std::uint8_t> bytes(answer.begin(), answer.end());
    const std::size_t length = bytes.size();
    return Reply{kSpot, std::move(bytes), length, std::nullopt};
}

// Small, so that a command is answered soon after it arrives.
Reply Commands::chatter()
{
    constexpr std::size_t kChatterBytes = 32;
    std::vector<std::uint8_t> bytes(kChatterBytes);
    for (std::uint8_t& value : bytes)
        value = chatterByte_++;
    Reply reply{0, std::move(bytes), kChatterBytes, std::nullopt};
    reply.unasked = true;
    return reply;
}

void Commands::followCircle(const SpotCircle& circle, std::chrono::steady_clock::time_point start)
{
    circle_ = circle;
    circleStart_ = start;
}

void Commands::takeRegisters()
{
    Registers registers{};
    for (std::uint8_t& value : registers) {
        value = pending_.front();
        pending_.pop_front();
    }
    frames_.setRegisters(registers);
    record_.noteRegisters(registers);
}

} // namespace sim
