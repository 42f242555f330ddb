#include "sim/SimAdapter.h"

#include "sim/Pty.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <limits>
#include <mutex>
#include <optional>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace sim {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr std::uint8_t kGrab = '*';
constexpr std::uint8_t kSpot = '&';
constexpr std::uint8_t kSetRegisters = '+';
constexpr std::size_t kRegisterBytes = std::tuple_size_v<Registers>;

constexpr int kFallbackBitsPerSecond = 115200;
constexpr int kBitsPerByte = 10; // 8N1: start bit, 8 data bits, stop bit
// A USB serial adapter hands bytes over about once a millisecond.
constexpr Clock::duration kChunkPeriod = 1ms;
// A hang-up discards what the program has not read yet, so the hang-up fault waits for
// the program to take its last bytes first, but not for ever. The settle time lets
// bytes still in the kernel's hands reach the program's input queue.
constexpr Clock::duration kHangUpSettle = 20ms;
constexpr Clock::duration kHangUpDrainLimit = 2s;
// Frames are rendered a few rows at a time between turns of the serving loop, so a render
// never holds up a tick or an arriving command for more than a fraction of a millisecond.
constexpr int kRowsPerBand = 4;

// Hands out the bytes of one reply tick by tick. Ticks fall on absolute deadlines, so a
// late wake-up is made good on the next tick and the rate does not drift.
class Pacer {
public:
    void restart(Clock::time_point now, Clock::duration period, double maxCredit)
    {
        period_ = period;
        maxCredit_ = maxCredit;
        nextTick_ = now + period;
        // The first byte goes out at once, as a line starts sending as soon as it is
        // given a byte; every later one waits for its place at the line's rate.
        credit_ = 1.0;
    }

    std::size_t allowance(Clock::time_point now, double bytesPerTick)
    {
        while (nextTick_ <= now) {
            credit_ = std::min(credit_ + bytesPerTick, maxCredit_);
            nextTick_ += period_;
        }
        return static_cast<std::size_t>(credit_);
    }

    void spend(std::size_t bytes) { credit_ -= static_cast<double>(bytes); }
    Clock::time_point nextTick() const { return nextTick_; }

private:
    Clock::duration period_ = kChunkPeriod;
    double maxCredit_ = 0.0;
    Clock::time_point nextTick_{};
    double credit_ = 0.0;
};

// A frame as far as it has been rendered.
struct FrameRender {
    std::uint64_t index = 0;
    Registers registers{};
    int rows = 0;
    std::vector<std::uint8_t> bytes;

    bool done() const { return bytes.size() >= static_cast<std::size_t>(rows) * kColumns; }
};

struct Reply {
    std::uint8_t command;
    std::vector<std::uint8_t> bytes; // for a grab, the bytes are those of `frame`
    std::size_t length = 0;          // what the reply sends in all
    std::optional<FrameRender> frame;
    std::size_t offset = 0;
    Clock::time_point first{}, last{};

    const std::uint8_t* data() const { return frame ? frame->bytes.data() : bytes.data(); }

    // A grab's rows go out as they are rendered; its last byte waits for the whole frame,
    // so the frame is on record before the program can have all of its reply.
    std::size_t ready() const
    {
        if (!frame || frame->done())
            return length;
        return std::min(frame->bytes.size(), length == 0 ? 0 : length - 1);
    }
};

int MillisecondsUntil(Clock::time_point deadline)
{
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    return static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
}

bool MakePipe(int& readFd, int& writeFd)
{
    int fds[2];
    if (pipe(fds) != 0)
        return false;
    readFd = fds[0];
    writeFd = fds[1];
    for (int fd : fds) {
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
        fcntl(fd, F_SETFD, fcntl(fd, F_GETFD) | FD_CLOEXEC);
    }
    return true;
}

} // namespace

// What the serving thread and the owner share; everything under `mutex`.
struct SimAdapter::Shared {
    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    std::vector<ReceivedByte> received;
    std::vector<SentReply> sent;
    std::vector<std::uint8_t> lastFrame;
    Registers registers = kDefaultRegisters;
    // Set before the thread starts, then only called.
    std::function<void(std::uint8_t)> onReceived;
    std::function<void(const SentReply&)> onReplied;
};

