// SPDX-License-Identifier: MIT
// skarvelo-adapter: the simulated camera adapter as a program of its own. Serves a
// pseudo-terminal until SIGINT or SIGTERM; prints the device path to open.

#include "sim/SimAdapter.h"

#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <string_view>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Reads the options into a CommandLine, runs one SimAdapter with them and waits for a stop signal.
// The parser stops at the first bad argument, and its message travels back to main through a
// shared error string. The order in main matters: signals are blocked before the adapter exists,
// tracing is attached before it starts, and the link is made before the device path is printed.
// The exit status is 2 for a bad command line, 1 when the adapter or the link fails, and 0
// otherwise.
constexpr std::string_view kUsage = R"(Usage: skarvelo-adapter [options]
Simulates the camera adapter on a pseudo-terminal and prints the device path to open.
Runs until interrupted (SIGINT or SIGTERM).

  --link PATH    also make PATH a symbolic link to the device (removed at exit)
  --rows N       rows per frame: 120 (default) or 128
  --unpaced      send as fast as the line takes it, not at the line speed
  --seed N       scene seed (default 1)
  --spot-circle R:PERIOD_MS[:X:Y]
                 the spot answer moves along a circle of radius R pixels, once
                 every PERIOD_MS milliseconds, around column X and row Y (the
                 picture's centre, 64 and 60, unless given)
  --trace        after the device path, print a line for every byte received
                 ("recv 2a") and every reply finished ("sent 2a 15360")
  --help         show this text

Faults, at most one:
  --silent       record commands, answer nothing
  --short N      every frame has only N bytes
  --extra N      N more bytes after every frame
  --hangup N     hang the line up after N bytes sent
  --trickle MS   send one byte every MS milliseconds
  --deaf-to-grab never answer a grab; answer everything else
  --pause N:MS   every frame stops for MS milliseconds after its first N bytes
  --chatter      send bytes nobody asked for whenever no answer goes out

Timing, beside a fault:
  --burst-gap MS   send a frame a row at a time, each row followed by MS milliseconds
                   of quiet
  --late-last MS   hold every frame's last byte back for MS milliseconds
  --stray-row N    after the Nth frame (from 1), send a row (128 bytes) nobody asked for
  --stray-byte N   after the Nth frame, send one byte nobody asked for
  --stray-delay MS send the stray MS milliseconds after the frame's last byte, not
                   right after it
)";

// Filled by CommandLineParser and read by main. An empty linkPath means no link is made or
// removed.
struct CommandLine {
    sim::AdapterOptions options;
    std::string linkPath;
    bool help = false;
    bool trace = false;
};

// True only when the whole text is a number within the limits: "12x" stops short of the end, and a
// leading "+" or space is not accepted. An out-of-range number such as 2000 against a limit of
// 1000 is still stored in value, so callers may use it only after true.
bool ParseNumber(std::string_view text, long minimum, long maximum, long& value)
{
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    return error == std::errc() && stop == end && value >= minimum && value <= maximum;
}

// Walks argv with one cursor, index_, which the loop in parse and takeText both advance. The loop
// steps over option names and takeText over their values, so a new option that takes a value must
// fetch it through takeText or takeNumber.
class CommandLineParser {
public:
    CommandLineParser(int argc, char** argv) : argc_(argc), argv_(argv) {}

    bool parse(CommandLine& line, std::string& error)
    {
        // For "--seed 7 --trace", takeText moves the cursor from 1 to 2 for the 7, and the loop
        // then goes on to 3. After a failure the line may be half filled. "--help" does not end
        // the walk, so a bad option after it still fails.
        for (index_ = 1; index_ < argc_; ++index_) {
            if (!parseOption(argv_[index_], line, error))
                return false;
        }
        return true;
    }

private:
    bool parseOption(std::string_view name, CommandLine& line, std::string& error)
    {
        sim::AdapterOptions& options = line.options;
        long number = 0;
        if (name == "--help")
            line.help = true;
        else if (name == "--trace")
            line.trace = true;
        else if (name == "--deaf-to-grab")
            return setFault(options, sim::Fault::DeafToGrab, name, error);
        else if (name == "--unpaced")
            options.paced = false;
        else if (name == "--silent")
            return setFault(options, sim::Fault::Silent, name, error);
        else if (name == "--chatter")
            return setFault(options, sim::Fault::Chatter, name, error);
        else if (name == "--pause")
            return parsePause(name, options, error);
        else if (name == "--spot-circle")
            return parseSpotCircle(name, options, error);
        else if (name == "--link")
            return takeText(name, line.linkPath, error);
        else if (name == "--rows") {
            // The wide range only sorts out what is no plausible number; the check below narrows
            // it to the two heights.
            if (!takeNumber(name, 0, 1000, number, error))
                return false;
            if (number != sim::kStandardRows && number != sim::kTallRows)
                return failWith(error, "--rows must be 120 or 128");
            options.rows = static_cast<int>(number);
        } else if (name == "--seed") {
            // The upper limit is the largest 32-bit unsigned value, so the cast below loses
            // nothing.
            if (!takeNumber(name, 0, 0xFFFFFFFFl, number, error))
                return false;
            options.seed = static_cast<std::uint32_t>(number);
        } else if (name == "--short" || name == "--extra" || name == "--hangup" || name == "--trickle") {
            return parseFaultWithNumber(name, options, error);
        } else if (name.starts_with("--burst-") || name.starts_with("--late-") || name.starts_with("--stray-")) {
            // Only the prefix is matched here; parseQuirk turns down names such as "--late-x"
            // itself.
            return parseQuirk(name, options.quirks, error);
        } else {
            return failWith(error, "unknown option " + std::string(name));
        }
        return true;
    }

