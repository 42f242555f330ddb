// SPDX-License-Identifier: MIT
#include "platform/WindowsText.h"

#include "platform/SystemError.h"

#include <windows.h>

std::string Utf8Of(const wchar_t* text, int length)
{
    // With no buffer the call only measures. The result is 0 for a failure or a `length` of 0, and
    // both give an empty string.
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    if (size <= 0)
        return {};
    std::string bytes(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, length, bytes.data(), size, nullptr, nullptr);
    // A length of -1 counts the terminating zero too.
    if (length < 0 && !bytes.empty() && bytes.back() == '\0')
        bytes.pop_back();
    return bytes;
}

std::string WindowsMessage(unsigned long code)
{
    wchar_t* text = nullptr;
    // The system allocates the buffer and stores its address in `text`, hence the cast. Inserts
    // are ignored because no arguments are passed for them.
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string message = length > 0 ? Utf8Of(text, static_cast<int>(length)) : std::string();
    // Freed only after Utf8Of has copied it; after a failed call `text` is still null, which
    // LocalFree accepts.
    LocalFree(text);
    message = TrimSystemMessage(message);
    return message.empty() ? "system error " + std::to_string(code) : message;
}
