// The logarithmic rate scale of sound tables and soundtrack events: a code c
// stands for 256 x 2^(c / 4096) Hz. Header-only so that the film writer picks
// its codes by the very rule the player reads them with.
#pragma once

#include <cmath>
#include <cstdint>

namespace vornfilm::sound {

// 256 x 2^(code / 4096) + 0.5, truncated toward zero; rates beyond 32 bits
// saturate at 0xFFFFFFFF.
inline uint32_t LogRateToHz(int32_t code) {
    const double hz = std::pow(2.0, code / 4096.0) * 256.0 + 0.5;
    if (!(hz < 4294967296.0)) return 0xFFFFFFFFu;
    return static_cast<uint32_t>(hz);
}

// Whole semitones from a sound's own rate to the rate a code asks for,
// truncated toward zero; 0 for code 0 or when either rate is 0.
inline int32_t PitchForRateCode(int32_t pitchCode, uint32_t soundRate) {
    if (pitchCode == 0) return 0;
    const uint32_t wanted = LogRateToHz(pitchCode);
    if (wanted == 0 || soundRate == 0) return 0;
    const double ratio = static_cast<double>(wanted) / static_cast<double>(soundRate);
    return static_cast<int32_t>(12.0 * (std::log(ratio) / std::log(2.0)));
}

} // namespace vornfilm::sound
