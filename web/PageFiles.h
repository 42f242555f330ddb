// SPDX-License-Identifier: MIT
#pragma once

#include <string_view>

namespace web {

// One of the page's files (web/page), built into the program.
struct PageFile {
    std::string_view name; // "app.js"
    std::string_view bytes;
};

// The file of that name, or null.
const PageFile* FindPageFile(std::string_view name);

} // namespace web
