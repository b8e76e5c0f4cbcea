// The logarithmic rate scale of sound tables and soundtrack events: a code c
// stands for 256 x 2^(c / 4096) Hz.
#pragma once

#include <cstdint>

namespace vornfilm::sound {

// 256 x 2^(code / 4096) + 0.5, truncated toward zero; rates beyond 32 bits
// saturate at 0xFFFFFFFF.
uint32_t LogRateToHz(int32_t code);

// Whole semitones from a sound's own rate to the rate a code asks for,
// truncated toward zero; 0 for code 0 or when either rate is 0.
int32_t PitchForRateCode(int32_t pitchCode, uint32_t soundRate);

} // namespace vornfilm::sound