// The adapter's side of the line, run on its own thread: reads commands, answers them
// in order, one at a time, paced as the options say. Owns the pty fds.
class SimAdapter::LineServer {
public:
    LineServer(const AdapterOptions& options, Shared& shared, int masterFd, int slaveFd, int wakeFd)
        : options_(options), shared_(shared), masterFd_(masterFd), slaveFd_(slaveFd), wakeFd_(wakeFd)
    {
    }
    ~LineServer() { closeLine(); }
    LineServer(const LineServer&) = delete;
    LineServer& operator=(const LineServer&) = delete;

    void run()
    {
        do {
            serveWhatIsDue();
            renderBand();
        } while (waitForEvents());
    }

private:
    bool lineOpen() const { return masterFd_ != -1; }
    bool paced() const { return options_.paced || options_.fault == Fault::Trickle; }

    void serveWhatIsDue()
    {
        if (hangUpSince_) {
            if (hangUpDue(Clock::now()))
                dropLine();
            return;
        }
        for (;;) {
            startNextReply();
            if (!reply_ || writeBlocked_)
                return;
            sendDue(Clock::now());
            if (reply_)
                return; // the rest goes out on later ticks
        }
    }

    // Sleeps until input, room to write, the next tick, or stop(); false on stop().
    bool waitForEvents()
    {
        pollfd fds[2] = {{wakeFd_, POLLIN, 0}, {masterFd_, POLLIN, 0}};
        int timeout = -1;
        if (hangUpSince_)
            timeout = 1;
        else if (reply_ && writeBlocked_)
            fds[1].events |= POLLOUT;
        else if (reply_)
            timeout = paced() ? MillisecondsUntil(pacer_.nextTick()) : 0;
        if (renderWanted())
            timeout = 0;
        const nfds_t count = lineOpen() ? 2 : 1;
        if (poll(fds, count, timeout) < 0)
            return errno == EINTR;
        if (fds[0].revents != 0)
            return false;
        if (count == 2)
            handleLineEvents(fds[1].revents);
        return true;
    }

    void handleLineEvents(short revents)
    {
        if (revents & POLLIN)
            readInput();
        if ((revents & POLLOUT) && writeBlocked_) {
            // The reader fell behind: resume at line rate rather than in a burst.
            writeBlocked_ = false;
            restartPacer(Clock::now());
        }
        // Cannot happen while our own slave fd is open; if it does, the line is gone.
        if ((revents & (POLLHUP | POLLERR | POLLNVAL)) && !(revents & POLLIN))
            dropLine();
    }

    void readInput()
    {
        std::uint8_t buffer[4096];
        for (;;) {
            const ssize_t count = read(masterFd_, buffer, sizeof buffer);
            if (count < 0 && errno == EINTR)
                continue;
            if (count <= 0)
                return;
            record(buffer, static_cast<std::size_t>(count));
            pending_.insert(pending_.end(), buffer, buffer + count);
        }
    }

    void record(const std::uint8_t* bytes, std::size_t count)
    {
        const Clock::time_point now = Clock::now();
        {
            std::lock_guard lock(shared_.mutex);
            for (std::size_t i = 0; i < count; ++i)
                shared_.received.push_back({bytes[i], now});
        }
        shared_.changed.notify_all();
        if (shared_.onReceived)
            for (std::size_t i = 0; i < count; ++i)
                shared_.onReceived(bytes[i]);
    }

    // Takes queued commands until one needs an answer; a "+" waits for its 8 data bytes.
    void startNextReply()
    {
        if (options_.fault == Fault::Silent || !lineOpen() || hangUpSince_)
            pending_.clear();
        while (!reply_ && !pending_.empty()) {
            const std::uint8_t command = pending_.front();
            if (command == kSetRegisters && pending_.size() < 1 + kRegisterBytes)
                return;
            pending_.pop_front();
            if (command == kGrab && options_.fault == Fault::DeafToGrab)
                continue;
            if (command == kGrab)
                beginGrab();
            else if (command == kSpot)
                beginReply(kSpot, spotReply());
            else if (command == kSetRegisters)
                takeRegisters();
        }
    }

