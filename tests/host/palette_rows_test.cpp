// Palette rows as hosts read them: every output pixel is the table's entry
// for the source pixel that nearest-neighbour picks, at every depth and
// scale, nothing is written past a row, and at the sizes films are shown
// the pixels are those that VornDIB_Plot draws onto a 32-bit bitmap.
#include <vornfilm/palette_rows.hpp>

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "support/image_fixtures.hpp"

namespace {

using image_test::Bitmap;
using image_test::Palette;

// Checks PaletteRows in two ways over one table of bitmap and output sizes. The first test works
// out each expected pixel from the packed bitmap bytes and the nearest-neighbour rule, using a
// colour table unrelated to the palette. The second draws the same kind of bitmap with
// VornDIB_Plot into a 32-bit DIB section and expects identical pictures, but only at the original
// or doubled size on each axis. The last test covers refused input. Fixed random seeds make a
// failure repeatable.
struct Case {
    int bits;
    int32_t width, height;       // the bitmap's pixels
    int32_t outWidth, outHeight; // the picture read from it
};

// Mixes equal, doubled, tripled, shrunken and uneven scales. Many widths end inside a byte: 33
// pixels at 1 bit leave a single bit in the fifth byte, and 13 pixels at 4 bits use half of the
// seventh.
constexpr Case kCases[] = {
    {8, 13, 5, 13, 5}, {8, 13, 5, 26, 10}, {8, 7, 3, 21, 9}, {8, 9, 6, 4, 3},   {4, 13, 5, 13, 5},
    {4, 13, 5, 26, 5}, {4, 7, 4, 7, 8},    {4, 5, 3, 16, 7}, {1, 33, 3, 33, 3}, {1, 33, 3, 66, 6},
    {1, 9, 2, 27, 4},  {1, 1, 1, 1, 1},    {8, 1, 1, 2, 2},  {8, 40, 2, 40, 2},
};

// Rows are stored bottom first, hence the flipped row number, and the leftmost pixel sits in the
// highest bits of a byte. At 1 bit, x = 9 is in byte 1 and is shifted down by 6; at 4 bits, x = 3
// is the low half of byte 1.
uint32_t ValueAt(const Bitmap &bitmap, int bits, int32_t x, int32_t y) { // y from the top
    const uint8_t *row = bitmap.d.pixels + size_t(bitmap.Rows() - 1 - y) * bitmap.Stride();
    const int perByte = 8 / bits;
    return (row[x / perByte] >> ((perByte - 1 - x % perByte) * bits)) & ((1u << bits) - 1);
}

void Fill(Bitmap &bitmap, std::mt19937 &random) {
    for (size_t i = 0; i < bitmap.Bytes(); ++i)
        bitmap.d.pixels[i] = uint8_t(random());
}

// One word for each value a pixel can take, so 2, 16 or 256 of them, with the low byte kept zero.
std::vector<uint32_t> RandomWords(int bits, std::mt19937 &random) {
    std::vector<uint32_t> words(size_t(1) << bits);
    for (uint32_t &word : words)
        word = random() & 0xFFFFFF00u;
    return words;
}

TEST(PaletteRows, EveryPixelIsTheTableEntryOfTheSourcePixelPicked) {
    std::mt19937 random(7);
    for (const Case &c : kCases) {
        SCOPED_TRACE(testing::Message() << c.bits << " bits, " << c.width << " x " << c.height << " to "
                                        << c.outWidth << " x " << c.outHeight);
        Palette palette(RandomWords(c.bits, random), c.bits);
        Bitmap bitmap(c.width, c.height, c.width, c.height, uint32_t(c.bits), &palette.p);
        Fill(bitmap, random);
        // Random entries that have nothing to do with the bitmap's palette, so a match shows that
        // Row takes its colours from the caller's table.
        uint32_t table[256];
        for (uint32_t &entry : table)
            entry = uint32_t(random());
        vornfilm::PaletteRows rows;
        ASSERT_TRUE(rows.Set(bitmap.d, c.outWidth, c.outHeight));
        EXPECT_EQ(rows.Colours(), 1u << c.bits);
        constexpr uint32_t kCanary = 0xC0FFEE11u;
        // One element longer than a row; the extra one keeps the canary and shows a write past the
        // end.
        std::vector<uint32_t> out(size_t(c.outWidth) + 1);
        for (int32_t y = 0; y < c.outHeight; ++y) {
            std::fill(out.begin(), out.end(), kCanary);
            rows.Row(y, table, out.data());
            // Nearest-neighbour by truncating division, widened to 64 bits so that the product
            // cannot overflow. Shrinking 9 columns to 4 picks columns 0, 2, 4 and 6.
            const int32_t sy = int32_t(int64_t(y) * c.height / c.outHeight);
            EXPECT_EQ(rows.SourceRow(y), sy);
            for (int32_t x = 0; x < c.outWidth; ++x) {
                const int32_t sx = int32_t(int64_t(x) * c.width / c.outWidth);
                ASSERT_EQ(out[size_t(x)], table[ValueAt(bitmap, c.bits, sx, sy)])
                    << "(" << x << ", " << y << ")";
            }
            EXPECT_EQ(out.back(), kCanary) << "row " << y << " written past its end";
        }
        // Three-byte pixels, and indices that a host copies itself.
        vornfilm::Pixel24 rgb[256];
        for (vornfilm::Pixel24 &p : rgb)
            p = {{uint8_t(random()), uint8_t(random()), uint8_t(random())}};
        std::vector<vornfilm::Pixel24> out24(size_t(c.outWidth));
        rows.Row(c.outHeight - 1, rgb, out24.data());
        const int32_t last = rows.SourceRow(c.outHeight - 1);
        const uint8_t *indices = rows.Indices(last);
        for (int32_t x = 0; x < c.outWidth; ++x) {
            const int32_t sx = int32_t(int64_t(x) * c.width / c.outWidth);
            const uint32_t index = ValueAt(bitmap, c.bits, sx, last);
            EXPECT_EQ(std::memcmp(out24[size_t(x)].bytes, rgb[index].bytes, 3), 0) << "column " << x;
            // Only at equal widths is output column x also source column x. The indices are then
            // one to a byte, even where the bitmap packs eight pixels into one.
            if (rows.SameWidth()) {
                EXPECT_EQ(indices[x], index) << "column " << x;
            }
        }
    }
}

// What a 32-bit bitmap holds after VornDIB_Plot of `bitmap` at (0, 0):
// blue, green, red and a spare byte a pixel, rows top first.
std::vector<uint32_t> Plotted(VornDIB &bitmap, int32_t width, int32_t height) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    // A positive height makes the section bottom-up, which is why the rows are copied out in
    // reverse below.
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    HDC dc = CreateCompatibleDC(nullptr);
    void *bits = nullptr;
    HBITMAP section = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    std::vector<uint32_t> picture;
    // If GDI fails to give any of these, the picture stays empty, and the caller's size check
    // reports it.
    if (dc != nullptr && section != nullptr && bits != nullptr) {
        HGDIOBJ previous = SelectObject(dc, section);
        // Drops or repeats pixels when stretching instead of blending them, so the result can
        // equal a nearest-neighbour pick.
        SetStretchBltMode(dc, COLORONCOLOR);
        // A fill that shows up in the comparison if the plot leaves a pixel undrawn.
        std::memset(bits, 0x5A, size_t(width) * size_t(height) * 4);
        VornDIB_Plot(&bitmap, dc, 0, 0);
        const auto *words = static_cast<const uint32_t *>(bits);
        for (int32_t y = height - 1; y >= 0; --y)
            picture.insert(picture.end(), words + size_t(y) * size_t(width),
                           words + size_t(y + 1) * size_t(width));
        // The section must be out of the device context before it is deleted, since GDI does not
        // delete a bitmap that is still selected.
        SelectObject(dc, previous);
    }
    if (section != nullptr) DeleteObject(section);
    if (dc != nullptr) DeleteDC(dc);
    return picture;
}

