// SPDX-License-Identifier: MIT
#include "link/LinkError.h"

#include "platform/SystemError.h"

namespace camlink {

LinkError MakeLinkError(LinkStep step, int code, std::vector<std::string> holders)
{
    return MakeLinkError(step, code, SystemFailure{}, std::move(holders));
}

// `holding` stays empty here; WithHolding in OpenRefusal.cpp fills it afterwards and replaces
// `holders` with notes made from it.
LinkError MakeLinkError(LinkStep step, int code, const SystemFailure& system, std::vector<std::string> holders)
{
    LinkError error;
    error.step = step;
    error.code = code;
    error.holders = std::move(holders);
    // Code 0 marks an empty `system`: EBUSY then gives systemCode EBUSY and that errno's words.
    // With a system code of 5, systemCode is 5 with the system's words, while `code` stays EBUSY.
    if (system.code != 0) {
        error.systemCode = system.code;
        error.message = system.message;
    } else {
        error.systemCode = static_cast<unsigned long>(code);
        error.message = SystemMessageFor(code);
    }
    return error;
}

namespace {

// Each step in a person's words and as a program's key.
struct StepWords {
    LinkStep step;
    const char* name;
    const char* key;
};
// A new LinkStep needs a row here, or StepName and StepKey return an empty string for it. None has
// no row on purpose.
constexpr StepWords kStepWords[] = {
    {LinkStep::Open, "open", "open"},
    {LinkStep::Settings, "line settings", "settings"},
    {LinkStep::Timeouts, "read time-outs", "timeouts"},
    {LinkStep::Read, "read", "read"},
    {LinkStep::Write, "write", "write"},
    {LinkStep::Discard, "discard", "discard"},
};

const StepWords* WordsOf(LinkStep step)
{
    for (const StepWords& words : kStepWords)
        if (words.step == step)
            return &words;
    return nullptr;
}

} // namespace

std::string StepName(LinkStep step)
{
    const StepWords* words = WordsOf(step);
    return words ? words->name : "";
}

// Never null: the result is a string literal, valid for the whole run.
const char* StepKey(LinkStep step)
{
    const StepWords* words = WordsOf(step);
    return words ? words->key : "";
}

} // namespace camlink
