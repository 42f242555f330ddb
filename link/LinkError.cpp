// SPDX-License-Identifier: MIT
#include "link/LinkError.h"

#include "platform/SystemError.h"

LinkError MakeLinkError(LinkStep step, int code, std::vector<std::string> holders)
{
    return LinkError{step, code, SystemMessageFor(code), std::move(holders)};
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