    void takeRegisters()
    {
        Registers registers{};
        for (std::uint8_t& value : registers) {
            value = pending_.front();
            pending_.pop_front();
        }
        registers_ = registers;
        std::lock_guard lock(shared_.mutex);
        shared_.registers = registers;
    }

    std::size_t frameBytes() const { return static_cast<std::size_t>(options_.rows) * kColumns; }

    // Rows rendered for a grab: the frame, and the rows below it that extra bytes show.
    int renderedRows() const
    {
        const std::size_t extra = options_.fault == Fault::ExtraBytes ? faultBytes() : 0;
        return options_.rows + static_cast<int>((extra + kColumns - 1) / kColumns);
    }

    std::size_t faultBytes() const { return static_cast<std::size_t>(std::max(options_.faultBytes, 0)); }

    // How many bytes a grab sends: the frame, cut short or continued as the fault says.
    std::size_t grabLength() const
    {
        if (options_.fault == Fault::ShortFrame)
            return std::min(faultBytes(), frameBytes());
        if (options_.fault == Fault::ExtraBytes)
            return frameBytes() + faultBytes();
        return frameBytes();
    }

    bool aheadIsCurrent() const { return ahead_ && ahead_->index == frameIndex_ && ahead_->registers == registers_; }

    // The next grab's frame, rendered in advance as far as it got; a change of registers
    // starts it afresh.
    FrameRender& nextFrame()
    {
        if (!aheadIsCurrent()) {
            ahead_ = FrameRender{frameIndex_, registers_, renderedRows(), {}};
            ahead_->bytes.reserve(static_cast<std::size_t>(ahead_->rows) * kColumns);
        }
        return *ahead_;
    }

    void renderRows(FrameRender& frame, int rows)
    {
        const int firstRow = static_cast<int>(frame.bytes.size() / kColumns);
        RenderRows(frame.index, frame.registers, options_.seed, firstRow, std::min(rows, frame.rows - firstRow),
                   frame.bytes);
    }

    void renderAll(FrameRender& frame) { renderRows(frame, frame.rows); }

    bool replyFrameUnfinished() const { return reply_ && reply_->frame && !reply_->frame->done(); }

    bool renderWanted() const
    {
        return replyFrameUnfinished() || (lineOpen() && (!aheadIsCurrent() || !ahead_->done()));
    }

    // One band of rendering: the frame going out first, then the one the next grab sends.
    void renderBand()
    {
        if (replyFrameUnfinished()) {
            renderRows(*reply_->frame, kRowsPerBand);
            if (reply_->frame->done())
                recordLastFrame(*reply_->frame);
        } else if (lineOpen()) {
            FrameRender& next = nextFrame();
            if (!next.done())
                renderRows(next, kRowsPerBand);
        }
    }

    void recordLastFrame(const FrameRender& frame)
    {
        std::lock_guard lock(shared_.mutex);
        shared_.lastFrame.assign(frame.bytes.begin(), frame.bytes.begin() + static_cast<std::ptrdiff_t>(frameBytes()));
    }

    // The frame is mostly rendered by now; the rest follows between ticks as it goes out.
    void beginGrab()
    {
        FrameRender frame = std::move(nextFrame());
        ahead_.reset();
        ++frameIndex_;
        if (frame.done())
            recordLastFrame(frame);
        Reply reply{kGrab, {}, grabLength(), std::move(frame)};
        beginReply(std::move(reply));
    }

    // Before the first grab the spot is that of the frame the next grab would send.
    std::vector<std::uint8_t> spotReply()
    {
        std::vector<std::uint8_t> frame;
        {
            std::lock_guard lock(shared_.mutex);
            frame = shared_.lastFrame;
        }
        if (frame.empty()) {
            FrameRender& next = nextFrame();
            renderAll(next);
            frame.assign(next.bytes.begin(), next.bytes.begin() + static_cast<std::ptrdiff_t>(frameBytes()));
        }
        const std::array<std::uint8_t, 4> answer = ComputeSpot(frame);
        return {answer.begin(), answer.end()};
    }