    // The value is stored before setFault is asked. If that refuses a second fault, the first
    // one's faultBytes may already be overwritten, which does no harm because the whole parse then
    // fails.
    bool parseFaultWithNumber(std::string_view name, sim::AdapterOptions& options, std::string& error)
    {
        const bool trickle = name == "--trickle";
        long number = 0;
        // A trickle needs at least 1 ms between bytes, while a byte count may be 0: "--short 0"
        // asks for frames without bytes.
        if (!takeNumber(name, trickle ? 1 : 0, 1'000'000, number, error))
            return false;
        if (trickle) {
            options.trickleMs = static_cast<int>(number);
            return setFault(options, sim::Fault::Trickle, name, error);
        }
        options.faultBytes = static_cast<int>(number);
        const sim::Fault fault = name == "--short"   ? sim::Fault::ShortFrame
                                 : name == "--extra" ? sim::Fault::ExtraBytes
                                                     : sim::Fault::HangUp;
        return setFault(options, fault, name, error);
    }

    // The timing quirks, each a number of its own.
    bool parseQuirk(std::string_view name, sim::Quirks& quirks, std::string& error)
    {
        constexpr int kRowBytes = sim::kColumns;
        long number = 0;
        // True for the two options that name a frame. Frames count from 1, because a
        // strayAfterFrame of 0 stands for no stray.
        const bool frame = name == "--stray-row" || name == "--stray-byte";
        const bool known = frame || name == "--burst-gap" || name == "--late-last" || name == "--stray-delay";
        // Checked before a value is taken, so that an unknown name at the end of the line is
        // reported as unknown and not as lacking a value.
        if (!known)
            return failWith(error, "unknown option " + std::string(name));
        if (!takeNumber(name, frame ? 1 : 0, frame ? 1'000'000 : 60'000, number, error))
            return false;
        const int value = static_cast<int>(number);
        // Both stray options write the same two fields, so a second one would replace the first.
        // The other timing options may be repeated, and the last value holds.
        if (frame && quirks.strayAfterFrame != 0)
            return failWith(error, std::string(name) + ": only one stray");
        if (name == "--burst-gap")
            quirks.burstGapMs = value;
        else if (name == "--late-last")
            quirks.lateLastMs = value;
        else if (name == "--stray-delay")
            quirks.strayDelayMs = value;
        else {
            quirks.strayAfterFrame = value;
            quirks.strayBytes = name == "--stray-row" ? kRowBytes : 1;
        }
        return true;
    }

    // "N:MS": the offset into each frame and the length of the pause.
    bool parsePause(std::string_view name, sim::AdapterOptions& options, std::string& error)
    {
        std::string text;
        if (!takeText(name, text, error))
            return false;
        const std::size_t colon = text.find(':');
        long offset = 0;
        long milliseconds = 0;
        // The colon test has to come first: npos + 1 wraps to 0, and the second part would then be
        // the whole text. "5000:200" gives offset 5000 and 200 ms; "5:6:7" fails, because "6:7" is
        // not a number to its end.
        if (colon == std::string::npos || !ParseNumber(std::string_view(text).substr(0, colon), 0, 1'000'000, offset) ||
            !ParseNumber(std::string_view(text).substr(colon + 1), 1, 60'000, milliseconds))
            return failWith(error, std::string(name) +
                                       ": expected N:MS (bytes 0 to 1000000, milliseconds 1 to 60000), got '" + text +
                                       "'");
        options.faultBytes = static_cast<int>(offset);
        options.pauseMs = static_cast<int>(milliseconds);
        return setFault(options, sim::Fault::Pause, name, error);
    }

    // The circle is not a fault, so it can be combined with one. ParseSpotCircle's message already
    // names the option and is passed on unchanged.
    bool parseSpotCircle(std::string_view name, sim::AdapterOptions& options, std::string& error)
    {
        std::string text;
        if (!takeText(name, text, error))
            return false;
        sim::SpotCircle circle;
        if (!sim::ParseSpotCircle(text, circle, error))
            return false;
        options.spotCircle = circle;
        return true;
    }

    // Refuses a second fault even if it is the same one, so "--silent --silent" fails. This also
    // keeps the options that share faultBytes from mixing their values.
    bool setFault(sim::AdapterOptions& options, sim::Fault fault, std::string_view name, std::string& error)
    {
        if (options.fault != sim::Fault::None)
            return failWith(error, std::string(name) + ": only one fault at a time");
        options.fault = fault;
        return true;
    }

    // Takes the next argument whatever it looks like: "--link --trace" makes "--trace" the path
    // and turns no tracing on.
    bool takeText(std::string_view name, std::string& value, std::string& error)
    {
        if (index_ + 1 >= argc_)
            return failWith(error, std::string(name) + " needs a value");
        value = argv_[++index_];
        return true;
    }

    bool takeNumber(std::string_view name, long minimum, long maximum, long& value, std::string& error)
    {
        std::string text;
        if (!takeText(name, text, error))
            return false;
        if (!ParseNumber(text, minimum, maximum, value)) {
            return failWith(error, std::string(name) + ": expected a number from " + std::to_string(minimum) + " to " +
                                       std::to_string(maximum) + ", got '" + text + "'");
        }
        return true;
    }

    // Returns false in all cases, so that a caller can store the message and leave in one
    // statement.
    static bool failWith(std::string& error, std::string message)
    {
        error = std::move(message);
        return false;
    }

    int argc_;
    char** argv_;
    // The argument consumed last, be it an option or its value.
    int index_ = 1;
};

// Replaces a stale link from an earlier run, but nothing else.
bool MakeLink(const std::string& target, const std::string& linkPath, std::string& error)
{
    struct stat info {};
    // lstat looks at the link itself. A stale link usually points to a device that is gone; stat
    // would follow it, report nothing there, and symlink would then fail on the existing name.
    if (lstat(linkPath.c_str(), &info) == 0) {
        if (!S_ISLNK(info.st_mode)) {
            error = linkPath + " exists and is not a symbolic link";
            return false;
        }
        // symlink does not replace an existing name, so the old link has to go first. If the
        // removal fails, the symlink call below reports it.
        unlink(linkPath.c_str());
    }
    if (symlink(target.c_str(), linkPath.c_str()) != 0) {
        error = "cannot link " + linkPath + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

// Blocked in every thread (the adapter's inherits the mask), taken by sigwait.
sigset_t BlockStopSignals()
{
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    // sigwait needs the signals blocked. Left unblocked, their default action would end the
    // process at once, skipping adapter.stop() and leaving the link behind.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    return signals;
}

// One line per event, flushed at once: a test reads them as they happen.
void TraceTo(sim::SimAdapter& adapter)
{
    // The callbacks capture nothing, so they do not depend on this function's locals. Values are
    // printed as two hex digits: byte 5 gives "recv 05".
    adapter.observe(
        [](std::uint8_t value) {
            std::printf("recv %02x\n", value);
            std::fflush(stdout);
        },
        [](const sim::SentReply& reply) {
            std::printf("sent %02x %zu\n", reply.command, reply.bytes);
            std::fflush(stdout);
        });
}

} // namespace

int main(int argc, char** argv)
{
    CommandLine line;
    std::string error;
    if (!CommandLineParser(argc, argv).parse(line, error)) {
        std::cerr << "skarvelo-adapter: " << error << "\nTry 'skarvelo-adapter --help'.\n";
        return 2;
    }
    if (line.help) {
        std::cout << kUsage;
        return 0;
    }

    // Has to come before anything that may start a thread, since a thread takes over the mask its
    // creator has at that moment.
    const sigset_t stopSignals = BlockStopSignals();
    sim::SimAdapter adapter(line.options);
    if (line.trace)
        TraceTo(adapter);
    if (!adapter.start(&error)) {
        std::cerr << "skarvelo-adapter: " << error << '\n';
        return 1;
    }
    // Made before the path is printed, so whoever waits for that line finds the link in place.
    if (!line.linkPath.empty() && !MakeLink(adapter.devicePath(), line.linkPath, error)) {
        std::cerr << "skarvelo-adapter: " << error << '\n';
        return 1;
    }
    std::printf("%s\n", adapter.devicePath().c_str());
    // Output to a pipe is held in a buffer, and the program now waits without printing; unflushed,
    // the path might not reach a reader until exit.
    std::fflush(stdout);

    int caught = 0;
    // sigwait returns an error number, or 0 once it has taken a signal. Which of the two arrived
    // does not matter, so caught is not looked at.
    while (sigwait(&stopSignals, &caught) != 0) {
    }
    adapter.stop();
    // A failed MakeLink has already ended the program, so a non-empty path here means the link was
    // made.
    if (!line.linkPath.empty())
        unlink(line.linkPath.c_str());
    return 0;
}
