/*
 * Turns a device-independent bitmap, stored bottom row first, into RGBA bytes from the top row
 * down, scaled to the display size by repeating or skipping pixels. BitmapToRgba checks the header
 * and the sizes before it reads any pixel, then has one RowReader decode the colours. The reader
 * copies the colour table once, so that each indexed pixel is a plain lookup.
 */
#include "frame_image.hpp"

#include <array>

namespace vornweb {

namespace {

using Rgb = std::array<uint8_t, 3>;

// Repeats the top bits in the low ones so that the full range is reached: 31 gives 248 | 7 = 255,
// 16 gives 128 | 4 = 132 and 0 stays 0.
uint8_t WidenFiveBits(uint32_t level) {
    return static_cast<uint8_t>((level << 3) | (level >> 2));
}

// The colour of pixel x of one stored row.
class RowReader {
  public:
    // At 8 bits or fewer, `table` must hold an entry of 4 bytes for every index: 1024 bytes at 8
    // bits.
    RowReader(const BITMAPINFOHEADER &header, const uint8_t *table) : bits_(header.biBitCount) {
        if (bits_ <= 8) {
            const uint32_t entries = 1u << bits_;
            for (uint32_t i = 0; i < entries; ++i) {
                const uint8_t *quad = table + 4 * i; // blue, green, red, reserved
                colours_[i] = {quad[2], quad[1], quad[0]};
            }
        }
    }

    Rgb Pixel(const uint8_t *row, uint32_t x) const {
        switch (bits_) {
        case 1:
            // The leftmost pixel is the highest bit: x = 10 reads byte 1 shifted right by 5.
            return colours_[(row[x >> 3] >> (7 - (x & 7))) & 1];
        case 4:
            return colours_[(row[x >> 1] >> ((x & 1) ? 0 : 4)) & 15];
        case 8:
            return colours_[row[x]];
        case 16: {
            const uint32_t word = row[2 * x] | (static_cast<uint32_t>(row[2 * x + 1]) << 8);
            return {WidenFiveBits(word & 31), WidenFiveBits((word >> 5) & 31),
                    WidenFiveBits((word >> 10) & 31)};
        }
        default: // 32
            return {row[4 * x], row[4 * x + 1], row[4 * x + 2]};
        }
    }

  private:
    uint32_t bits_;
    std::array<Rgb, 256> colours_{};
};

bool KnownDepth(uint32_t bits) {
    return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 32;
}

} // namespace

// `rgba` is emptied first, so it holds no old picture when false is returned.
bool BitmapToRgba(const VornDIB &bitmap, int32_t displayWidth, int32_t displayHeight,
                  std::vector<uint8_t> &rgba) {
    rgba.clear();
    if (bitmap.header == nullptr || bitmap.pixels == nullptr) return false;
    const BITMAPINFOHEADER &header = *bitmap.header;
    const int64_t width = header.biWidth;
    const int64_t rows = header.biHeight;
    // The size must be 40 because the colour table is read right behind a header of that length. A
    // negative height, which marks a top-down bitmap, is refused since the row arithmetic below
    // counts from the bottom.
    if (header.biSize != 40 || !KnownDepth(header.biBitCount) || width <= 0 || rows <= 0) return false;
    if (displayWidth <= 0 || displayHeight <= 0) return false;
    const uint64_t pixelCount = static_cast<uint64_t>(displayWidth) * static_cast<uint64_t>(displayHeight);
    if (pixelCount > kMaxPicturePixels ||
        static_cast<uint64_t>(width) * static_cast<uint64_t>(rows) > kMaxPicturePixels)
        return false;

    // Rows are padded to whole 32-bit words: 5 pixels of 8 bits are 40 bits, which take 8 bytes.
    const uint64_t stride =
        ((static_cast<uint64_t>(header.biBitCount) * static_cast<uint64_t>(width) + 31) / 32) * 4;
    const auto *table = reinterpret_cast<const uint8_t *>(bitmap.header) + 40;
    const RowReader reader(header, table);
    rgba.resize(static_cast<size_t>(pixelCount) * 4); // below the limit, so it fits
    uint8_t *out = rgba.data();
    for (int64_t y = 0; y < displayHeight; ++y) {
        const int64_t sourceRow = y * rows / displayHeight; // from the top
        const uint8_t *row = bitmap.pixels + static_cast<uint64_t>(rows - 1 - sourceRow) * stride;
        for (int64_t x = 0; x < displayWidth; ++x) {
            const Rgb colour = reader.Pixel(row, static_cast<uint32_t>(x * width / displayWidth));
            *out++ = colour[0];
            *out++ = colour[1];
            *out++ = colour[2];
            *out++ = 255;
        }
    }
    return true;
}

} // namespace vornweb
