/*
 * Converts frame pixels between a bitmap's memory, one value per pixel, PNG colours and the film's
 * packed bytes. BitmapValues starts the way out, and its result goes to a PNG either as indices
 * with PaletteColours or through WordsToRgba. RgbaToWords and FilmOrderBytes serve the way back.
 * The functions share no state and return new vectors.
 */
#include "folder/frame_values.hpp"

#include <cstring>

namespace vornfilm::cli {

std::vector<uint8_t> BitmapValues(const VornDIB &bitmap, int bitsPerPixel, int32_t frameWidth,
                                  int32_t frameHeight) {
    // A frame larger than its bitmap gives an empty result, so the loops below stay inside the
    // bitmap's rows.
    if (frameWidth <= 0 || frameHeight <= 0 || frameWidth > bitmap.pixelWidth ||
        frameHeight > bitmap.pixelHeight || bitmap.pixels == nullptr)
        return {};
    const auto width = size_t(frameWidth), height = size_t(frameHeight);
    // Bitmap rows are padded to 32 bits and follow the bitmap's width, not the frame's: 10 pixels
    // of 4 bits are 40 bits, so 8 bytes.
    const size_t stride = (size_t(bitsPerPixel) * size_t(bitmap.pixelWidth) + 31) / 32 * 4;
    const size_t valueBytes = ValueBytes(bitsPerPixel);
    std::vector<uint8_t> values(width * height * valueBytes);
    for (size_t y = 0; y < height; ++y) {
        // Bottom row first in memory.
        const uint8_t *row = bitmap.pixels + (size_t(bitmap.pixelHeight) - 1 - y) * stride;
        uint8_t *to = values.data() + y * width * valueBytes;
        if (bitsPerPixel >= 8) {
            std::memcpy(to, row, width * valueBytes);
            continue;
        }
        const auto bits = unsigned(bitsPerPixel);
        for (size_t x = 0; x < width; ++x) {
            const size_t bit = x * bits;
            // The leftmost pixel is in the highest bits here: at 4 bits, x = 0 shifts by 4 and x =
            // 1 by 0.
            to[x] = uint8_t((row[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1));
        }
    }
    return values;
}

std::vector<Rgb3> PaletteColours(const VornDIBPalette &palette) {
    std::vector<Rgb3> colours;
    for (uint32_t i = 0; i < palette.colourCount; ++i) {
        const uint32_t word = palette.entries[i];
        // The lowest byte of the word is not used: 0x30201000 gives red 0x10, green 0x20, blue
        // 0x30.
        colours.push_back({uint8_t(word >> 8), uint8_t(word >> 16), uint8_t(word >> 24)});
    }
    return colours;
}

std::vector<uint8_t> WordsToRgba(std::span<const uint8_t> values, int bitsPerPixel) {
    const size_t pixels = values.size() / ValueBytes(bitsPerPixel);
    std::vector<uint8_t> rgba(pixels * 4);
    for (size_t i = 0; i < pixels; ++i) {
        uint8_t *out = &rgba[4 * i];
        if (bitsPerPixel == 32) {
            const uint8_t *w = &values[4 * i];
            out[0] = w[0], out[1] = w[1], out[2] = w[2], out[3] = uint8_t(255 - w[3]);
        } else {
            const unsigned word = values[2 * i] | unsigned(values[2 * i + 1]) << 8;
            for (int c = 0; c < 3; ++c) {
                const unsigned v = (word >> (5 * c)) & 31;
                // Repeating the top bits spreads 0-31 over 0-255: 31 gives 255 and 16 gives 132.
                // Shifting right by 3 gives the 5 bits back unchanged, which RgbaToWords relies
                // on.
                out[c] = uint8_t(v << 3 | v >> 2);
            }
            out[3] = (word & 0x8000) ? 127 : 255;
        }
    }
    return rgba;
}

std::vector<uint8_t> RgbaToWords(std::span<const uint8_t> rgba, int bitsPerPixel) {
    const size_t pixels = rgba.size() / 4;
    std::vector<uint8_t> values(pixels * ValueBytes(bitsPerPixel));
    for (size_t i = 0; i < pixels; ++i) {
        const uint8_t *in = &rgba[4 * i];
        if (bitsPerPixel == 32) {
            uint8_t *w = &values[4 * i];
            w[0] = in[0], w[1] = in[1], w[2] = in[2], w[3] = uint8_t(255 - in[3]);
        } else {
            const unsigned word = unsigned(in[0] >> 3) | unsigned(in[1] >> 3) << 5 |
                                  unsigned(in[2] >> 3) << 10 | (in[3] < 128 ? 0x8000u : 0u);
            values[2 * i] = uint8_t(word), values[2 * i + 1] = uint8_t(word >> 8);
        }
    }
    return values;
}

std::vector<uint8_t> FilmOrderBytes(std::span<const uint8_t> values, int bitsPerPixel, int32_t width,
                                    int32_t height) {
    if (width <= 0 || height <= 0) return {};
    if (bitsPerPixel >= 8) return {values.begin(), values.end()};
    const auto bits = unsigned(bitsPerPixel);
    // Rows end on a whole byte, without the bitmap's 32-bit padding: 10 pixels of 4 bits take 5
    // bytes.
    const size_t rowBytes = (size_t(width) * bits + 7) / 8;
    std::vector<uint8_t> out(rowBytes * size_t(height), 0);
    for (size_t y = 0; y < size_t(height); ++y)
        for (size_t x = 0; x < size_t(width); ++x) {
            const size_t bit = x * bits;
            // Pixels are merged into zeroed bytes, so a value must fit its bits. At 4 bits, the
            // pixels 1, 2 become 0x21.
            out[y * rowBytes + bit / 8] |= uint8_t(values[y * size_t(width) + x] << (bit % 8));
        }
    return out;
}

} // namespace vornfilm::cli
