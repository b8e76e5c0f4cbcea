// Transparent plotting: placement and clipping against a canary-filled
// destination (every byte compared, row padding included), both
// destination orientations, depths it refuses, and seeded random cases
// against a plain per-pixel reference.
#include "support/image_fixtures.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

using image_test::Bitmap;
using image_test::Palette;

// Fill for bytes that must stay untouched. Source pixels may hold the same value, so the tests
// compare whole buffers instead of searching for it.
constexpr uint8_t kCanary = 0xC5;

// The destination after plotting `source` at (x, y) leaving out `key`,
// computed pixel by pixel in picture coordinates.
std::vector<uint8_t> Reference(const Bitmap &source, const Bitmap &target, const std::vector<uint8_t> &before,
                               int x, int y, uint8_t key) {
    // Starting from the old bytes makes row padding, clipped pixels and key pixels part of the
    // expected result without further code.
    std::vector<uint8_t> after = before;
    for (int sy = 0; sy < source.Rows(); ++sy)
        for (int sx = 0; sx < source.d.pixelWidth; ++sx) {
            // The sum is taken in 64 bits because the "far away" case passes x = INT32_MAX, where
            // adding a column of 1 would overflow an int.
            const int64_t tx = int64_t{x} + sx, ty = int64_t{y} + sy;
            if (tx < 0 || ty < 0 || tx >= target.d.pixelWidth || ty >= target.Rows()) continue;
            const auto v = static_cast<uint8_t>(image_test::GetPixel(source, sx, sy));
            if (v != key) image_test::WritePixel(target, after.data(), int(tx), int(ty), v);
        }
    return after;
}

// Each pixel takes two draws, a value and a percentage from 0 to 99, so keyPercent 0 gives no key
// pixels and 100 gives nothing else. The same seed gives the same picture.
void FillSource(const Bitmap &source, uint32_t seed, int keyPercent, uint8_t key) {
    std::mt19937 random(seed);
    for (int y = 0; y < source.Rows(); ++y)
        for (int x = 0; x < source.d.pixelWidth; ++x) {
            uint8_t v = static_cast<uint8_t>(random());
            if (int(random() % 100) < keyPercent)
                v = key;
            else if (v == key)
                v = static_cast<uint8_t>(key + 1);
            // A random value that happens to equal the key has been moved to key + 1 (0xFF wraps
            // to 0), so keys appear only at the requested rate.
            image_test::SetPixel(source, x, y, v);
        }
}

// wantResult is the number of rows left after clipping, whatever the clipped width. At y = -2 a
// source of 5 rows keeps rows 2-4 and gives 3; without any overlap it is 0.
struct Case {
    const char *name;
    int x, y;
    int32_t wantResult;
};

TEST(FastPlot, PlacementAndClippingAgainstCanary) {
    // A 7 x 5 source onto a 13 x 9 destination (rows of 16 bytes: 3 bytes of padding).
    const Case cases[] = {
        {"inside", 3, 2, 5},
        {"at the origin", 0, 0, 5},
        {"x = -3 drops source columns 0-2", -3, 1, 5},
        {"y = -2 drops the top two source rows", 2, -2, 3},
        {"bottom-right corner keeps the top-left", 10, 6, 3},
        {"clipped width 5: one group of four and one byte", 8, 0, 5},
        {"clipped width 3: three single bytes", 10, 0, 5},
        {"wholly right", 13, 0, 0},
        {"wholly left", -7, 0, 0},
        {"wholly below", 0, 9, 0},
        {"wholly above", 0, -5, 0},
        {"far away", INT32_MAX, INT32_MIN, 0},
    };
    // Key 0 is tried as well as a nonzero one, since 0 has to work as a key like any other index.
    for (const uint8_t key : {uint8_t{0}, uint8_t{0xAB}}) {
        for (const Case &c : cases) {
            Palette palette({}, 8);
            Bitmap source(7, 5, 7, 5, 8, &palette.p);
            Bitmap target(13, 9, 13, 9, 8, &palette.p);
            FillSource(source, 7, 40, key);
            VornDIB_SetTransparent(&source.d, 0x1200u | key); // only the low 8 bits count
            VornDIB_Clear(&target.d, kCanary);
            const auto before = target.Snapshot();
            const auto sourceBefore = source.Snapshot();
            EXPECT_EQ(VornDIB_FastPlot(&source.d, &target.d, c.x, c.y), c.wantResult) << c.name;
            EXPECT_EQ(target.Snapshot(), Reference(source, target, before, c.x, c.y, key))
                << c.name << " key " << int(key);
            // Plotting must leave the source bytes alone, key pixels included.
            EXPECT_EQ(source.Snapshot(), sourceBefore) << c.name;
            EXPECT_EQ(target.d.dc, nullptr) << "no device context on the transparent path";
        }
    }
}

