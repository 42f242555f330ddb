// SPDX-License-Identifier: MIT
// Writes what the simulated adapter sends for a grab and the spot command after it, as
// the tests' reference: frame FIRST .. FIRST + COUNT - 1 of the scene (each 15,360 bytes,
// 120 rows), each followed by its four spot bytes (brightness, Y, X, threshold).
//
// usage: render_frame SEED FIRST COUNT [R0,R1,..,R7]   (registers: the adapter's default)
#include "sim/Scene.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace {

template <typename Number> bool Parse(std::string_view text, Number& value)
{
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

bool ParseRegisters(std::string_view text, sim::Registers& registers)
{
    for (std::size_t i = 0; i < registers.size(); ++i) {
        const std::size_t comma = text.find(',');
        const std::string_view field = text.substr(0, comma);
        unsigned value = 0;
        if (!Parse(field, value) || value > 255 || (comma == std::string_view::npos) != (i + 1 == registers.size()))
            return false;
        registers[i] = static_cast<std::uint8_t>(value);
        text.remove_prefix(comma == std::string_view::npos ? text.size() : comma + 1);
    }
    return true;
}

} // namespace

int main(int argc, char* argv[])
{
    std::uint32_t seed = 0;
    std::uint64_t first = 0;
    unsigned count = 0;
    sim::Registers registers = sim::kDefaultRegisters;
    if ((argc != 4 && argc != 5) || !Parse(argv[1], seed) || !Parse(argv[2], first) || !Parse(argv[3], count) ||
        (argc == 5 && !ParseRegisters(argv[4], registers))) {
        std::fprintf(stderr, "usage: render_frame SEED FIRST COUNT [R0,R1,..,R7]\n");
        return 2;
    }
    for (std::uint64_t index = first; index < first + count; ++index) {
        const std::vector<std::uint8_t> frame = sim::RenderFrame(index, registers, seed, sim::kStandardRows);
        const std::array<std::uint8_t, 4> spot = sim::ComputeSpot(frame);
        std::fwrite(frame.data(), 1, frame.size(), stdout);
        std::fwrite(spot.data(), 1, spot.size(), stdout);
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}
