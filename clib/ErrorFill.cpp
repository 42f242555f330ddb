// SPDX-License-Identifier: MIT
#include "clib/ErrorFill.h"

#include "platform/SystemError.h"

using namespace camlink;

namespace clib {

// Turns an outcome into the status a C caller gets back and, if the caller gave a place for it, a
// filled skarvelo_error. Fail sets the fields, and the shorter helpers only pick its status, code
// or message. StepOf and StatusOf map the link's enums to the C ones. A null error is allowed
// throughout and does not change the returned status.
int Fail(skarvelo_error* error, skarvelo_status status, skarvelo_step step, int code, std::string_view message)
{
    if (error != nullptr) {
        *error = skarvelo_error{};
        error->status = status;
        error->step = step;
        error->errno_code = code;
        // Both codes start out equal; FailWith in skarvelo.cpp overwrites this one and the
        // system's words with the link's own.
        error->system_code = static_cast<std::uint32_t>(code);
        CopyText(error->system_message, TrimSystemMessage(SystemMessageFor(code)));
        CopyText(error->message, message);
    }
    return status;
}

int Succeed(skarvelo_error* error)
{
    // Wipes what an earlier failure left in a reused struct.
    if (error != nullptr)
        *error = skarvelo_error{};
    return SKARVELO_OK;
}

int Stopped(skarvelo_error* error)
{
    return Fail(error, SKARVELO_ERROR_STOPPED, SKARVELO_STEP_NONE, EINTR, "stopped");
}

int FailArgument(skarvelo_error* error, std::string_view message)
{
    return Fail(error, SKARVELO_ERROR_ARGUMENT, SKARVELO_STEP_NONE, EINVAL, message);
}

int FailState(skarvelo_error* error, std::string_view message)
{
    return Fail(error, SKARVELO_ERROR_STATE, SKARVELO_STEP_NONE, EINVAL, message);
}

skarvelo_step StepOf(LinkStep step)
{
    switch (step) {
    case LinkStep::None:
        return SKARVELO_STEP_NONE;
    case LinkStep::Open:
        return SKARVELO_STEP_OPEN;
    case LinkStep::Settings:
        return SKARVELO_STEP_SETTINGS;
    case LinkStep::Timeouts:
        return SKARVELO_STEP_TIMEOUTS;
    case LinkStep::Read:
        return SKARVELO_STEP_READ;
    case LinkStep::Write:
        return SKARVELO_STEP_WRITE;
    case LinkStep::Discard:
        return SKARVELO_STEP_DISCARD;
    }
    // Reached only by a value outside the named steps.
    return SKARVELO_STEP_NONE;
}

skarvelo_status StatusOf(FailureKind kind)
{
    switch (kind) {
    case FailureKind::Open:
        return SKARVELO_ERROR_OPEN;
    case FailureKind::Timeout:
        return SKARVELO_ERROR_TIMEOUT;
    case FailureKind::Protocol:
        return SKARVELO_ERROR_PROTOCOL;
    case FailureKind::Stopped:
        return SKARVELO_ERROR_STOPPED;
    case FailureKind::State:
        return SKARVELO_ERROR_STATE;
    // Kinds not named above count as failures of the line.
    default:
        return SKARVELO_ERROR_LINE;
    }
}

} // namespace clib
