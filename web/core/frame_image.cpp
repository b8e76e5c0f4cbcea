/*
 * Draws a bottom-up bitmap into a top-down RGBA buffer of the display size. Draw checks the header
 * and sizes, then paletteRows_ decides the way: a bitmap it accepts goes through DrawPalette and a
 * colour table, another through DrawColours, which reads the pixels directly. Both copy the
 * display row above when the source row is the same.
 */
#include "frame_image.hpp"

#include <cstring>

namespace vornweb {

namespace {

// The top bits are repeated at the bottom to fill the range: 31 gives 248 | 7 = 255, 16 gives 128
// | 4 = 132, and 0 stays 0.
uint8_t WidenFiveBits(uint32_t level) {
    return static_cast<uint8_t>((level << 3) | (level >> 2));
}

// Copying the bytes puts red first in memory whatever the machine's byte order; alpha 255 is fully
// opaque.
uint32_t RgbaWord(uint8_t red, uint8_t green, uint8_t blue) {
    const uint8_t bytes[4] = {red, green, blue, 255};
    uint32_t word = 0;
    std::memcpy(&word, bytes, 4);
    return word;
}

bool KnownDepth(uint32_t bits) {
    return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 32;
}

bool SameQuad(const RGBQUAD &a, const RGBQUAD &b) {
    return a.rgbRed == b.rgbRed && a.rgbGreen == b.rgbGreen && a.rgbBlue == b.rgbBlue;
}

} // namespace

bool FrameImage::Draw(const VornDIB &bitmap, int32_t displayWidth, int32_t displayHeight) {
    if (bitmap.header == nullptr || bitmap.pixels == nullptr) {
        rgba_.clear();
        return false;
    }
    const BITMAPINFOHEADER &header = *bitmap.header;
    const int64_t width = header.biWidth;
    const int64_t rows = header.biHeight;
    // A height below zero would mean rows stored from the top, which the row arithmetic here does
    // not handle, so it is refused along with zero.
    if (header.biSize != 40 || !KnownDepth(header.biBitCount) || width <= 0 || rows <= 0 ||
        displayWidth <= 0 || displayHeight <= 0) {
        rgba_.clear();
        return false;
    }
    const uint64_t pixelCount = static_cast<uint64_t>(displayWidth) * static_cast<uint64_t>(displayHeight);
    if (pixelCount > kMaxPicturePixels ||
        static_cast<uint64_t>(width) * static_cast<uint64_t>(rows) > kMaxPicturePixels) {
        rgba_.clear();
        return false;
    }
    rgba_.resize(static_cast<size_t>(pixelCount) * 4); // below the limit, so it fits
    if (paletteRows_.Set(bitmap, displayWidth, displayHeight))
        DrawPalette(displayWidth, displayHeight);
    else
        DrawColours(bitmap, displayWidth, displayHeight);
    return true;
}

void FrameImage::DrawPalette(int32_t displayWidth, int32_t displayHeight) {
    const uint32_t count = paletteRows_.Colours();
    bool same = count == colourCount_;
    for (uint32_t i = 0; i < count && same; ++i)
        same = SameQuad(paletteRows_.Colour(i), colourTable_[i]);
    if (!same) {
        colourCount_ = count;
        for (uint32_t i = 0; i < count; ++i) {
            const RGBQUAD &quad = paletteRows_.Colour(i);
            colourTable_[i] = quad;
            colours_[i] = RgbaWord(quad.rgbRed, quad.rgbGreen, quad.rgbBlue);
        }
    }
    auto *out = reinterpret_cast<uint32_t *>(rgba_.data());
    const auto rowWords = static_cast<size_t>(displayWidth);
    for (int32_t y = 0; y < displayHeight; ++y, out += rowWords) {
        if (y > 0 && paletteRows_.SourceRow(y) == paletteRows_.SourceRow(y - 1))
            std::memcpy(out, out - rowWords, rowWords * 4); // a doubled row
        else
            paletteRows_.Row(y, colours_.data(), out);
    }
}

void FrameImage::DrawColours(const VornDIB &bitmap, int32_t displayWidth, int32_t displayHeight) {
    const BITMAPINFOHEADER &header = *bitmap.header;
    const int64_t width = header.biWidth;
    const int64_t rows = header.biHeight;
    // With 3 source columns on 6 display columns the map is 0, 0, 1, 1, 2, 2. x stays below
    // displayWidth, so no entry reaches width.
    if (columnsFor_ != displayWidth || columnsOf_ != header.biWidth) {
        columns_.resize(static_cast<size_t>(displayWidth));
        for (int64_t x = 0; x < displayWidth; ++x)
            columns_[static_cast<size_t>(x)] = static_cast<uint32_t>(x * width / displayWidth);
        columnsFor_ = displayWidth;
        columnsOf_ = header.biWidth;
    }
    // Rows are padded to 4 bytes: 7 pixels of 16 bits are 112 bits, and (112 + 31) / 32 * 4 gives
    // 16 bytes.
    const uint64_t stride =
        ((static_cast<uint64_t>(header.biBitCount) * static_cast<uint64_t>(width) + 31) / 32) * 4;
    const bool sixteen = header.biBitCount == 16;
    auto *out = reinterpret_cast<uint32_t *>(rgba_.data());
    const auto rowWords = static_cast<size_t>(displayWidth);
    // No source row is -1, so the first display row is drawn and not copied from before the
    // buffer.
    int64_t previous = -1;
    for (int64_t y = 0; y < displayHeight; ++y, out += rowWords) {
        const int64_t sourceRow = y * rows / displayHeight; // from the top
        if (sourceRow == previous) {
            std::memcpy(out, out - rowWords, rowWords * 4);
            continue;
        }
        previous = sourceRow;
        // Source row 0 is the top of the picture but lies last in memory: with 5 rows it starts 4
        // strides in.
        const uint8_t *row = bitmap.pixels + static_cast<uint64_t>(rows - 1 - sourceRow) * stride;
        if (sixteen) {
            for (size_t x = 0; x < rowWords; ++x) {
                const uint8_t *p = row + 2 * static_cast<size_t>(columns_[x]);
                // Low byte first. Red is in the lowest five bits, so 0x001F comes out as pure red;
                // the top bit is not used.
                const uint32_t word = p[0] | (static_cast<uint32_t>(p[1]) << 8);
                out[x] = RgbaWord(WidenFiveBits(word & 31), WidenFiveBits((word >> 5) & 31),
                                  WidenFiveBits((word >> 10) & 31));
            }
        } else {
            for (size_t x = 0; x < rowWords; ++x) {
                const uint8_t *p = row + 4 * static_cast<size_t>(columns_[x]);
                out[x] = RgbaWord(p[0], p[1], p[2]);
            }
        }
    }
}

} // namespace vornweb
