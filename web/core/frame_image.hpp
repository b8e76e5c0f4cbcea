// Turns a film's bitmap into the RGBA picture that a canvas shows: display
// size, nearest neighbour (pixels that the film shows doubled are doubled).
#pragma once

#include <cstdint>
#include <vector>

#include <vornfilm/vornfilm.h>

namespace vornweb {

// Largest picture the page makes, in pixels (a canvas of 16384 x 16384 is
// beyond what browsers draw anyway).
constexpr uint64_t kMaxPicturePixels = 1u << 26;

// Reads the bitmap through its header: depth, rows (bottom row first), colour
// table at 1, 4 and 8 bits, 5-5-5 words at 16 bits (each 5-bit level v widened
// to (v << 3) | (v >> 2)), red-green-blue bytes at 32 bits. Returns false, and
// leaves `rgba` empty, for a bitmap it cannot read or a size outside the limit.
[[nodiscard]] bool BitmapToRgba(const VornDIB &bitmap, int32_t displayWidth, int32_t displayHeight,
                                std::vector<uint8_t> &rgba);

} // namespace vornweb
