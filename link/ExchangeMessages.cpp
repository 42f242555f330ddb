// SPDX-License-Identifier: MIT
#include "link/ExchangeMessages.h"

#include "platform/ComPorts.h"
#include "platform/SystemError.h"

#include <cerrno>

namespace camlink {

namespace {

// 1000 ms as "1 s", 2500 as "2.5 s", 200 as "0.2 s": a time-out as a person gives it.
std::string SecondsText(std::int64_t ms)
{
    std::string text = std::to_string(ms / 1000);
    std::int64_t rest = ms % 1000;
    if (rest != 0) {
        // Adding 1000 keeps the leading zeros of the fraction: a rest of 50 becomes "1050", then
        // "050", then "05", so 50 ms reads "0.05 s". The trimming loop always stops at a digit,
        // since the rest is not zero here.
        std::string fraction = std::to_string(1000 + rest).substr(1);
        while (fraction.back() == '0')
            fraction.pop_back();
        text += '.' + fraction;
    }
    return text + " s";
}

// 15360 as "15,360": the way the messages write counts.
std::string Count(std::size_t value)
{
    std::string digits = std::to_string(value);
    // Works from the right, so a comma put in does not shift the places still to come: 1234567
    // gets one at 4, then at 1. The index is signed because it goes below zero for short numbers,
    // and stopping at 0 keeps "360" from becoming ",360".
    for (std::ptrdiff_t at = std::ptrdiff_t(digits.size()) - 3; at > 0; at -= 3)
        digits.insert(std::size_t(at), 1, ',');
    return digits;
}

std::string UnaskedBefore(const LinkError& error)
{
    return Count(error.unasked) + " bytes waited on the line before the command: the adapter sent them unasked";
}

std::string Joined(const std::vector<std::string>& parts, std::string_view separator)
{
    // An empty list gives an empty text, which is why the caller picks its own words when no
    // holder is known.
    std::string joined;
    for (const std::string& part : parts)
        joined += (joined.empty() ? "" : std::string(separator)) + part;
    return joined;
}

// "the frame" as "frame", for "short frame".
std::string_view WithoutArticle(std::string_view what)
{
    // The result is a view into the caller's text and must not outlive it.
    return what.starts_with("the ") ? what.substr(4) : what;
}

// " (the system's words)" where they are the system's own rather than the errno text the
// line already gives in its own terms (Windows' words, say); nothing otherwise.
std::string QuotedWhereOwn(int code, const std::string& systemMessage)
{
    // Both texts are trimmed before they are compared, so a difference in what trimming removes
    // does not count as the system's own words.
    const std::string words = TrimSystemMessage(systemMessage);
    if (words.empty() || words == TrimSystemMessage(SystemMessageFor(code)))
        return {};
    return " (" + words + ")";
}

} // namespace

std::string PortLabel(const std::string& port, const ComMapping& comDevices)
{
    const int number = ComPortNumber(port);
    // Anything outside COM1 to the last mapped number, a device path for instance, is its own
    // label.
    if (number < 1 || number > kComPortCount)
        return port;
    const std::string device = ComDevice(port, comDevices.named);
    // Where the system names its ports COMn, the name is the device.
    if (device == port)
        return port;
    return device.empty() ? port + " (no device)" : port + " (" + device + ")";
}

std::string SystemWords(const LinkError& error)
{
    return TrimSystemMessage(error.message);
}

// `holders` counts only for EBUSY and `portsHint` only for ENOENT. Codes without wording of their
// own show the system's message as the whole reason, so it is not quoted again in brackets.
std::string OpenFailureMessage(const std::string& portLabel, int code, const std::string& systemMessage,
                               const std::vector<std::string>& holders, std::string_view portsHint)
{
    const std::string prefix = "cannot open " + portLabel + ": ";
    const std::string quoted = QuotedWhereOwn(code, systemMessage);
    switch (code) {
    case ENOENT:
        return prefix + "no such device" + quoted + "; is the adapter plugged in?" +
               (portsHint.empty() ? "" : " (" + std::string(portsHint) + ")");
    case EACCES:
        return prefix + "permission denied" + quoted +
               "; your user needs to be in the dialout group (sudo adduser $USER dialout, then log in again)";
    case EBUSY:
        return prefix + "the port is busy" + quoted + ": " +
               (holders.empty() ? "another program holds it" : Joined(holders, "; "));
    default:
        return prefix + systemMessage;
    }
}

std::string StepFailureMessage(const LinkError& error)
{
    // The step picks the sentence; the code matters only for Discard, where EPROTO and EBUSY
    // describe what the adapter does on the line and the system's text for them would mislead.
    switch (error.step) {
    case LinkStep::Write:
        return "cannot write to the adapter: " + SystemWords(error);
    case LinkStep::Timeouts:
        return "cannot set the read time-outs: " + SystemWords(error);
    case LinkStep::Settings:
        return "cannot set the line: " + SystemWords(error);
    case LinkStep::Discard:
        if (error.code == EPROTO)
            return UnaskedBefore(error);
        if (error.code == EBUSY)
            return "the line does not fall quiet: the adapter keeps sending";
        return "cannot discard what waits on the line: " + SystemWords(error);
    default:
        return StepName(error.step) + ": " + SystemWords(error);
    }
}

std::string ReplyFailureMessage(const ReplyResult& reply, std::string_view what)
{
    const LinkError& error = reply.error;
    const std::string received = std::to_string(reply.received);
    const std::string expected = std::to_string(reply.expected);
    const std::string whatText(what);
    // A reply can also carry the failure of a step before its command went out, such as settling
    // the line; byte counts would say nothing there. Below this point the error is one of reading.
    if (error.step != LinkStep::Read)
        return StepFailureMessage(error);
    if (error.code == EPROTO) // "38 bytes more than the frame's 15,360"
        return Count(error.unasked) + " bytes more than " + whatText + "'s " + Count(reply.expected);
    if (error.code == EBADF)
        return "the port was closed after " + received + " of the " + expected + " bytes of " + whatText;
    // Every code but a time-out ends here, so the rest of the function can rely on `timeoutMs`
    // being the wait that ran out.
    if (error.code != ETIMEDOUT)
        return "the line went away after " + received + " of the " + expected + " bytes of " + whatText + ": " +
               SystemWords(error);
    const std::string waited = SecondsText(reply.timeoutMs);
    // Silence from the start and a reply that broke off are told apart by the count. With 100 of
    // 15360 bytes and a 1000 ms time-out, "the frame" gives "short frame: 100 of 15360 bytes came,
    // then nothing for 1 s".
    if (reply.received == 0)
        return "time-out: nothing came within " + waited + " (0 of the " + expected + " bytes of " + whatText + ")";
    return "short " + std::string(WithoutArticle(what)) + ": " + received + " of " + expected +
           " bytes came, then nothing for " + waited;
}

} // namespace camlink
