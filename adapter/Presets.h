// SPDX-License-Identifier: MIT
#pragma once

#include "adapter/Protocol.h"

#include <array>
#include <string_view>

// The four register presets, by the names their buttons carry. Each value is the text
// a register edit is filled with; an upload converts it like any typed text.
namespace adapter {

using RegisterTexts = std::array<std::string_view, kRegisterCount>;

struct Preset {
    std::string_view name;
    RegisterTexts registers;
};

constexpr std::array<Preset, 4> kPresets{{
    {"Tag", {"128", "2", "1", "0", "1", "0", "3", "6"}},
    {"Nacht", {"160", "14", "255", "255", "1", "0", "1", "71"}},
    {"Extr", {"63", "230", "10", "0", "1", "0", "1", "243"}},
    {"Raum", {"128", "2", "20", "0", "1", "0", "3", "6"}},
}};

// Whether a preset's name is matched as it stands (the window's buttons) or in any case
// (the command line: "nacht").
enum class NameMatch { Exact, AnyCase };

constexpr bool NamesMatch(std::string_view a, std::string_view b, NameMatch match)
{
    if (a.size() != b.size())
        return false;
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    for (std::size_t i = 0; i < a.size(); ++i)
        if (match == NameMatch::Exact ? a[i] != b[i] : lower(a[i]) != lower(b[i]))
            return false;
    return true;
}

// The preset of that name, or null.
constexpr const Preset* FindPreset(std::string_view name, NameMatch match = NameMatch::Exact)
{
    for (const Preset& preset : kPresets)
        if (NamesMatch(preset.name, name, match))
            return &preset;
    return nullptr;
}

} // namespace adapter
