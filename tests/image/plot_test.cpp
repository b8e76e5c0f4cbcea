// Plot and opaque FastPlot on real bitmaps: every pair of depths, scaled
// from pixel to display size, clipped, with the destination's every byte
// checked against a canary fill.
#include "support/image_fixtures.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace {

using image_test::Bitmap;
using image_test::Palette;

// Colours whose channels are 0 or 255 survive every depth exactly (0xRRGGBB).
constexpr uint32_t kColours[8] = {0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00,
                                  0x0000FF, 0xFFFF00, 0x00FFFF, 0xFF00FF};

uint32_t Word(uint32_t rgb) { // palette word: blue, green, red, spare
    return ((rgb & 0xFF) << 24) | (((rgb >> 8) & 0xFF) << 16) | (((rgb >> 16) & 0xFF) << 8);
}

// Source palettes list the colours from entry 0; destination palettes at
// other entries, among far-off greys, so a wrong match shows.
std::vector<uint32_t> Words(int bits, bool destination) {
    if (bits == 1)
        return destination ? std::vector<uint32_t>{Word(0xFFFFFF), 0}
                           : std::vector<uint32_t>{0, Word(0xFFFFFF)};
    std::vector<uint32_t> words(size_t(1) << bits, 0x80808000u);
    for (size_t i = 0; i < 8; ++i)
        words[destination ? words.size() - 1 - 2 * i : i] = Word(kColours[i]);
    return words;
}

int ColourAt(int bits, int x, int y) {
    return bits == 1 ? (x + y) % 2 : (x + 3 * y) % 8;
}

// The expected raw value of a colour in a destination of the library's layouts.
uint32_t Encode(int bits, uint32_t rgb) {
    const bool r = rgb & 0xFF0000, g = rgb & 0xFF00, b = rgb & 0xFF;
    switch (bits) {
    case 1:
        return (int(r) + int(g) + int(b)) >= 2 ? 0 : 1; // nearest of white (0) and black (1)
    case 4:
    case 8: {
        const auto words = Words(bits, true);
        for (size_t i = 0; i < words.size(); ++i)
            if (words[i] == Word(rgb)) return uint32_t(i);
        return 0xFFFF;
    }
    case 16:
        return (r ? 0x001Fu : 0) | (g ? 0x03E0u : 0) | (b ? 0x7C00u : 0); // red low
    default:
        return (r ? 0x0000FFu : 0) | (g ? 0x00FF00u : 0) | (b ? 0xFF0000u : 0);
    }
}

void FillSource(const Bitmap &source, int bits) {
    for (int y = 0; y < source.Rows(); ++y)
        for (int x = 0; x < source.d.pixelWidth; ++x) {
            const int colour = ColourAt(bits, x, y);
            image_test::SetPixel(source, x, y, bits <= 8 ? uint32_t(colour) : Encode(bits, kColours[colour]));
        }
}

TEST(Plot, EveryDepthPairDoubledAndClipped) {
    const int depths[] = {1, 4, 8, 16, 24, 32};
    for (int from : depths) {
        Palette sourcePalette(Words(from <= 8 ? from : 8, false), from <= 8 ? from : 8);
        // 5 x 3 pixels shown at 10 x 6: every pixel doubled both ways.
        Bitmap source(5, 3, 10, 6, uint32_t(from), from <= 8 ? &sourcePalette.p : nullptr);
        ASSERT_NE(source.d.pixels, nullptr);
        FillSource(source, from);
        for (int to : depths) {
            Palette targetPalette(Words(to <= 8 ? to : 8, true), to <= 8 ? to : 8);
            Bitmap target(9, 7, 9, 7, uint32_t(to), to <= 8 ? &targetPalette.p : nullptr);
            std::memset(target.d.pixels, 0xA5, target.Bytes());
            auto want = target.Snapshot();
            const HDC dc = VornDIB_GetDC(&target.d);
            const int x0 = -3, y0 = 2; // clipped on the left and at the bottom
            const int32_t lines = VornDIB_Plot(&source.d, dc, x0, y0);
            VornDIB_ReleaseDC(&target.d);
            // Windows makes no section with masks at 24 bits: such a source is
            // refused, and drawing into such a destination does not reach its pixels.
            EXPECT_EQ(lines, from == 24 ? 0 : 3) << from << " -> " << to;
            if (from != 24 && to != 24)
                for (int y = 0; y < 7; ++y)
                    for (int x = 0; x < 9; ++x) {
                        if (x < x0 || x >= x0 + 10 || y < y0 || y >= y0 + 6) continue;
                        const uint32_t rgb = kColours[ColourAt(from, (x - x0) / 2, (y - y0) / 2)];
                        image_test::WritePixel(target, want.data(), x, y, Encode(to, rgb));
                    }
            EXPECT_EQ(target.Snapshot(), want) << from << " -> " << to;
        }
    }
}

