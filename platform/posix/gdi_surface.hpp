// A run of DIB pixel rows described for reading and writing colours: the
// layout (width, rows, stride, orientation) and the format (depth, colour
// table or channel masks) of a DIB section or of a caller's DIB.
#pragma once

#include <vornfilm/platform.h>

#include <array>
#include <cstddef>
#include <cstdint>

namespace vornfilm::gdi {

// One colour channel of a 16- or 32-bit pixel: its bits at `shift`, `length` long.
struct ChannelField {
    uint32_t mask = 0;
    int shift = 0;
    int length = 0;
};

struct Surface {
    uint8_t *bits = nullptr;
    int32_t width = 0;
    int32_t rows = 0;
    bool topDown = false;
    int bitCount = 0;
    size_t stride = 0;
    ChannelField red, green, blue; // 16 and 32 bits
    // 1, 4 and 8 bits: always 1 << bitCount entries, those past the given ones black.
    std::array<RGBQUAD, 256> table{};
    int tableSize = 0;
    // The stock monochrome bitmap has no table: white gives 1, any other colour 0.
    bool monochromeDevice = false;

    // Row y counted from the top of the picture.
    uint8_t *Row(int32_t y) const {
        const size_t memoryRow = topDown ? static_cast<size_t>(y) : static_cast<size_t>(rows - 1 - y);
        return bits + memoryRow * stride;
    }
};

enum class HeaderStatus { Ok, Invalid, TooLarge };

// Largest pixel array accepted, as for global memory blocks.
constexpr uint64_t kLargestPixelArray = uint64_t{1} << 31;

// Reads a BITMAPINFO as Windows validates it: a header of at least 40
// bytes, positive width, non-zero height, 1/4/8/24 bits with BI_RGB or
// 16/32 bits with BI_RGB or BI_BITFIELDS. The colour table, or the masks,
// come from behind the header; with DIB_PAL_COLORS the table holds 16-bit
// indices into the DC's logical palette, which here is always the default
// one. `bits` is left null.
[[nodiscard]] HeaderStatus DescribeDib(const BITMAPINFO *info, UINT usage, Surface &surface);

// Row stride of a DIB in bytes, on 64 bits so that it cannot overflow.
inline uint64_t DibStride(int64_t width, int64_t bitCount) {
    return ((width * bitCount + 31) / 32) * 4;
}

// The 1x1 monochrome surface of a new memory DC (no colour table).
Surface MonochromeSurface(uint8_t *bits);

// Colours are 0x00RRGGBB.
uint32_t ReadColour(const Surface &surface, const uint8_t *row, int32_t x);
uint32_t DecodeColour(const Surface &surface, uint32_t raw);
uint32_t EncodeColour(const Surface &surface, uint32_t rgb); // for 16, 24 and 32 bits
uint32_t ReadRawPixel(const Surface &surface, const uint8_t *row, int32_t x);
void WriteRawPixel(const Surface &surface, uint8_t *row, int32_t x, uint32_t value);

// Index of the nearest table colour by squared distance, lowest index on ties.
uint8_t NearestTableIndex(const Surface &surface, uint32_t rgb);

// Same pixel layout and colours, so raw pixel values carry over unchanged.
bool SameFormat(const Surface &a, const Surface &b);

} // namespace vornfilm::gdi
