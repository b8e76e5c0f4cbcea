// The pixels of the test films that hosts are compared on: they differ by
// position and frame, and at 16 and 32 bits use every channel.
#pragma once

#include <cstdint>

#include <vornfilm/writer.hpp>

namespace vornfilm::test {

inline FramePixels SamplePixels(int bitsPerPixel, int32_t width, int32_t height, int frame) {
    const uint32_t rowBytes = FrameRowBytes(bitsPerPixel, width);
    // The zero fill is needed: the 1 and 4 bit cases OR their pixels in, and row padding and the
    // fourth byte at 32 bits are never written.
    FramePixels pixels(size_t(rowBytes) * size_t(height), 0);
    for (int32_t y = 0; y < height; ++y) {
        uint8_t *row = &pixels[size_t(y) * rowBytes];
        for (int32_t x = 0; x < width; ++x) {
            // All three factors are odd, so at 1 bit this gives a checkerboard that inverts from
            // each frame to the next.
            const uint32_t v = uint32_t(x * 3 + y * 5 + frame * 7);
            switch (bitsPerPixel) {
            case 1:
                row[x / 8] |= uint8_t((v & 1) << (7 - x % 8));
                break;
            case 4:
                row[x / 2] |= uint8_t((v & 15) << (x % 2 ? 0 : 4));
                break;
            case 8:
                row[x] = uint8_t(v * 11);
                break;
            case 16: {
                // Three 5-bit fields, stored low byte first, with bit 15 left clear. For x = 1, y
                // = 2, frame 0, v is 13 and the word is 13 | 7 << 5 | 2 << 10 = 0x08ED.
                const uint32_t word = (v & 31) | ((v * 3) & 31) << 5 | (uint32_t(y + frame) & 31) << 10;
                row[2 * x] = uint8_t(word), row[2 * x + 1] = uint8_t(word >> 8);
                break;
            }
            default:
                row[4 * x] = uint8_t(v * 13), row[4 * x + 1] = uint8_t(y * 29 + frame),
                        row[4 * x + 2] = uint8_t(x * 17);
                break;
            }
        }
    }
    return pixels;
}

} // namespace vornfilm::test