TEST(Plot, ShrinkingDisplayKeepsLastColumnAndFirstRow) {
    // 4 x 4 pixels shown at 2 x 2, onto a 32-bit bitmap: each 2 x 2 block
    // shows its top-right pixel.
    Bitmap source(4, 4, 2, 2, 32, nullptr);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            image_test::SetPixel(source, x, y, uint32_t(0x10 * y + x));
    Bitmap target(3, 3, 3, 3, 32, nullptr);
    VornDIB_Clear(&target.d, 0xDEAD);
    const HDC dc = VornDIB_GetDC(&target.d);
    EXPECT_EQ(VornDIB_Plot(&source.d, dc, 1, 1), 4);
    VornDIB_ReleaseDC(&target.d);
    const uint32_t want[3][3] = {{0xDEAD, 0xDEAD, 0xDEAD}, {0xDEAD, 0x01, 0x03}, {0xDEAD, 0x21, 0x23}};
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(image_test::GetPixel(target, x, y), want[y][x]) << x << "," << y;
}

TEST(Plot, DestinationCoordinatesAreItsDisplayUnits) {
    // The destination shows 6 x 4 pixels at 12 x 8: plotting at display (4, 2)
    // lands on pixel (2, 1), and a 4 x 2 source covers 2 x 1 pixels.
    Bitmap source(4, 2, 4, 2, 32, nullptr);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            image_test::SetPixel(source, x, y, uint32_t(1 + x + 0x10 * y));
    Bitmap target(6, 4, 12, 8, 32, nullptr);
    VornDIB_Clear(&target.d, 0);
    EXPECT_EQ(VornDIB_FastPlot(&source.d, &target.d, 4, 2), TRUE);
    auto want = std::vector<uint32_t>(24, 0);
    want[1 * 6 + 2] = 0x02; // first row of the pair, last column of each pair
    want[1 * 6 + 3] = 0x04;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x)
            EXPECT_EQ(image_test::GetPixel(target, x, y), want[size_t(y * 6 + x)]) << x << "," << y;
}

TEST(Plot, OpaqueFastPlotDrawsEveryValueAndReturnsTheRelease) {
    Palette palette({}, 8);
    Bitmap source(3, 2, 3, 2, 8, &palette.p);
    VornDIB_Clear(&source.d, 0x2A);
    image_test::SetPixel(source, 1, 1, 0);
    Bitmap target(4, 4, 4, 4, 8, &palette.p);
    VornDIB_Clear(&target.d, 0x77);
    source.d.transparentIndex = 0x2A; // no effect while the flag is clear
    EXPECT_EQ(VornDIB_FastPlot(&source.d, &target.d, 1, 1), TRUE) << "the last release deletes the context";
    EXPECT_EQ(target.d.dcRefCount, 0);
    EXPECT_EQ(image_test::GetPixel(target, 1, 1), 0x2Au);
    EXPECT_EQ(image_test::GetPixel(target, 2, 2), 0u);
    EXPECT_EQ(image_test::GetPixel(target, 0, 0), 0x77u);
    // With the destination's context already held, the result is the count still held.
    const HDC held = VornDIB_GetDC(&target.d);
    EXPECT_EQ(VornDIB_FastPlot(&source.d, &target.d, 0, 0), 1);
    EXPECT_EQ(target.d.dc, held);
    EXPECT_EQ(image_test::GetPixel(target, 0, 0), 0x2Au);
    VornDIB_ReleaseDC(&target.d);
}

TEST(Plot, EmptyRecordsDrawNothing) {
    Bitmap empty;
    Bitmap target(4, 4, 4, 4, 32, nullptr);
    VornDIB_Clear(&target.d, 5);
    const auto before = target.Snapshot();
    const HDC dc = VornDIB_GetDC(&target.d);
    EXPECT_EQ(VornDIB_Plot(&empty.d, dc, 0, 0), 0);
    EXPECT_EQ(VornDIB_Plot(&target.d, nullptr, 0, 0), 0);
    VornDIB_ReleaseDC(&target.d);
    EXPECT_EQ(target.Snapshot(), before);
}

} // namespace
