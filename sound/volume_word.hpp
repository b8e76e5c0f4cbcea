// The wave-output volume word for a volume (0 to 127) and a pan (-127 to 127):
// low word left, high word right, 0xFFFF full; one word for a device with a
// single volume control.
#pragma once

#include <cstdint>

namespace vornfilm::sound {

// Levels are worked out in 64 bits and each side cut to its low 16 bits, so
// values outside the accepted ranges cannot overflow.
constexpr uint32_t VolumeWord(bool separateSides, int32_t volume, int32_t pan) {
    if (separateSides) {
        const int64_t left = int64_t{volume} * (127 - int64_t{pan}) * 65535 / 32258;
        const int64_t right = int64_t{volume} * (127 + int64_t{pan}) * 65535 / 32258;
        return (static_cast<uint32_t>(left) & 0xFFFFu) | ((static_cast<uint32_t>(right) & 0xFFFFu) << 16);
    }
    return static_cast<uint32_t>(int64_t{volume} * 65535 / 127);
}

} // namespace vornfilm::sound
