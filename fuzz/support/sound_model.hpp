// Sound tables and sample decoders, written plainly from their
// definitions: the oracle of the sound-library target.
#pragma once

#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "chunk_model.hpp"
#include "input.hpp"

namespace vornfilm::fuzz {

// Expands one logarithmic byte to a 16-bit sample. The two lowest and two highest codes are listed
// by value because they do not follow the formula below.
inline int16_t VidcValue(uint8_t byte) {
    switch (byte) {
    case 0:
        return 3;
    case 1:
        return -1;
    case 254:
        return 31683;
    case 255:
        return -31681;
    default:
        break;
    }
    // The low bit is the sign, the next four bits the step and the top three the chord. Byte 50
    // gives k = 25, chord 1, step 9, so the magnitude is 2 * (72 + 124) - 124 = 268 and the sample
    // 271; byte 51 gives 3 - 268 = -265.
    const int k = byte >> 1, chord = k >> 4, step = k & 15;
    const int magnitude = step == 0 ? 126 * (1 << chord) - 124 : (1 << chord) * (8 * step + 124) - 124;
    return static_cast<int16_t>((byte & 1) ? 3 - magnitude : magnitude + 3);
}

// One sample for each input byte, with no state carried between them.
inline std::vector<int16_t> DecodeVidcModel(std::span<const uint8_t> in) {
    std::vector<int16_t> out;
    out.reserve(in.size());
    for (uint8_t byte : in)
        out.push_back(VidcValue(byte));
    return out;
}

// Two samples come from each byte, so the input must hold at least (count + 1) / 2 bytes; the
// caller sees to that, nothing here checks it.
inline std::vector<int16_t> DecodeAdpcmModel(std::span<const uint8_t> in, uint32_t count) {
    static const int kSteps[89] = {
        7,    8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,   28,
        31,   34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,  118,
        130,  143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,  494,
        544,  598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878, 2066,
        2272, 2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845, 8630,
        9493, 10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
    static const int kIndexAdjust[16] = {-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8};
    std::vector<int16_t> out;
    out.reserve(count);
    // The first step equals kSteps[0], in keeping with index 0.
    int predictor = 0, index = 0, step = 7;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t byte = in[i / 2];
        // The high half of a byte comes before the low half.
        const int code = (i % 2 == 0) ? byte >> 4 : byte & 15;
        // Each part is shifted on its own, so each drops its own fraction: step 7 with code 7
        // gives 0 + 7 + 3 + 1 = 11. Scaling the sum once would give other samples.
        int diff = step >> 3;
        if (code & 4) diff += step;
        if (code & 2) diff += step >> 1;
        if (code & 1) diff += step >> 2;
        predictor += (code & 8) ? -diff : diff;
        // Clamped on every sample, since the next one builds on this value.
        predictor = predictor < -32768 ? -32768 : (predictor > 32767 ? 32767 : predictor);
        index += kIndexAdjust[code];
        // Kept within 0 to 88, the bounds of kSteps, before the lookup.
        index = index < 0 ? 0 : (index > 88 ? 88 : index);
        step = kSteps[index];
        out.push_back(static_cast<int16_t>(predictor));
    }
    return out;
}

// 256 x 2^(code / 4096) Hz, halves up; empty when it does not fit 32 bits.
inline std::optional<uint32_t> LogRate(int32_t code) {
    const double rate = std::pow(2.0, code / 4096.0) * 256.0 + 0.5;
    // Tested before the cast, which is undefined for a double outside the target's range. Code
    // 4096 gives 512; code 98304 reaches 2^32 and gives nothing.
    if (!(rate < 4294967296.0)) return std::nullopt;
    return static_cast<uint32_t>(rate);
}

enum class ModelKind { Vidc, Adpcm, Pcm };

struct ModelSound {
    ModelKind kind;
    bool inside;                     // its sample data lies inside the chunk
    bool withinBound = true;         // false: past what the table's sounds may take, made empty
    std::span<const uint8_t> source; // when inside: the bytes it is made from
    uint32_t count;                  // dataLength
    uint32_t formatFlags;
    std::optional<uint32_t> rate;
    // Coded sounds expand to 16-bit samples, so their count is doubled; for Pcm the count is
    // already in bytes.
    uint64_t wantedBytes() const { return !inside ? 0 : (kind == ModelKind::Pcm ? count : 2ull * count); }
    uint64_t blockBytes() const { return withinBound ? wantedBytes() : 0; }
};

// hasTable stays true for a table that is too short or lists no sounds, which tells it apart from
// an area with no table at all.
struct ModelLibrary {
    bool hasTable = false;
    int32_t soundCount = 0;
    std::vector<ModelSound> sounds;
};

inline ModelLibrary ModelSoundLibrary(std::span<const uint8_t> area) {
    ModelLibrary library;
    const ModelWalk walk = WalkChunks(area);
    // Ends up as the number of the tag that matched. The tags are tried in order, so a WAV1 table
    // hides a WAV2 or WAV3 one.
    int form = 0;
    std::optional<ModelChunk> table;
    for (const uint32_t tag : {Tag("WAV1"), Tag("WAV2"), Tag("WAV3")}) {
        ++form;
        table = FindChunk(walk, tag);
        if (table) break;
    }
    if (!table) return library;
    library.hasTable = true;
    const std::span<const uint8_t> data = area.subspan(table->headerOffset + 8, table->dataSize);
    if (data.size() < 4) return library;
    const auto entryCount = static_cast<int32_t>(LoadLE32(data.data()));
    if (entryCount <= 0) return library;
    // Only whole 16-byte entries after the 4-byte count are used: 40 bytes of data hold (40 - 4) /
    // 16 = 2, whatever the count claims.
    const uint64_t fitting = (data.size() - 4) / 16;
    const uint64_t count =
        static_cast<uint64_t>(entryCount) < fitting ? static_cast<uint64_t>(entryCount) : fitting;
    // The sounds of a table take at most 16 bytes for each byte of its chunk,
    // and 64 KiB; an entry that does not fit in what is left is made empty.
    uint64_t budget = uint64_t{data.size()} * 16 + 65536;
    for (uint64_t i = 0; i < count; ++i) {
        const uint8_t *entry = data.data() + 4 + 16 * i;
        const uint32_t offset = LoadLE32(entry), length = LoadLE32(entry + 4);
        const auto rate = static_cast<int32_t>(LoadLE32(entry + 8));
        const auto format = static_cast<int32_t>(LoadLE32(entry + 12));
        ModelSound sound{};
        sound.count = length;
        // The first two forms fix the coding for the whole table; only the third lets each entry
        // choose.
        if (form == 1 || (form == 3 && format == 4))
            sound.kind = ModelKind::Vidc;
        else if (form == 2 || (form == 3 && format == 8))
            sound.kind = ModelKind::Adpcm;
        else
            sound.kind = ModelKind::Pcm;
        sound.formatFlags =
            sound.kind != ModelKind::Pcm ? 1u : (format >= 20 ? 20u : static_cast<uint32_t>(format));
        sound.rate = form == 3 ? std::optional<uint32_t>(static_cast<uint32_t>(rate)) : LogRate(rate);
        // An odd Adpcm length still needs its last half byte: 5 samples take 3 bytes.
        const uint64_t bytes = sound.kind == ModelKind::Adpcm ? (uint64_t{length} + 1) / 2 : length;
        // Offsets count from the start of the chunk's data, the count word included. The 64-bit
        // sum cannot wrap.
        sound.inside = uint64_t{offset} + bytes <= data.size();
        if (sound.inside) sound.source = data.subspan(offset, static_cast<size_t>(bytes));
        sound.withinBound = sound.wantedBytes() <= budget;
        // An entry over the budget takes nothing from it, so a smaller one later may still fit.
        if (sound.withinBound) budget -= sound.wantedBytes();
        library.sounds.push_back(sound);
    }
    library.soundCount = static_cast<int32_t>(library.sounds.size());
    return library;
}

} // namespace vornfilm::fuzz
