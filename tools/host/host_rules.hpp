// What the hosts of the library (the vornfilm program, the GStreamer
// element) hold a film or a picture to before they allocate for it, in one
// place so that they refuse the same files. Header-only.
#pragma once

#include <cstdint>

namespace vornfilm::host {

// The largest side, in pixels, of a picture a host makes: a frame at display
// size, or a picture read to make a film.
inline constexpr int32_t kLargestShownSide = 1 << 14;

// Pictures above this many pixels earn a warning, above twice as many an
// error, as Pillow treats decompression bombs; a host's setting of 0 means
// no limit.
inline constexpr uint64_t kDefaultMaxPixels = 89'478'485;

// Whether a picture of `pixels` is over twice `limit` (0: no limit), the odd
// pixel of an odd count included: twice the limit plus one is over it.
constexpr bool OverTwiceThePixelLimit(uint64_t pixels, uint64_t limit) {
    return limit != 0 && (pixels / 2 > limit || (pixels / 2 == limit && pixels % 2 != 0));
}

// Sound rendered longer than this many seconds is refused by default.
inline constexpr uint64_t kDefaultMaxSoundSeconds = 4 * 3600;

} // namespace vornfilm::host
