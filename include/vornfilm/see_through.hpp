// A film's see-through pixels: those of the palette entry that its "PALE"
// chunk names first (entryIndex0, which the library keeps in the low byte of
// paletteEntry0), the entry `vornfilm make --transparent` gives to clear
// pixels. Hosts that bring transparency out (GIF and PNG export, the Pillow
// plugin, the GStreamer element) find them here, one rule for all.
//
// Films of 16 and 32 bits have no such entry: their pixels are colours, and
// one colour taken as see-through would also clear every opaque pixel that
// happens to have it.
#pragma once

#include <cstddef>
#include <cstdint>

#include <vornfilm/vornfilm.h>

namespace vornfilm {

// The palette index of a film's see-through pixels, or -1 for a film
// without a palette (more than 8 bits a pixel).
inline int SeeThroughIndex(const VornFilm &film) {
    return film.bitsPerPixel >= 1 && film.bitsPerPixel <= 8 ? int(film.paletteEntry0 & 0xFFu) : -1;
}

// Marks display row `y` (top first) of the frame bitmap `dib` drawn at
// `width` x `height` display pixels: out[x] is 1 where the pixel holds
// palette index `index`, else 0, for x from 0 to width - 1. Display pixels
// map to bitmap pixels as drawing places them (the same pixel once or
// twice over). False, and `out` untouched, for a bitmap that is not one of
// 1, 4 or 8 bits a pixel, or sizes that do not fit it.
inline bool SeeThroughRow(const VornDIB &dib, int32_t width, int32_t height, int32_t y, unsigned index,
                          uint8_t *out) {
    if (!dib.header || !dib.pixels) return false;
    const int bits = dib.header->biBitCount;
    const int32_t pw = dib.pixelWidth, ph = dib.pixelHeight;
    if ((bits != 1 && bits != 4 && bits != 8) || pw <= 0 || ph <= 0 || dib.header->biWidth != pw ||
        dib.header->biHeight != ph || width <= 0 || height <= 0 || y < 0 || y >= height)
        return false;
    const size_t stride = (size_t(pw) * size_t(bits) + 31) / 32 * 4;
    const auto py = int32_t(int64_t(y) * ph / height);
    // Rows are stored bottom row first; the leftmost pixel in a byte's highest bits.
    const uint8_t *row = dib.pixels + size_t(ph - 1 - py) * stride;
    const unsigned mask = (1u << bits) - 1;
    for (int32_t x = 0; x < width; ++x) {
        const auto px = size_t(int64_t(x) * pw / width);
        const unsigned value =
            bits == 8 ? row[px] : (row[px * size_t(bits) / 8] >> (8 - bits - (px * size_t(bits)) % 8)) & mask;
        out[x] = value == index ? 1 : 0;
    }
    return true;
}

} // namespace vornfilm
