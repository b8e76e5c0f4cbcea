// A film's sounds as the library makes them from its "SOUN" chunk, whether or
// not the film has events to play them, and one sound's samples as 16-bit PCM.
#pragma once

#include <cstdint>
#include <span>

#include <vornfilm/vornfilm.hpp>

#include "formats/wav_file.hpp"

namespace vornfilm::cli {

// The library's sounds of the film file in `file`: empty without a "SOUN" chunk.
SoundLibrary FilmSoundLibrary(std::span<const uint8_t> file);

// The samples of a sound, interleaved, at its own rate: 16-bit as they are,
// 8-bit unsigned moved to the top byte of a 16-bit sample (so no value is
// lost). Only the whole sample frames of the block count.
Audio SoundAudio(const VornSound &sound);

} // namespace vornfilm::cli
