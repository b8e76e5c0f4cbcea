// Colours as a film's 16-bit pixels store them: every host that makes a film
// from true-colour pictures turns 8-bit channels into 5 bits the same way.
#pragma once

#include <cstdint>

namespace vornfilm::host {

// The nearest of the 32 levels, as a player spreads them over 0..255.
constexpr uint32_t FiveBitLevel(uint8_t channel) {
    return (uint32_t(channel) * 31 + 127) / 255;
}

// A 5-5-5 word, red in bits 0-4, green 5-9, blue 10-14.
constexpr uint16_t Word555(uint8_t red, uint8_t green, uint8_t blue) {
    return uint16_t(FiveBitLevel(red) | FiveBitLevel(green) << 5 | FiveBitLevel(blue) << 10);
}

} // namespace vornfilm::host
