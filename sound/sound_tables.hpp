// The sample tables of the two decoders: the 256 VIDC logarithmic values and
// the IMA ADPCM step sizes and index adjustments. Header-only so that the film
// writer's encoders use exactly the values the decoders use.
#pragma once

#include <array>
#include <cstdint>

namespace vornfilm::sound {

// A VIDC byte holds the sign in bit 0 (set: negative) and a 7-bit magnitude
// code in bits 1-7: a chord (3 bits) and a step within it (4 bits).
constexpr int16_t VidcValueByRule(unsigned byte) {
    const unsigned k = byte >> 1;
    const int chord = static_cast<int>(k >> 4);
    const int step = static_cast<int>(k & 15u);
    const int scale = 1 << chord;
    const int magnitude = step == 0 ? 126 * scale - 124 : scale * (8 * step + 124) - 124;
    return static_cast<int16_t>((byte & 1u) ? 3 - magnitude : magnitude + 3);
}

constexpr std::array<int16_t, 256> MakeVidcTable() {
    std::array<int16_t, 256> table{};
    for (unsigned b = 0; b < 256; ++b)
        table[b] = VidcValueByRule(b);
    // Four bytes at the ends of the scale depart from the rule.
    table[0] = 3;
    table[1] = -1;
    table[254] = 31683;
    table[255] = -31681;
    return table;
}

inline constexpr std::array<int16_t, 256> kVidcTable = MakeVidcTable();

inline constexpr std::array<int16_t, 89> kAdpcmStepSizes = {
    7,    8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,   28,
    31,   34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,  118,
    130,  143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,  494,
    544,  598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878, 2066,
    2272, 2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845, 8630,
    9493, 10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};

inline constexpr std::array<int8_t, 16> kAdpcmIndexAdjust = {-1, -1, -1, -1, 2, 4, 6, 8,
                                                             -1, -1, -1, -1, 2, 4, 6, 8};

// One step of the IMA ADPCM state machine, shared by decoder and encoder so
// that the two can never drift apart.
struct AdpcmState {
    int32_t predictor = 0;
    int32_t index = 0;
    int32_t step = 7;

    constexpr int16_t Apply(unsigned code) {
        int32_t diff = step >> 3;
        if (code & 4u) diff += step;
        if (code & 2u) diff += step >> 1;
        if (code & 1u) diff += step >> 2;
        predictor += (code & 8u) ? -diff : diff;
        if (predictor > 32767) predictor = 32767;
        if (predictor < -32768) predictor = -32768;
        index += kAdpcmIndexAdjust[code & 15u];
        if (index < 0) index = 0;
        if (index > 88) index = 88;
        step = kAdpcmStepSizes[static_cast<size_t>(index)];
        return static_cast<int16_t>(predictor);
    }
};

} // namespace vornfilm::sound
