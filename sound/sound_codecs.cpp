/*
 * Expands stored sound bytes into 16-bit samples, by table lookup or by a running ADPCM state.
 * Both decoders check the two buffer sizes first, so a refused call writes nothing.
 */
#include "sound/sound_codecs.hpp"

#include "sound/sound_tables.hpp"

namespace vornfilm::sound {

CodecStatus DecodeVidc(std::span<int16_t> out, std::span<const uint8_t> in, uint32_t count) {
    if (in.size() < count) return CodecStatus::SourceTooShort;
    if (out.size() < count) return CodecStatus::OutputTooShort;
    for (uint32_t i = 0; i < count; ++i)
        out[i] = kVidcTable[in[i]];
    return CodecStatus::Ok;
}

CodecStatus DecodeAdpcm(std::span<int16_t> out, std::span<const uint8_t> in, uint32_t count) {
    if (in.size() < AdpcmSourceBytes(count)) return CodecStatus::SourceTooShort;
    if (out.size() < count) return CodecStatus::OutputTooShort;
    AdpcmState state;
    const uint32_t pairs = count / 2;
    for (uint32_t i = 0; i < pairs; ++i) {
        const unsigned byte = in[i];
        out[2 * i] = state.Apply(byte >> 4);
        out[2 * i + 1] = state.Apply(byte & 15u);
    }
    // An odd count leaves one code in a high nibble: for 5 samples, in[2] fills out[4] and its low
    // nibble is ignored.
    if (count & 1u) out[count - 1] = state.Apply(unsigned{in[pairs]} >> 4);
    return CodecStatus::Ok;
}

} // namespace vornfilm::sound
