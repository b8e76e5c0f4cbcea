#include "bitmap_rows.hpp"

#include <cstring>
#include <vector>

namespace vornfilm::python {
namespace {

const uint8_t *TopFirstRow(const BitmapRows &rows, int32_t y) {
    return rows.pixels + static_cast<int64_t>(rows.height - 1 - y) * rows.stride;
}

uint32_t PixelAt(const uint8_t *row, int bitsPerPixel, int32_t x) {
    switch (bitsPerPixel) {
    case 1:
        return (row[x >> 3] >> (7 - (x & 7))) & 1u;
    case 4:
        return (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 0xFu;
    case 8:
        return row[x];
    case 16:
        return static_cast<uint32_t>(row[2 * x]) | static_cast<uint32_t>(row[2 * x + 1]) << 8;
    default: {
        const uint8_t *p = row + 4 * static_cast<int64_t>(x);
        return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
               static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
    }
    }
}

// Source column of every output column, worked out once per call.
std::vector<int32_t> SourceColumns(int32_t width, int32_t outWidth) {
    std::vector<int32_t> columns(static_cast<size_t>(outWidth));
    for (int32_t x = 0; x < outWidth; ++x)
        columns[static_cast<size_t>(x)] = static_cast<int32_t>(static_cast<int64_t>(x) * width / outWidth);
    return columns;
}

int32_t SourceRow(int32_t y, int32_t height, int32_t outHeight) {
    return static_cast<int32_t>(static_cast<int64_t>(y) * height / outHeight);
}

template <typename T> void ReadValues(const BitmapRows &rows, T *out, int32_t outWidth, int32_t outHeight) {
    if (outWidth <= 0 || outHeight <= 0 || rows.width <= 0 || rows.height <= 0) return;
    const std::vector<int32_t> columns = SourceColumns(rows.width, outWidth);
    for (int32_t y = 0; y < outHeight; ++y) {
        const uint8_t *row = TopFirstRow(rows, SourceRow(y, rows.height, outHeight));
        T *target = out + static_cast<int64_t>(y) * outWidth;
        for (int32_t x = 0; x < outWidth; ++x)
            target[x] = static_cast<T>(PixelAt(row, rows.bitsPerPixel, columns[static_cast<size_t>(x)]));
    }
}

} // namespace

int64_t BitmapStride(int bitsPerPixel, int32_t width) {
    return (static_cast<int64_t>(bitsPerPixel) * width + 31) / 32 * 4;
}

void ReadPixelValues(const BitmapRows &rows, uint8_t *out, int32_t outWidth, int32_t outHeight) {
    ReadValues(rows, out, outWidth, outHeight);
}
void ReadPixelValues(const BitmapRows &rows, uint16_t *out, int32_t outWidth, int32_t outHeight) {
    ReadValues(rows, out, outWidth, outHeight);
}
void ReadPixelValues(const BitmapRows &rows, uint32_t *out, int32_t outWidth, int32_t outHeight) {
    ReadValues(rows, out, outWidth, outHeight);
}

void ReadRgbFrom32(const BitmapRows &rows, uint8_t *out, int32_t outWidth, int32_t outHeight) {
    if (outWidth <= 0 || outHeight <= 0 || rows.width <= 0 || rows.height <= 0) return;
    const std::vector<int32_t> columns = SourceColumns(rows.width, outWidth);
    for (int32_t y = 0; y < outHeight; ++y) {
        const uint8_t *row = TopFirstRow(rows, SourceRow(y, rows.height, outHeight));
        uint8_t *target = out + static_cast<int64_t>(y) * outWidth * 3;
        for (int32_t x = 0; x < outWidth; ++x)
            std::memcpy(target + 3 * static_cast<int64_t>(x),
                        row + 4 * static_cast<int64_t>(columns[static_cast<size_t>(x)]), 3);
    }
}

} // namespace vornfilm::python
