/*
 * Turns bottom-first bitmap rows into top-first arrays of pixel values or red-green-blue bytes,
 * and palette indices into such bytes. The scaling readers share one plan: a column map is built
 * once, each output row is matched to a source row, and a row that repeats its predecessor's
 * source is copied from the output just written. Rows whose width is unchanged go straight to the
 * output, others are gathered through the column map. Nothing is kept between calls except the
 * result of the processor test, so calls with separate outputs do not disturb one another.
 */
#include "bitmap_rows.hpp"

#include <bit>
#include <cstring>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define VORNFILM_PYTHON_SSSE3 1
#else
#define VORNFILM_PYTHON_SSSE3 0
#endif

namespace vornfilm::python {
namespace {

// Row y counted from the top, found from the end of the pixel data: with 4 rows, y = 0 starts at 3
// * stride and y = 3 at pixels itself. The product is taken in 64 bits so that a large bitmap
// cannot overflow it.
const uint8_t *TopFirstRow(const BitmapRows &rows, int32_t y) {
    return rows.pixels + static_cast<int64_t>(rows.height - 1 - y) * rows.stride;
}

// One pixel by column. At 1 bit, x = 10 reads byte 1 shifted right by 5; at 4 bits, x = 3 reads
// the low half of byte 1. Wider pixels are put together from bytes, lowest first, so the result
// does not depend on the machine's byte order or on alignment.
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
    // Rounds down, so the largest entry stays below width: from 160 to 320 columns, x = 5 gives 2
    // and x = 319 gives 159. outWidth must be positive, which the callers check first.
    std::vector<int32_t> columns(static_cast<size_t>(outWidth));
    for (int32_t x = 0; x < outWidth; ++x)
        columns[static_cast<size_t>(x)] = static_cast<int32_t>(static_cast<int64_t>(x) * width / outWidth);
    return columns;
}

int32_t SourceRow(int32_t y, int32_t height, int32_t outHeight) {
    return static_cast<int32_t>(static_cast<int64_t>(y) * height / outHeight);
}

// One source row at its own width: whole rows copied where a pixel is a
// whole element, else unpacked a byte at a time.
template <typename T> void ReadRowAsIs(const uint8_t *row, int bitsPerPixel, int32_t width, T *target) {
    // A plain copy is right only where memory order matches the bitmap's little-endian pixels;
    // elsewhere the last branch assembles them byte by byte.
    if (bitsPerPixel == static_cast<int>(8 * sizeof(T)) && std::endian::native == std::endian::little) {
        std::memcpy(target, row, static_cast<size_t>(width) * sizeof(T));
    } else if (bitsPerPixel == 1) {
        for (int32_t x = 0; x < width; ++x)
            target[x] = static_cast<T>((row[x >> 3] >> (7 - (x & 7))) & 1u);
    } else if (bitsPerPixel == 4) {
        for (int32_t x = 0; x + 1 < width; x += 2) {
            target[x] = static_cast<T>(row[x >> 1] >> 4);
            target[x + 1] = static_cast<T>(row[x >> 1] & 0xFu);
        }
        // An odd width leaves one pixel in the high half of the last byte: at width 5 the loop
        // writes pixels 0 to 3 and this takes pixel 4 from byte 2.
        if (width & 1) target[width - 1] = static_cast<T>(row[(width - 1) >> 1] >> 4);
    } else {
        for (int32_t x = 0; x < width; ++x)
            target[x] = static_cast<T>(PixelAt(row, bitsPerPixel, x));
    }
}

template <typename T> void ReadValues(const BitmapRows &rows, T *out, int32_t outWidth, int32_t outHeight) {
    if (outWidth <= 0 || outHeight <= 0 || rows.width <= 0 || rows.height <= 0) return;
    const std::vector<int32_t> columns = SourceColumns(rows.width, outWidth);
    std::vector<T> unpacked(static_cast<size_t>(rows.width));
    // No source row is -1, so the first output row is always read and the copy below never reaches
    // in front of out. Source rows do not decrease as y grows, so equal ones are neighbours and
    // remembering one is enough.
    int32_t previous = -1;
    for (int32_t y = 0; y < outHeight; ++y) {
        T *target = out + static_cast<int64_t>(y) * outWidth;
        const int32_t source = SourceRow(y, rows.height, outHeight);
        if (source == previous) { // a doubled row: the one above again
            std::memcpy(target, target - outWidth, static_cast<size_t>(outWidth) * sizeof(T));
            continue;
        }
        previous = source;
        const uint8_t *row = TopFirstRow(rows, source);
        if (outWidth == rows.width) {
            ReadRowAsIs(row, rows.bitsPerPixel, rows.width, target);
            continue;
        }
        // The row is unpacked at its own width first, so the bit handling runs once per source
        // pixel however often the pixel is repeated.
        ReadRowAsIs(row, rows.bitsPerPixel, rows.width, unpacked.data());
        for (int32_t x = 0; x < outWidth; ++x)
            target[x] = unpacked[static_cast<size_t>(columns[static_cast<size_t>(x)])];
    }
}

// Writes exactly three bytes per index, so it can finish a buffer with no room to spare. The table
// needs all 256 words, as indices are not checked against its length.
void IndicesToRgbPlain(const uint8_t *indices, size_t count, const uint32_t *table, uint8_t *out) {
    for (size_t i = 0; i < count; ++i, out += 3)
        std::memcpy(out, &table[indices[i]], 3);
}

#if VORNFILM_PYTHON_SSSE3
// Four words packed into twelve bytes with one shuffle, stored sixteen at a
// time; the last four bytes of each store are overwritten by the next, so
// the loop stops while a whole store still fits.
__attribute__((target("ssse3"))) void IndicesToRgbSsse3(const uint8_t *indices, size_t count,
                                                        const uint32_t *table, uint8_t *out) {
    const __m128i pack = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    size_t i = 0;
    // Six pixels left mean 18 bytes of room for a 16-byte store; five would leave only 15. With
    // count = 10 the loop runs at i = 0 and 4, and the last two pixels go to the plain version.
    for (; i + 6 <= count; i += 4, out += 12) {
        const __m128i four =
            _mm_setr_epi32(static_cast<int>(table[indices[i]]), static_cast<int>(table[indices[i + 1]]),
                           static_cast<int>(table[indices[i + 2]]), static_cast<int>(table[indices[i + 3]]));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm_shuffle_epi8(four, pack));
    }
    IndicesToRgbPlain(indices + i, count - i, table, out);
}
#endif

} // namespace

