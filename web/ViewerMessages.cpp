// SPDX-License-Identifier: MIT
#include "web/ViewerMessages.h"

#include "adapter/IntegerText.h"
#include "adapter/Presets.h"

using namespace camlink;

namespace web {

using Json = nlohmann::json;

namespace {

// A missing name, or a message that is no object, yields null, which callers then refuse by its
// type. The const operator[] must not be asked for an absent key, so contains comes first; kNone
// is static because a reference to it is returned.
const Json& Field(const Json& message, const char* name)
{
    static const Json kNone;
    return message.contains(name) ? message[name] : kNone;
}

} // namespace

std::string PresetsJson()
{
    Json presets = Json::array();
    for (const adapter::Preset& preset : adapter::kPresets) {
        Json registers = Json::array();
        for (std::string_view text : preset.registers)
            registers.push_back(std::string(text));
        // Braced pairs that each start with a string become a JSON object, not an array.
        presets.push_back({{"name", std::string(preset.name)}, {"registers", registers}});
    }
    return Json{{"type", "presets"}, {"presets", presets}}.dump();
}

std::string ErrorJson(const std::string& message)
{
    // With replace, bytes that are not valid UTF-8 become U+FFFD; the default handler would throw.
    return Json{{"type", "error"}, {"message", message}}.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::optional<LineSettings> LineInMessage(const Json& message, std::string& problem)
{
    LineSettings line;
    const Json& speed = Field(message, "speed");
    // The number 9600 and the string "9600" both give the text 9600; a missing speed gives null as
    // text.
    const std::string speedText = speed.is_string() ? speed.get<std::string>() : speed.dump();
    const std::optional<std::int32_t> value = adapter::IntegerOfText(speedText);
    if (!value || *value <= 0) {
        problem =
            value ? "speed: " + speedText + " is no line speed" : "speed: " + adapter::NotAnIntegerMessage(speedText);
        return std::nullopt;
    }
    line.speed = *value;
    const Json& dataBits = Field(message, "dataBits");
    // The type test comes first because get<int> throws on a string; "8" and 8.0 are both refused.
    if (!dataBits.is_number_integer() || dataBits.get<int>() < 5 || dataBits.get<int>() > 8) {
        problem = "data bits: not 5, 6, 7 or 8";
        return std::nullopt;
    }
    line.dataBits = dataBits.get<int>();
    const Json& parity = Field(message, "parity");
    const std::optional<LineParity> named =
        parity.is_string() ? ParityNamed(parity.get<std::string>(), NameCase::Exact) : std::nullopt;
    if (!named) {
        problem = "parity: none of None, Odd, Even";
        return std::nullopt;
    }
    line.parity = *named;
    return line;
}

} // namespace web
