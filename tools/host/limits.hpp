// What a file may make the program allocate or write: the pixels of one
// picture and the length of a rendered sound. The verbs set them from the
// command line (--max-pixels, --max-duration); the readers and the verbs
// check against them before they allocate.
#pragma once

#include <cstdint>
#include <string>

#include "host/host_rules.hpp"

namespace vornfilm::cli {

// About 48 pictures at the largest --max-pixels allows without a warning:
// minutes of work, not hours.
inline constexpr uint64_t kDefaultMaxInputPixels = uint64_t(1) << 32;

struct Limits {
    // Pictures above this many pixels earn a warning, above twice as many an
    // error, as Pillow treats decompression bombs; 0: no limit.
    uint64_t maxPixels = host::kDefaultMaxPixels;
    // Rendered sound above this many seconds is an error; 0: no limit.
    uint64_t maxSeconds = host::kDefaultMaxSoundSeconds;
    // Pixels decoded from one input, all its pictures together (an animated
    // GIF's frames, a series of PNGs): above this an error; 0: no limit.
    uint64_t maxInputPixels = kDefaultMaxInputPixels;
};

// The limits in force (the defaults until a verb sets them).
Limits &ActiveLimits();

// A picture of width x height: InputError above twice the pixel limit, one
// warning line on stderr above it. `what` names the file.
void CheckPicturePixels(const std::string &what, uint64_t width, uint64_t height);

// `total` pixels decoded so far from the input `what`: InputError above the
// input pixel limit.
void CheckInputPixels(const std::string &what, uint64_t total);

// Sound of `seconds`: InputError above the duration limit.
void CheckSoundSeconds(const std::string &what, double seconds);

} // namespace vornfilm::cli
