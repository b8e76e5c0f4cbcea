// The two sample decoders: hermetic functions from source bytes into a
// caller-owned buffer of 16-bit samples. They allocate nothing and touch no
// platform service.
#pragma once

#include <cstdint>
#include <span>

namespace vornfilm::sound {

enum class CodecStatus {
    Ok,
    SourceTooShort, // fewer source bytes than the sample count needs
    OutputTooShort, // the output holds fewer samples than asked for
};

// out[i] = VIDC table value of in[i], for count samples.
[[nodiscard]] CodecStatus DecodeVidc(std::span<int16_t> out, std::span<const uint8_t> in, uint32_t count);

// IMA ADPCM, one channel, one continuous stream of 4-bit codes, high nibble
// first; reads (count + 1) / 2 bytes.
[[nodiscard]] CodecStatus DecodeAdpcm(std::span<int16_t> out, std::span<const uint8_t> in, uint32_t count);

// Source bytes that count ADPCM codes occupy.
constexpr uint64_t AdpcmSourceBytes(uint32_t count) {
    return (uint64_t{count} + 1) / 2;
}

} // namespace vornfilm::sound
