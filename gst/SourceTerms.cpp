// SPDX-License-Identifier: MIT
#include "gst/SourceTerms.h"

#include "adapter/IntegerText.h"
#include "adapter/Presets.h"
#include "link/ExchangeMessages.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <vector>

using namespace camlink;

namespace gstsrc {
namespace {

// Translates between the element's properties and errors and the camera session's terms. Register
// text becomes eight bytes or a sentence saying what is wrong, line settings become the line bits
// of a frame, and a session failure becomes a resource kind with message and details. Nothing here
// keeps state, so the functions can be called in any order.
constexpr std::string_view kPortsHint = "the port property takes a device or COM1 to COM4";

// Empty parts are kept, so "1,,2" gives three parts and a trailing comma adds one; the register
// count check relies on that. The parts are views and are valid only as long as the text behind
// them.
std::vector<std::string_view> SplitAtCommas(std::string_view text)
{
    std::vector<std::string_view> parts;
    for (;;) {
        const std::size_t comma = text.find(',');
        parts.push_back(text.substr(0, comma));
        if (comma == std::string_view::npos)
            return parts;
        text.remove_prefix(comma + 1);
    }
}

ResourceKind OpenKind(int code)
{
    switch (code) {
    case ENOENT:
    case ENODEV:
    case ENXIO:
        return ResourceKind::NotFound;
    case EBUSY:
        return ResourceKind::Busy;
    default:
        return ResourceKind::OpenReadWrite;
    }
}

// Steps without a kind of their own count as read failures.
ResourceKind StepKind(LinkStep step)
{
    switch (step) {
    case LinkStep::Open:
        return ResourceKind::OpenReadWrite;
    case LinkStep::Settings:
    case LinkStep::Timeouts:
        return ResourceKind::Settings;
    case LinkStep::Write:
        return ResourceKind::Write;
    case LinkStep::None:
    case LinkStep::Read:
    case LinkStep::Discard:
        break;
    }
    return ResourceKind::Read;
}

std::string Details(const LinkError& error)
{
    std::string details =
        "step " + StepName(error.step) + ", errno " + std::to_string(error.code) + " (" + SystemWords(error) + ")";
    if (error.unasked > 0)
        details += ", " + std::to_string(error.unasked) + " bytes unasked";
    return details;
}

} // namespace

// Preset names are tried before the commas are looked at. A preset's texts are converted without a
// check, so every entry of that table must be a valid integer.
RegisterChoice RegistersOfText(std::string_view text)
{
    if (const adapter::Preset* preset = adapter::FindPreset(text, adapter::NameMatch::AnyCase)) {
        RegisterBytes bytes{};
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = adapter::RegisterByte(*adapter::IntegerOfText(preset->registers[i]));
        return {bytes, {}};
    }
    const std::vector<std::string_view> texts = SplitAtCommas(text);
    // Text without a comma is taken for a misspelt preset name, so a lone "17" also gets this
    // message rather than a wrong count.
    if (texts.size() == 1)
        return {std::nullopt, "registers: '" + std::string(text) +
                                  "' is none of Tag, Nacht, Extr, Raum, nor eight values separated by commas"};
    if (texts.size() != adapter::kRegisterCount)
        return {std::nullopt, "registers: " + std::to_string(texts.size()) + " texts given, the camera has " +
                                  std::to_string(adapter::kRegisterCount) + " registers"};
    RegisterBytes bytes{};
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const std::optional<std::int32_t> value = adapter::IntegerOfText(texts[i]);
        // The first bad text ends the parsing, and registers count from 0: a fault in the third
        // text is reported as Reg 2.
        if (!value)
            return {std::nullopt,
                    "registers: Reg " + std::to_string(i) + ": " + adapter::NotAnIntegerMessage(texts[i])};
        bytes[i] = adapter::RegisterByte(*value);
    }
    return {bytes, {}};
}

// The bits per byte are rounded to a whole number before multiplying: 15360 bytes at 10 bits make
// 153600.
std::uint64_t FrameLineBits(const LineSettings& line)
{
    return std::uint64_t(adapter::kFrameBytes) * std::uint64_t(std::lround(BitsPerByte(line)));
}

// The errno value decides the kind only when opening failed; for any other failure the step does.
Failure FailureOfSession(const SessionFailure& failure)
{
    const LinkError& error = failure.error;
    const ResourceKind kind = failure.kind == FailureKind::Open ? OpenKind(error.code) : StepKind(error.step);
    std::string details = Details(error);
    // Counts are added only where a reply of known length was due, as in "9000 of 15360 bytes
    // came".
    if (failure.expected > 0)
        details += ", " + std::to_string(failure.received) + " of " + std::to_string(failure.expected) + " bytes came";
    return {kind, failure.messageWith(kPortsHint), details};
}

} // namespace gstsrc
