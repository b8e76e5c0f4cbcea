// A frame's pixels as the values it stores, and those values in a PNG.
//
// At 1, 4 and 8 bits a value is a palette index (one byte a pixel); at 16
// and 32 bits it is the stored word (little-endian, 2 or 4 bytes a pixel).
// In a PNG, indices are an indexed picture with the film's palette; words
// are an 8-bit RGBA picture that holds every bit of them:
//   32 bits: red = bits 0-7, green = 8-15, blue = 16-23, alpha = 255 - bits 24-31
//   16 bits: red, green, blue = bits 0-4, 5-9, 10-14, each v << 3 | v >> 2,
//            alpha = 255 with bit 15 clear, 127 with it set (read back: below 128)
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include <vornfilm/vornfilm.h>

namespace vornfilm::cli {

using Rgb3 = std::array<uint8_t, 3>;

// Bytes a pixel's value takes: 1 up to 8 bits per pixel, 2 or 4 above.
inline size_t ValueBytes(int bitsPerPixel) {
    return bitsPerPixel <= 8 ? 1 : size_t(bitsPerPixel / 8);
}

// Whether a frame of this size gets a picture: one with pixels, and at most
// 2^24 of them (a picture for the frames of a fuzzed film of a few bytes
// would take gigabytes). Others keep their stream as it is.
inline bool FramePictured(int32_t width, int32_t height) {
    return width > 0 && height > 0 && uint64_t(width) * uint64_t(height) <= (uint64_t(1) << 24);
}

// The frame that the bitmap holds, rows top first: width x height pixels of
// the film, which a bitmap may exceed (one of no pixels is made 1 x 1).
std::vector<uint8_t> BitmapValues(const VornDIB &bitmap, int bitsPerPixel, int32_t width, int32_t height);

// The colours of a palette's words.
std::vector<Rgb3> PaletteColours(const VornDIBPalette &palette);

// Words to RGBA and back, as described above.
std::vector<uint8_t> WordsToRgba(std::span<const uint8_t> values, int bitsPerPixel);
std::vector<uint8_t> RgbaToWords(std::span<const uint8_t> rgba, int bitsPerPixel);

// The decoded sequence of a frame in the film's own byte order (rows top
// first, 1- and 4-bit pixels leftmost in the lowest bits), for the encoder.
std::vector<uint8_t> FilmOrderBytes(std::span<const uint8_t> values, int bitsPerPixel, int32_t width,
                                    int32_t height);

} // namespace vornfilm::cli