    void beginReply(std::uint8_t command, std::vector<std::uint8_t> bytes)
    {
        const std::size_t length = bytes.size();
        beginReply(Reply{command, std::move(bytes), length, std::nullopt});
    }

    void beginReply(Reply reply)
    {
        reply_ = std::move(reply);
        writeBlocked_ = false;
        restartPacer(Clock::now());
        if (reply_->length == 0)
            finishReply();
    }

    void restartPacer(Clock::time_point now)
    {
        if (options_.fault == Fault::Trickle)
            pacer_.restart(now, std::chrono::milliseconds(std::max(options_.trickleMs, 1)), 1.0);
        else
            pacer_.restart(now, kChunkPeriod, std::numeric_limits<double>::max());
    }

    double bytesPerTick() const
    {
        if (options_.fault == Fault::Trickle)
            return 1.0;
        int speed = LineSpeedOfMaster(masterFd_);
        if (speed <= 0)
            speed = kFallbackBitsPerSecond;
        const double seconds = std::chrono::duration<double>(kChunkPeriod).count();
        return speed / static_cast<double>(kBitsPerByte) * seconds;
    }

    std::size_t hangUpBudget() const
    {
        if (options_.fault != Fault::HangUp)
            return std::numeric_limits<std::size_t>::max();
        const auto limit = static_cast<std::size_t>(std::max(options_.faultBytes, 0));
        return limit - std::min(limit, totalSent_);
    }

    // Writes what the pacing allows now.
    void sendDue(Clock::time_point now)
    {
        if (hangUpBudget() == 0) {
            beginHangUp();
            return;
        }
        std::size_t allowed = std::min(reply_->ready() - reply_->offset, hangUpBudget());
        if (paced())
            allowed = std::min(allowed, pacer_.allowance(now, bytesPerTick()));
        if (allowed == 0)
            return; // the pacing or the render is not there yet
        const ssize_t written = write(masterFd_, reply_->data() + reply_->offset, allowed);
        if (written < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                writeBlocked_ = true;
            else if (errno != EINTR)
                dropLine();
            return;
        }
        noteWritten(static_cast<std::size_t>(written));
        writeBlocked_ = static_cast<std::size_t>(written) < allowed;
        if (reply_->offset == reply_->length)
            finishReply();
        if (hangUpBudget() == 0)
            beginHangUp();
    }

    void noteWritten(std::size_t count)
    {
        const Clock::time_point now = Clock::now();
        if (reply_->offset == 0)
            reply_->first = now;
        reply_->last = now;
        reply_->offset += count;
        totalSent_ += count;
        pacer_.spend(count);
    }

    void finishReply()
    {
        if (replyFrameUnfinished()) { // cut short by a fault or a hang-up: the record still shows all of it
            renderAll(*reply_->frame);
            recordLastFrame(*reply_->frame);
        }
        if (reply_->offset == 0)
            reply_->first = reply_->last = Clock::now();
        const SentReply done{reply_->command, reply_->offset, reply_->first, reply_->last};
        {
            std::lock_guard lock(shared_.mutex);
            shared_.sent.push_back(done);
        }
        shared_.changed.notify_all();
        if (shared_.onReplied)
            shared_.onReplied(done);
        reply_.reset();
    }

    // The hang-up fault: answers stop now, the line goes once the program has read
    // what it was sent.
    void beginHangUp()
    {
        if (reply_)
            finishReply();
        hangUpSince_ = Clock::now();
    }

    bool hangUpDue(Clock::time_point now) const
    {
        const Clock::duration waited = now - *hangUpSince_;
        return waited >= kHangUpDrainLimit || (waited >= kHangUpSettle && PendingInput(slaveFd_) <= 0);
    }

    // The line goes away for good; the program sees a hang-up on its end.
    void dropLine()
    {
        if (reply_)
            finishReply();
        pending_.clear();
        hangUpSince_.reset();
        closeLine();
    }