TEST(PaletteRows, FilmSizesGiveThePixelsThatPlotDraws) {
    std::mt19937 random(19);
    for (const Case &c : kCases) {
        // Each axis is judged on its own, so 7 x 4 shown as 7 x 8 counts, while 7 x 3 shown as 21
        // x 9 is skipped.
        const bool filmSize = (c.outWidth == c.width || c.outWidth == 2 * c.width) &&
                              (c.outHeight == c.height || c.outHeight == 2 * c.height);
        if (!filmSize) continue;
        SCOPED_TRACE(testing::Message() << c.bits << " bits, " << c.width << " x " << c.height << " to "
                                        << c.outWidth << " x " << c.outHeight);
        Palette palette(RandomWords(c.bits, random), c.bits);
        // The bitmap is given the output size as its display size, so that the plot does the same
        // scaling that is asked of PaletteRows.
        Bitmap bitmap(c.width, c.height, c.outWidth, c.outHeight, uint32_t(c.bits), &palette.p);
        Fill(bitmap, random);
        const std::vector<uint32_t> want = Plotted(bitmap.d, c.outWidth, c.outHeight);
        ASSERT_EQ(want.size(), size_t(c.outWidth) * size_t(c.outHeight));

        vornfilm::PaletteRows rows;
        ASSERT_TRUE(rows.Set(bitmap.d, c.outWidth, c.outHeight));
        uint32_t table[256] = {};
        for (uint32_t i = 0; i < rows.Colours(); ++i) {
            const RGBQUAD &quad = rows.Colour(i);
            // Laid out byte by byte in the order of a 32-bit DIB pixel, with the spare byte zero,
            // so that whole words can be compared with the plotted ones.
            const uint8_t bytes[4] = {quad.rgbBlue, quad.rgbGreen, quad.rgbRed, 0};
            std::memcpy(&table[i], bytes, 4);
        }
        std::vector<uint32_t> got(want.size());
        for (int32_t y = 0; y < c.outHeight; ++y)
            rows.Row(y, table, got.data() + size_t(y) * size_t(c.outWidth));
        EXPECT_EQ(got, want);
    }
}

TEST(PaletteRows, OtherBitmapsAndEmptySizesAreRefused) {
    vornfilm::PaletteRows rows;
    for (uint32_t bits : {16u, 32u}) {
        Bitmap bitmap(4, 3, 4, 3, bits, nullptr);
        EXPECT_FALSE(rows.Set(bitmap.d, 4, 3)) << bits << " bits";
    }
    Palette palette({}, 8);
    Bitmap bitmap(4, 3, 4, 3, 8, &palette.p);
    // The same bitmap is accepted at a proper size first, so the two refusals that follow are due
    // to the size alone.
    EXPECT_TRUE(rows.Set(bitmap.d, 4, 3));
    EXPECT_FALSE(rows.Set(bitmap.d, 0, 3));
    EXPECT_FALSE(rows.Set(bitmap.d, 4, -1));
    VornDIB empty{};
    EXPECT_FALSE(rows.Set(empty, 4, 3));
}

} // namespace
