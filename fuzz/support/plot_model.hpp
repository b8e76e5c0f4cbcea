// Transparent plotting of one 8-bit bitmap onto another, written plainly,
// pixel by pixel: what VornDIB_FastPlot must leave in the destination.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include <vornfilm/vornfilm.h>

namespace vornfilm::fuzz {

// Size in bytes of one stored row, padded to a multiple of 4. Five pixels at 8 bits give (40 + 31)
// / 32 * 4 = 8. The product is taken in 64 bits so that a wide image cannot wrap it.
inline uint64_t StrideOf(const BITMAPINFOHEADER &header) {
    return (static_cast<uint64_t>(header.biBitCount) * static_cast<uint32_t>(header.biWidth) + 31) / 32 * 4;
}

// The height is widened before it is negated, because the lowest 32-bit value has no positive
// counterpart in 32 bits.
inline uint64_t ImageBytes(const BITMAPINFOHEADER &header) {
    const int64_t height = header.biHeight;
    return StrideOf(header) * static_cast<uint64_t>(height < 0 ? -height : height);
}

// Both bitmaps 8 bits per pixel and stored bottom row first.
inline std::vector<uint8_t> ExpectedTransparentPlot(const VornDIB &source, const VornDIB &destination,
                                                    int32_t x, int32_t y, uint8_t key) {
    const BITMAPINFOHEADER &sh = *source.header, &dh = *destination.header;
    // Starts from a copy, so clipped pixels, key pixels and row padding keep the destination's
    // bytes.
    std::vector<uint8_t> expected(destination.pixels, destination.pixels + ImageBytes(dh));
    const int64_t sw = sh.biWidth, sRows = sh.biHeight, dw = dh.biWidth, dRows = dh.biHeight;
    const uint64_t sStride = StrideOf(sh), dStride = StrideOf(dh);
    for (int64_t row = 0; row < dRows; ++row) {
        // With y = -2, destination row 0 takes source row 2.
        const int64_t sourceRow = row - y; // counted from the top
        if (sourceRow < 0 || sourceRow >= sRows) continue;
        for (int64_t column = 0; column < dw; ++column) {
            const int64_t sourceColumn = column - x;
            if (sourceColumn < 0 || sourceColumn >= sw) continue;
            // Rows are counted from the top but stored from the bottom, hence the flip here and in
            // the write below.
            const uint8_t pixel = source.pixels[static_cast<uint64_t>(sRows - 1 - sourceRow) * sStride +
                                                static_cast<uint64_t>(sourceColumn)];
            if (pixel != key)
                expected[static_cast<uint64_t>(dRows - 1 - row) * dStride + static_cast<uint64_t>(column)] =
                    pixel;
        }
    }
    return expected;
}

// True when the rectangles share a pixel. Edges that only touch do not count: x == dw and x == -sw
// both fail.
inline bool Overlaps(const VornDIB &source, const VornDIB &destination, int32_t x, int32_t y) {
    const int64_t sw = source.header->biWidth, sRows = source.header->biHeight;
    const int64_t dw = destination.header->biWidth, dRows = destination.header->biHeight;
    return int64_t{x} < dw && int64_t{x} + sw > 0 && int64_t{y} < dRows && int64_t{y} + sRows > 0 && sw > 0 &&
           sRows > 0;
}

} // namespace vornfilm::fuzz
