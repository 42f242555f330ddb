// SPDX-License-Identifier: MIT
#pragma once

// How the C library fills a skarvelo_error: the status it returns, the step, errno's code
// and the system's words, with text cut to the fixed fields.

#include "skarvelo.h"

#include "link/LinkError.h"
#include "link/SessionFailure.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <exception>
#include <new>
#include <string_view>

namespace clib {

// Copies `text` into a fixed field, cut at a UTF-8 character's start if it does not fit.
template <std::size_t N> void CopyText(char (&field)[N], std::string_view text)
{
    std::size_t length = std::min(text.size(), N - 1);
    if (length < text.size())
        while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80)
            --length;
    std::memcpy(field, text.data(), length);
    field[length] = '\0';
}

template <std::size_t N> bool Fits(const char (&)[N], std::string_view text)
{
    return text.size() < N;
}

int Fail(skarvelo_error* error, skarvelo_status status, skarvelo_step step, int code, std::string_view message);
int Succeed(skarvelo_error* error);
int Stopped(skarvelo_error* error);
int FailArgument(skarvelo_error* error, std::string_view message);
int FailState(skarvelo_error* error, std::string_view message);

skarvelo_step StepOf(camlink::LinkStep step);
skarvelo_status StatusOf(camlink::FailureKind kind);

// What may not cross the C boundary: an exception becomes the error it stands for.
template <typename Call> int Guarded(skarvelo_error* error, Call call)
{
    try {
        return call();
    } catch (const std::bad_alloc&) {
        return Fail(error, SKARVELO_ERROR_LINE, SKARVELO_STEP_NONE, ENOMEM, "out of memory");
    } catch (const std::exception& failure) {
        return Fail(error, SKARVELO_ERROR_LINE, SKARVELO_STEP_NONE, EIO, failure.what());
    } catch (...) {
        return Fail(error, SKARVELO_ERROR_LINE, SKARVELO_STEP_NONE, EIO, "unexpected failure");
    }
}

} // namespace clib
