// SPDX-License-Identifier: MIT
#include "sim/Record.h"

#include <utility>

namespace sim {

// Logs traffic that one thread writes while others read it or wait for it. Noting bytes or a reply
// stores them under the mutex, releases it, wakes the waiters and then calls the observer. Readers
// get copies, which later traffic does not change. The observers are not guarded by the mutex, so
// they must be set before the writing thread starts.
void Record::observe(std::function<void(std::uint8_t)> onReceived, std::function<void(const SentReply&)> onReplied)
{
    onReceived_ = std::move(onReceived);
    onReplied_ = std::move(onReplied);
}

void Record::noteReceived(const std::uint8_t* bytes, std::size_t count)
{
    // Bytes noted in one call share one arrival time.
    const std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now();
    {
        std::lock_guard lock(mutex_);
        for (std::size_t i = 0; i < count; ++i)
            received_.push_back({bytes[i], now});
    }
    // Done with the mutex released, so an observer may read this record without deadlocking on it.
    changed_.notify_all();
    if (onReceived_)
        for (std::size_t i = 0; i < count; ++i)
            onReceived_(bytes[i]);
}

void Record::noteReply(const SentReply& reply)
{
    {
        std::lock_guard lock(mutex_);
        sent_.push_back(reply);
    }
    changed_.notify_all();
    // The reply is already stored, so an observer that calls sent() finds it there.
    if (onReplied_)
        onReplied_(reply);
}

void Record::noteLastFrame(std::span<const std::uint8_t> picture)
{
    // Nobody is woken, as the waits look only at received bytes and replies.
    std::lock_guard lock(mutex_);
    lastFrame_.assign(picture.begin(), picture.end());
}

void Record::noteRegisters(const Registers& registers)
{
    std::lock_guard lock(mutex_);
    registers_ = registers;
}

std::vector<ReceivedByte> Record::received() const
{
    std::lock_guard lock(mutex_);
    return received_;
}

std::vector<std::uint8_t> Record::receivedBytes() const
{
    std::lock_guard lock(mutex_);
    std::vector<std::uint8_t> bytes;
    bytes.reserve(received_.size());
    for (const ReceivedByte& byte : received_)
        bytes.push_back(byte.value);
    return bytes;
}

std::vector<SentReply> Record::sent() const
{
    std::lock_guard lock(mutex_);
    return sent_;
}

std::vector<std::uint8_t> Record::lastFrame() const
{
    std::lock_guard lock(mutex_);
    return lastFrame_;
}

Registers Record::registers() const
{
    std::lock_guard lock(mutex_);
    return registers_;
}

void Record::clear()
{
    // Waits count from here: after a clear, waitForReceived(3) needs three new bytes. Nothing is
    // notified because emptying the lists cannot fulfil a wait.
    std::lock_guard lock(mutex_);
    received_.clear();
    sent_.clear();
}

bool Record::waitForReceived(std::size_t count, std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(mutex_);
    // The condition is tested before sleeping and again at the timeout, so a count already reached
    // returns at once.
    return changed_.wait_for(lock, timeout, [&] { return received_.size() >= count; });
}

bool Record::waitForReplies(std::size_t count, std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return sent_.size() >= count; });
}

} // namespace sim
