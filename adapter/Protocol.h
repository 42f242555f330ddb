// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// Every byte between the tool and the camera adapter. The tool speaks first with a
// one-byte command; the adapter answers with raw bytes of a fixed length, or not at all.
// There is no framing, no escaping and no acknowledgement.
namespace adapter {

constexpr std::uint8_t kGrabCommand = '*';     // answered by one frame
constexpr std::uint8_t kSpotCommand = '&';     // answered by the four-byte spot reply
constexpr std::uint8_t kRegisterCommand = '+'; // followed by the eight register bytes

// A frame: one grey byte per pixel (0 black, 255 white), rows top first, each row
// left to right.
constexpr int kFrameWidth = 128;
constexpr int kFrameRows = 120;
constexpr int kFrameBytes = kFrameWidth * kFrameRows;

struct PixelPlace {
    int column;
    int row;
};

// Where byte k of a frame belongs.
constexpr PixelPlace PlaceOfFrameByte(int k)
{
    return {k % kFrameWidth, k / kFrameWidth};
}

// The spot reply, in the order its bytes arrive.
enum class SpotValue { Brightness, YPosition, XPosition, Threshold };
constexpr std::array<SpotValue, 4> kSpotReplyOrder{SpotValue::Brightness, SpotValue::YPosition, SpotValue::XPosition,
                                                   SpotValue::Threshold};
constexpr int kSpotReplyBytes = int(kSpotReplyOrder.size());

// The four spot values by name.
struct SpotValues {
    std::uint8_t brightness = 0;
    std::uint8_t yPosition = 0;
    std::uint8_t xPosition = 0;
    std::uint8_t threshold = 0;

    constexpr std::uint8_t& operator[](SpotValue value)
    {
        switch (value) {
        case SpotValue::Brightness:
            return brightness;
        case SpotValue::YPosition:
            return yPosition;
        case SpotValue::XPosition:
            return xPosition;
        case SpotValue::Threshold:
            break;
        }
        return threshold;
    }
};

// The values of a spot reply, its bytes in the order they came.
constexpr SpotValues SpotValuesOf(const std::array<std::uint8_t, kSpotReplyBytes>& reply)
{
    SpotValues values;
    for (std::size_t i = 0; i < reply.size(); ++i)
        values[kSpotReplyOrder[i]] = reply[i];
    return values;
}

constexpr int kRegisterCount = 8;

// A register text's integer value goes out as its low eight bits (two's complement).
constexpr std::uint8_t RegisterByte(std::int32_t value)
{
    return static_cast<std::uint8_t>(static_cast<std::uint32_t>(value) & 0xFFu);
}

} // namespace adapter
