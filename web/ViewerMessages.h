// SPDX-License-Identifier: MIT
#pragma once

#include "link/LineSettings.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace web {

// The JSON a viewer is sent: a failure in one line, and the presets the page offers.
std::string ErrorJson(const std::string& message);
std::string PresetsJson();

// The line settings a "connect" message asks for; nothing, and the field at fault in
// `problem`, if one is not a setting.
std::optional<camlink::LineSettings> LineInMessage(const nlohmann::json& message, std::string& problem);

} // namespace web