TEST(FastPlot, TopDownDestinationKeepsTheSameRows) {
    // A 10-row source placed at y = 95 on 100 rows keeps its top five rows,
    // in rows 95-99, whichever way the destination is stored.
    for (bool topDown : {false, true}) {
        Palette palette({}, 8);
        Bitmap source(6, 10, 6, 10, 8, &palette.p);
        Bitmap target(9, 100, 9, 100, 8, &palette.p);
        FillSource(source, 11, 25, 3);
        VornDIB_SetTransparent(&source.d, 3);
        VornDIB_Clear(&target.d, kCanary);
        // A negative biHeight marks a top-down bitmap, whose first row in memory is the top one.
        // Only the header changes here, and as the target is still one uniform fill, no rows have
        // to be moved to match.
        if (topDown) target.d.header->biHeight = -100;
        const auto before = target.Snapshot();
        // 100 - 95 leaves 5 rows. Taking the wrong end of the source, or counting target rows from
        // the wrong side, would fail the comparison below.
        EXPECT_EQ(VornDIB_FastPlot(&source.d, &target.d, 2, 95), 5);
        const auto want = Reference(source, target, before, 2, 95, 3);
        EXPECT_EQ(target.Snapshot(), want) << (topDown ? "top-down" : "bottom-up");
        // The top-left pixel checked directly: it is still canary exactly where the source holds
        // the key. This relies on seed 11 not putting an opaque 0xC5 there.
        EXPECT_EQ(image_test::GetPixel(target, 2, 95) == kCanary, image_test::GetPixel(source, 0, 0) == 3);
    }
}

TEST(FastPlot, NegativeSourceHeightDrawsNothing) {
    Palette palette({}, 8);
    Bitmap source(4, 4, 4, 4, 8, &palette.p);
    Bitmap target(8, 8, 8, 8, 8, &palette.p);
    // With keyPercent 0 no pixel is transparent, so an unchanged target cannot be explained by
    // skipped keys.
    FillSource(source, 3, 0, 0);
    VornDIB_SetTransparent(&source.d, 0);
    // Flipped only after the pixels are filled. A negative height is accepted on the destination,
    // but on the source it makes the plot return 0.
    source.d.header->biHeight = -4;
    VornDIB_Clear(&target.d, kCanary);
    const auto before = target.Snapshot();
    EXPECT_EQ(VornDIB_FastPlot(&source.d, &target.d, 1, 1), 0);
    EXPECT_EQ(target.Snapshot(), before);
}

// Both sides have to be 8 bits deep. Equal depths are not enough, as the 16 and 24 bit pairs show.
TEST(FastPlot, OnlyEightBitPairsAreCopied) {
    struct Pair {
        uint32_t from, to;
    };
    for (const Pair p : {Pair{8, 32}, Pair{32, 8}, Pair{4, 8}, Pair{8, 4}, Pair{1, 8}, Pair{8, 16},
                         Pair{24, 24}, Pair{16, 16}}) {
        Palette palette({}, 8);
        Bitmap source(9, 3, 9, 3, p.from, &palette.p);
        Bitmap target(9, 3, 9, 3, p.to, &palette.p);
        // 0x5A differs from both the key 0 and the canary, so bytes copied by mistake would show
        // up.
        std::memset(source.d.pixels, 0x5A, source.Bytes());
        VornDIB_SetTransparent(&source.d, 0);
        std::memset(target.d.pixels, kCanary, target.Bytes());
        const auto before = target.Snapshot();
        EXPECT_EQ(VornDIB_FastPlot(&source.d, &target.d, 0, 0), 0) << p.from << " -> " << p.to;
        EXPECT_EQ(target.Snapshot(), before) << p.from << " -> " << p.to;
    }
    // And records without a bitmap.
    Bitmap empty;
    Palette palette({}, 8);
    Bitmap target(4, 4, 4, 4, 8, &palette.p);
    // The empty record is given a key too, so both calls below, with it as source and then as
    // destination, are made with the transparent flag set.
    VornDIB_SetTransparent(&empty.d, 0);
    EXPECT_EQ(VornDIB_FastPlot(&empty.d, &target.d, 0, 0), 0);
    Bitmap source(4, 4, 4, 4, 8, &palette.p);
    VornDIB_SetTransparent(&source.d, 0);
    EXPECT_EQ(VornDIB_FastPlot(&source.d, &empty.d, 0, 0), 0);
}

