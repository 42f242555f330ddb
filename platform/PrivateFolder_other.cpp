// SPDX-License-Identifier: MIT
#include "platform/PrivateFolder.h"

#include <filesystem>
#include <system_error>

// Windows gives each user a temporary folder of their own.
std::string PrivateRuntimeFolder()
{
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::temp_directory_path(error);
    return error ? std::string() : folder.string();
}
