// Reading a device-independent bitmap's rows (bottom row first, rows padded
// to 32 bits, leftmost pixel in the highest bits of a byte) into plain
// top-first arrays, optionally scaled up to a larger size by repeating
// pixels, as a film shows its coarse pixels doubled.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vornfilm::python {

struct BitmapRows {
    const uint8_t *pixels = nullptr; // first byte in memory: the bottom row
    int64_t stride = 0;              // bytes from one row to the next
    int32_t width = 0;
    int32_t height = 0;
    int bitsPerPixel = 0; // 1, 4, 8, 16 or 32
};

// Row stride of a bitmap row as device-independent bitmaps lay it out.
int64_t BitmapStride(int bitsPerPixel, int32_t width);

// Pixel values, outWidth x outHeight, top row first. Output pixel (x, y)
// takes source pixel (x * width / outWidth, y * height / outHeight).
// Elements are 8-bit up to 8 bits per pixel, then 16 and 32 bits.
void ReadPixelValues(const BitmapRows &rows, uint8_t *out, int32_t outWidth, int32_t outHeight);
void ReadPixelValues(const BitmapRows &rows, uint16_t *out, int32_t outWidth, int32_t outHeight);
void ReadPixelValues(const BitmapRows &rows, uint32_t *out, int32_t outWidth, int32_t outHeight);

// Red, green, blue bytes from a 32-bit bitmap whose words hold red in bits
// 0-7, green 8-15 and blue 16-23; outWidth x outHeight x 3, scaled as above.
void ReadRgbFrom32(const BitmapRows &rows, uint8_t *out, int32_t outWidth, int32_t outHeight);

// Red, green, blue bytes of `count` palette indices: each index's three
// bytes are the low three of its `table` word (256 of them), in memory order.
void IndicesToRgb(const uint8_t *indices, size_t count, const uint32_t *table, uint8_t *out);

} // namespace vornfilm::python