TEST(FastPlot, TransparencyOutlivesDiscardAndCreate) {
    Palette palette({}, 8);
    Bitmap source(4, 4, 4, 4, 8, &palette.p);
    // The index is stored whole, but plotting compares only its low byte: 0x1FF acts as key 0xFF.
    // So the 0xFF pixel below is skipped and the target keeps 0x33, while 0x01 is copied.
    VornDIB_SetTransparent(&source.d, 0x1FF);
    VornDIB_Discard(&source.d);
    VornDIB_Create(&source.d, 2, 1, 2, 1, 8, &palette.p);
    EXPECT_EQ(source.d.transparentFlag, 1u);
    EXPECT_EQ(source.d.transparentIndex, 0x1FFu);
    image_test::SetPixel(source, 0, 0, 0xFF);
    image_test::SetPixel(source, 1, 0, 0x01);
    Bitmap target(2, 1, 2, 1, 8, &palette.p);
    VornDIB_Clear(&target.d, 0x33);
    EXPECT_EQ(VornDIB_FastPlot(&source.d, &target.d, 0, 0), 1);
    EXPECT_EQ(image_test::GetPixel(target, 0, 0), 0x33u);
    EXPECT_EQ(image_test::GetPixel(target, 1, 0), 0x01u);
}

TEST(FastPlot, RandomCasesMatchTheReference) {
    std::mt19937 random(0x5EED);
    for (int round = 0; round < 400; ++round) {
        const int sw = 1 + int(random() % 140), sh = 1 + int(random() % 12);
        const int tw = 1 + int(random() % 150), th = 1 + int(random() % 12);
        // x runs from -sw - 5 to tw + 4, so some rounds miss the target on either side. With sw =
        // 7 and tw = 13 the remainder is 0-29 and x is -12 to 17. y works the same way with a
        // margin of 3.
        const int x = int(random() % uint32_t(tw + sw + 10)) - sw - 5;
        const int y = int(random() % uint32_t(th + sh + 6)) - sh - 3;
        const auto key = static_cast<uint8_t>(random());
        // 0, 50 or 100 percent: no keys, a mixture, or a source that is all key.
        const int keyPercent = int(random() % 3) * 50;
        const bool topDown = random() % 2;
        Palette palette({}, 8);
        Bitmap source(sw, sh, sw, sh, 8, &palette.p);
        Bitmap target(tw, th, tw, th, 8, &palette.p);
        FillSource(source, uint32_t(round), keyPercent, key);
        VornDIB_SetTransparent(&source.d, key);
        // The target has its own generator. Each round thus takes the same nine draws from the
        // main one whatever the bitmap sizes, and later rounds do not shift when the fill changes.
        std::mt19937 fill(uint32_t(round) * 3u);
        for (size_t i = 0; i < target.Bytes(); ++i)
            target.d.pixels[i] = static_cast<uint8_t>(fill());
        if (topDown) target.d.header->biHeight = -th;
        const auto before = target.Snapshot();
        const int32_t result = VornDIB_FastPlot(&source.d, &target.d, x, y);
        const bool overlaps = x < tw && x + sw > 0 && y < th && y + sh > 0;
        // The result counts the overlapping rows, not the pixels written, so an all-key source
        // still reports them. For y = -2, sh = 5 and th = 9 it is min(3, 9) - max(-2, 0) = 3.
        EXPECT_EQ(result, overlaps ? std::min(y + sh, th) - std::max(y, 0) : 0) << "round " << round;
        ASSERT_EQ(target.Snapshot(), Reference(source, target, before, x, y, key))
            << "round " << round << ": " << sw << "x" << sh << " at " << x << "," << y << " onto " << tw
            << "x" << th << (topDown ? " top-down" : "");
    }
}

} // namespace