void IndicesToRgb(const uint8_t *indices, size_t count, const uint32_t *table, uint8_t *out) {
#if VORNFILM_PYTHON_SSSE3
    // The processor is asked once, on the first call; initialising a local static is thread-safe,
    // so calls may arrive from several threads.
    static const bool ssse3 = __builtin_cpu_supports("ssse3");
    if (ssse3) return IndicesToRgbSsse3(indices, count, table, out);
#endif
    IndicesToRgbPlain(indices, count, table, out);
}

int64_t BitmapStride(int bitsPerPixel, int32_t width) {
    // Rounds the row's bits up to whole 32-bit words: 5 pixels of 8 bits are 40 bits, two words, 8
    // bytes.
    return (static_cast<int64_t>(bitsPerPixel) * width + 31) / 32 * 4;
}

// The overload fixes the element type. Values are cast to it, so an element narrower than the
// pixel would lose its high bits.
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
    const size_t outRow = static_cast<size_t>(outWidth) * 3;
    int32_t previous = -1;
    for (int32_t y = 0; y < outHeight; ++y) {
        uint8_t *target = out + static_cast<int64_t>(y) * static_cast<int64_t>(outRow);
        const int32_t source = SourceRow(y, rows.height, outHeight);
        if (source == previous) {
            std::memcpy(target, target - outRow, outRow);
            continue;
        }
        previous = source;
        const uint8_t *row = TopFirstRow(rows, source);
        if (outWidth == rows.width) {
            // Both pointers advance with x, the source by four bytes and the output by three,
            // which drops the fourth byte of each pixel.
            for (int32_t x = 0; x < outWidth; ++x, target += 3, row += 4)
                target[0] = row[0], target[1] = row[1], target[2] = row[2];
            continue;
        }
        for (int32_t x = 0; x < outWidth; ++x, target += 3) {
            const uint8_t *p = row + 4 * static_cast<int64_t>(columns[static_cast<size_t>(x)]);
            target[0] = p[0], target[1] = p[1], target[2] = p[2];
        }
    }
}

} // namespace vornfilm::python
