// A film as a folder a person can edit, and the folder as a film again:
//   film.json       the manifest: every field the film stores, as stored
//   original.film   the film as it was unpacked; pack takes from it every
//                   code stream and sound whose pictures and samples are
//                   unchanged, so an untouched folder packs to the same bytes
//   frames/0000.png indexed PNGs with the film's palette (1 to 8 bits), or
//                   RGBA PNGs holding the stored words (16 and 32 bits)
//   sounds/00.wav   each sound whole, 16-bit, at its own rate
//   chunks/         chunks the library does not read, as raw files
// The same code serves the program's unpack and pack and the Python module.
#pragma once

#include <cstdint>
#include <string>

namespace vornfilm::cli {

// The version of the manifest that this program writes and reads.
constexpr int kManifestFormat = 1;

struct UnpackCounts {
    int32_t frames = 0;
    int32_t sounds = 0;
    int32_t rawChunks = 0;
};

// Writes the folder; InputError for a film the library refuses and for a
// file that cannot be written (outputs follow the run's replace policy).
UnpackCounts UnpackFilm(const std::string &filmPath, const std::string &folder);

struct PackCounts {
    int32_t frames = 0, framesEncoded = 0;
    int32_t sounds = 0, soundsEncoded = 0;
    uint64_t bytes = 0;
};

// Writes the film from the folder; InputError naming the file and field of
// the first fault found, and then no film is written. `quantise`: colours of
// an edited picture that are not in the palette take the nearest entry.
PackCounts PackFilm(const std::string &folder, const std::string &filmPath, bool quantise = false);

} // namespace vornfilm::cli
