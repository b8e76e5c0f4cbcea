// What a file of a given size may make the library hold: the checks that
// make amplification a finding. Every target that builds sounds asks that
// their samples stay within 16 bytes for each byte of input, and 64 KiB,
// whatever the table says.
#pragma once

#include <cstddef>
#include <cstdint>

#include <vornfilm/vornfilm.h>

#include "fuzz_check.hpp"

namespace vornfilm::fuzz {

inline uint64_t SampleBytesHeld(const VornSoundLib &library) {
    uint64_t bytes = 0;
    for (int32_t i = 0; i < library.soundCount; ++i)
        if (library.sounds[i].sampleData != nullptr) bytes += GlobalSize(library.sounds[i].sampleData);
    return bytes;
}

inline void CheckSoundsWithinBound(const VornSoundLib &library, size_t inputBytes) {
    const uint64_t held = SampleBytesHeld(library), bound = uint64_t{inputBytes} * 16 + 65536;
    FUZZ_CHECK(held <= bound, "%d sounds hold %llu bytes of samples from %zu bytes of input (bound %llu)",
               library.soundCount, static_cast<unsigned long long>(held), inputBytes,
               static_cast<unsigned long long>(bound));
}

} // namespace vornfilm::fuzz
