// SPDX-License-Identifier: MIT
#include "link/LinkError.h"

#include "platform/SystemError.h"

LinkError MakeLinkError(LinkStep step, int code, std::vector<std::string> holders)
{
    return MakeLinkError(step, code, SystemFailure{}, std::move(holders));
}

LinkError MakeLinkError(LinkStep step, int code, const SystemFailure& system, std::vector<std::string> holders)
{
    LinkError error;
    error.step = step;
    error.code = code;
    error.holders = std::move(holders);
    if (system.code != 0) {
        error.systemCode = system.code;
        error.message = system.message;
    } else {
        error.systemCode = static_cast<unsigned long>(code);
        error.message = SystemMessageFor(code);
    }
    return error;
}

std::string StepName(LinkStep step)
{
    switch (step) {
    case LinkStep::None:
        return {};
    case LinkStep::Open:
        return "open";
    case LinkStep::Settings:
        return "line settings";
    case LinkStep::Timeouts:
        return "read time-outs";
    case LinkStep::Read:
        return "read";
    case LinkStep::Write:
        return "write";
    case LinkStep::Discard:
        return "discard";
    }
    return {};
}

const char* StepKey(LinkStep step)
{
    switch (step) {
    case LinkStep::None:
        return "";
    case LinkStep::Open:
        return "open";
    case LinkStep::Settings:
        return "settings";
    case LinkStep::Timeouts:
        return "timeouts";
    case LinkStep::Read:
        return "read";
    case LinkStep::Write:
        return "write";
    case LinkStep::Discard:
        return "discard";
    }
    return "";
}
