// Films opened for image plugins: which are refused and why, the pixel
// limit, and frames drawn top row first in the palette's colours.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <vornfilm/writer.hpp>

#include "film_frames.hpp"

namespace {

using vornfilm::desktop::FilmFrames;

// One frame of zero bytes, so each pixel takes palette entry 0. The shifts go into the film
// unchanged; a shift of 2 doubles that side on display, so a width of 4729 is shown 9458 wide.
std::vector<uint8_t> BlankFilm(int32_t width, int32_t height, int32_t xShift, int32_t yShift) {
    vornfilm::FilmDescription film;
    film.width = width, film.height = height, film.bitsPerPixel = 1;
    film.xShift = xShift, film.yShift = yShift;
    film.palette = {0, 0xffffff00};
    // One bit per pixel keeps the biggest cases small: 4730 pixels fit in about 592 bytes a row,
    // while the same row at display size would need 37,840 bytes in four-byte pixels.
    const std::vector<vornfilm::FramePixels> frames{
        vornfilm::FramePixels(size_t(vornfilm::FrameRowBytes(1, width)) * size_t(height), 0)};
    return vornfilm::WriteFilm(film, frames);
}

TEST(FilmFrames, OpensWithinTheLimitsAndSaysWhyNot) {
    // overLimit is compared only for films that open, and reason only for those refused, where it
    // need be just a part of the message.
    struct Case {
        const char *name;
        int32_t width, height, xShift, yShift; // 0 x 0: bytes that are no film
        bool opens, overLimit;
        const char *reason;
    };
    // 89,478,485 pixels earn a warning, twice as many are refused.
    const Case cases[] = {
        {"no film", 0, 0, 0, 0, false, false, "not a film"},
        {"small", 16, 8, 0, 0, true, false, ""},
        {"just under the limit", 4729, 4730, 2, 2, true, false, ""}, // 9458 x 9460
        {"just over the limit", 4730, 4730, 2, 2, true, true, ""},   // 9460 x 9460
        {"just under twice", 6688, 6689, 2, 2, true, true, ""},      // 13376 x 13378
        {"just over twice", 6689, 6689, 2, 2, false, false, "over twice the limit of 89478485"},
        {"wider than a bitmap", 8193, 1, 2, 0, false, false, "frame size 16386 x 1 cannot be shown"},
    };
    // The limits count display pixels: 9458 x 9460 is 89,472,680, under the limit, and 9460 x 9460
    // is 89,491,600, over it. Twice the limit is 178,956,970, which falls between 13376 x 13378
    // (178,944,128) and 13378 x 13378 (178,970,884).
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> bytes = c.width ? BlankFilm(c.width, c.height, c.xShift, c.yShift)
                                                   : std::vector<uint8_t>{'R', 'A', 'T', 'E', 0, 0, 0, 0};
        std::string reason;
        // Starts as the opposite of the expected answer, so a film that opens passes only if Open
        // sets the flag itself.
        bool overLimit = !c.overLimit;
        const auto frames = FilmFrames::Open(bytes, reason, overLimit);
        EXPECT_EQ(frames != nullptr, c.opens);
        if (c.opens) {
            EXPECT_EQ(overLimit, c.overLimit);
            EXPECT_EQ(frames->FrameCount(), 1);
        } else {
            EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
        }
    }
}

TEST(FilmFrames, DrawsTopRowFirstInThePalettesColours) {
    vornfilm::FilmDescription film;
    film.width = 3, film.height = 2, film.bitsPerPixel = 8;
    film.rate = {true, vornfilm::RateForm::Hundredths, 4, 1};
    // The middle byte is masked because i * 5 would otherwise spill into the top byte. Index 60
    // gives 180, 300 & 255 = 44 and 195 from the top down.
    for (uint32_t i = 0; i < 256; ++i) // blue, green, red from the top byte down
        film.palette.push_back((i * 3) << 24 | (i * 5 & 255) << 16 | (255 - i) << 8);
    // Rows top first; frame 1 holds other indices.
    const std::vector<vornfilm::FramePixels> frames{{1, 2, 3, 4, 5, 6}, {10, 20, 30, 40, 50, 60}};
    const std::vector<uint8_t> bytes = vornfilm::WriteFilm(film, frames);
    std::string reason;
    bool overLimit = true;
    const auto opened = FilmFrames::Open(bytes, reason, overLimit);
    ASSERT_TRUE(opened) << reason;
    EXPECT_EQ(opened->PeriodMs(), 40);
    for (int frame = 0; frame < 2; ++frame) {
        SCOPED_TRACE(frame);
        const size_t stride = 3 * 4 + 5; // rows with a margin
        // The 0xee filling shows a write into the five margin bytes after each row's twelve.
        std::vector<uint8_t> out(stride * 2, 0xee);
        ASSERT_TRUE(opened->Draw(frame, out.data(), stride));
        for (size_t y = 0; y < 2; ++y) {
            for (size_t x = 0; x < 3; ++x) {
                const uint32_t i = frames[size_t(frame)][y * 3 + x];
                const uint8_t *p = &out[y * stride + x * 4];
                // A drawn pixel is red, green, blue and 255 in memory, the reverse of the palette
                // word's order.
                EXPECT_EQ(p[0], uint8_t(255 - i)) << x << "," << y;
                EXPECT_EQ(p[1], uint8_t(i * 5)) << x << "," << y;
                EXPECT_EQ(p[2], uint8_t(i * 3)) << x << "," << y;
                EXPECT_EQ(p[3], 255) << x << "," << y;
            }
            for (size_t b = 3 * 4; b < stride; ++b)
                EXPECT_EQ(out[y * stride + b], 0xee) << "the margin of row " << y;
        }
    }
    // Room for two rows of 16 bytes, so only the frame number can be the cause of the refusal; the
    // film has frames 0 and 1.
    std::vector<uint8_t> out(64);
    EXPECT_FALSE(opened->Draw(2, out.data(), 16));
    EXPECT_FALSE(opened->Draw(-1, out.data(), 16));
}

} // namespace
