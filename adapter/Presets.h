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

// The preset of that name, or null.
constexpr const Preset* FindPreset(std::string_view name)
{
    for (const Preset& preset : kPresets)
        if (preset.name == name)
            return &preset;
    return nullptr;
}

} // namespace adapter
