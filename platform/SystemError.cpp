// SPDX-License-Identifier: MIT
#include "platform/SystemError.h"

#include <cstring>

std::string SystemMessageFor(int code)
{
    if (code == 0)
        return {};
    return std::strerror(code);
}

std::string TrimSystemMessage(std::string message)
{
    while (!message.empty()) {
        // Unsigned, so that bytes from 128 up, as in UTF-8 text, count as above 32 and are kept.
        const auto last = static_cast<unsigned char>(message.back());
        if (last > 32 && last != '.')
            break;
        message.pop_back();
    }
    return message;
}
