// SPDX-License-Identifier: MIT
#include "web/Browser.h"

#include <windows.h>

#include <shellapi.h>

namespace web {

bool OpenBrowser(const std::string& url)
{
    // The address is ASCII: the server's own address, port and token.
    const std::wstring wide(url.begin(), url.end());
    const auto result =
        reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, L"open", wide.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    return result > 32;
}

} // namespace web