    void closeLine()
    {
        CloseFd(masterFd_);
        CloseFd(slaveFd_);
    }

    const AdapterOptions options_;
    Shared& shared_;
    int masterFd_;
    int slaveFd_;
    const int wakeFd_;
    std::deque<std::uint8_t> pending_;
    std::optional<Reply> reply_;
    std::optional<FrameRender> ahead_;
    Registers registers_ = kDefaultRegisters;
    std::optional<Clock::time_point> hangUpSince_;
    Pacer pacer_;
    bool writeBlocked_ = false;
    std::uint64_t frameIndex_ = 0;
    std::size_t totalSent_ = 0;
};

SimAdapter::SimAdapter(AdapterOptions options) : options_(options), shared_(std::make_unique<Shared>())
{
    options_.rows = std::max(options_.rows, 1);
}

SimAdapter::~SimAdapter()
{
    stop();
}

void SimAdapter::observe(std::function<void(std::uint8_t)> onReceived, std::function<void(const SentReply&)> onReplied)
{
    shared_->onReceived = std::move(onReceived);
    shared_->onReplied = std::move(onReplied);
}

bool SimAdapter::start(std::string* error)
{
    auto fail = [error](std::string message) {
        if (error != nullptr)
            *error = std::move(message);
        return false;
    };
    if (started_)
        return fail("the adapter was already started");
    PtyPair pty;
    if (!OpenPtyPair(pty, error))
        return false;
    // Holding the slave open ourselves keeps the master from reporting a hang-up
    // while no program has the port open.
    int slaveFd = OpenRawTerminal(pty.slavePath, kFallbackBitsPerSecond);
    if (slaveFd == -1) {
        const std::string reason = std::strerror(errno);
        CloseFd(pty.masterFd);
        return fail("opening " + pty.slavePath + ": " + reason);
    }
    if (!MakePipe(wakeReadFd_, wakeWriteFd_)) {
        const std::string reason = std::strerror(errno);
        CloseFd(pty.masterFd);
        CloseFd(slaveFd);
        return fail("pipe: " + reason);
    }
    started_ = true;
    devicePath_ = pty.slavePath;
    thread_ = std::thread(
        [this, master = pty.masterFd, slaveFd] { LineServer(options_, *shared_, master, slaveFd, wakeReadFd_).run(); });
    return true;
}

void SimAdapter::stop()
{
    if (!thread_.joinable())
        return;
    const std::uint8_t wake = 0;
    while (write(wakeWriteFd_, &wake, 1) < 0 && errno == EINTR) {
    }
    thread_.join();
    CloseFd(wakeReadFd_);
    CloseFd(wakeWriteFd_);
}

std::vector<ReceivedByte> SimAdapter::received() const
{
    std::lock_guard lock(shared_->mutex);
    return shared_->received;
}

std::vector<std::uint8_t> SimAdapter::receivedBytes() const
{
    std::lock_guard lock(shared_->mutex);
    std::vector<std::uint8_t> bytes;
    bytes.reserve(shared_->received.size());
    for (const ReceivedByte& byte : shared_->received)
        bytes.push_back(byte.value);
    return bytes;
}

std::vector<SentReply> SimAdapter::sent() const
{
    std::lock_guard lock(shared_->mutex);
    return shared_->sent;
}

std::vector<std::uint8_t> SimAdapter::lastFrame() const
{
    std::lock_guard lock(shared_->mutex);
    return shared_->lastFrame;
}

Registers SimAdapter::registers() const
{
    std::lock_guard lock(shared_->mutex);
    return shared_->registers;
}

void SimAdapter::clearRecord()
{
    std::lock_guard lock(shared_->mutex);
    shared_->received.clear();
    shared_->sent.clear();
}

bool SimAdapter::waitForReceived(std::size_t count, std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(shared_->mutex);
    return shared_->changed.wait_for(lock, timeout, [&] { return shared_->received.size() >= count; });
}

bool SimAdapter::waitForReplies(std::size_t count, std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(shared_->mutex);
    return shared_->changed.wait_for(lock, timeout, [&] { return shared_->sent.size() >= count; });
}

} // namespace sim
