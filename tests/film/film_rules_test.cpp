// The film rules: what loading works out from the chunks, and every film it
// refuses, as the film checker reports them.
#include "film/film_rules.hpp"
#include "support/film_parts.hpp"
#include "support/film_test_support.hpp"

#include <vornfilm/film_check.hpp>

#include <gtest/gtest.h>

namespace {

using namespace vornfilm::detail;
using filmtest::Assemble;
using filmtest::EightBitFilm;
using filmtest::FilmParts;
using filmtest::HeapBytes;

// Runs the public checker on a heap copy of exactly the file's length.
vornfilm::FilmCheck Check(const std::vector<uint8_t> &file) {
    HeapBytes copy(file);
    return vornfilm::CheckFilm(copy.data(), uint32_t(copy.size()));
}

// Form 0 gives value * 10, form 1 gives 1000 / value and form 2 gives value * 1000 / divisor;
// another form gives 125. A zero value in form 1 or a zero divisor in form 2 yields 0. Form 0
// wraps at 32 bits: 0x1999999A * 10 is 2^32 + 4, so 4 remains. Form 2 is capped instead.
TEST(FilmRules, FramePeriodFromRate) {
    struct Case {
        uint32_t form, value, divisor;
        int32_t want;
    };
    const Case cases[] = {
        {0, 12, 0, 120},        {1, 25, 0, 40},
        {1, 3, 0, 333},         {2, 1, 15, 66},
        {1, 7, 0, 142},         {1, 6, 0, 166}, // fractions of .857 and .667: truncated, not rounded
        {1, 0, 0, 0},           {2, 5, 0, 0},
        {2, 3, 2, 1500},        {7, 5, 5, 125},
        {0, 0x80000000u, 0, 0},                                 // 32-bit product wraps
        {0, 0x1999999Au, 0, 4}, {2, 0xFFFFFFFFu, 1, INT32_MAX}, // beyond 32 bits: the largest value
    };
    for (const Case &c : cases)
        EXPECT_EQ(FramePeriodFromRate(c.form, c.value, c.divisor), c.want) << c.form << " " << c.value;
}

// Each side is shifted right by its count, and the display side is twice the result once the shift
// is 2 or more: 640 >> 2 = 160 is shown as 320, while 512 >> 1 = 256 stays 256. A shift of 33
// moves by one bit only, yet still doubles, since the doubling looks at the unreduced value.
TEST(FilmRules, FrameGeometryFromShifts) {
    struct Case {
        int32_t sourceWidth, sourceHeight, xShift, yShift;
        FrameGeometry want; // width, height, display width, display height
    };
    const Case cases[] = {
        {640, 512, 2, 1, {160, 256, 320, 256}},    {640, 512, 0, 3, {640, 64, 640, 128}},
        {-640, 512, 2, 0, {-160, 512, -320, 512}}, // arithmetic shift keeps the sign
        {640, 512, 33, 32, {320, 512, 640, 1024}}, // counts modulo 32, doubling by the whole value
        {640, 512, -1, 0, {0, 512, 0, 512}},       // -1 shifts by 31 and counts as large
    };
    for (const Case &c : cases) {
        const FrameGeometry got = ComputeFrameGeometry(c.sourceWidth, c.sourceHeight, c.xShift, c.yShift);
        EXPECT_EQ(got.frameWidth, c.want.frameWidth) << c.xShift;
        EXPECT_EQ(got.frameHeight, c.want.frameHeight) << c.yShift;
        EXPECT_EQ(got.frameDisplayWidth, c.want.frameDisplayWidth) << c.xShift;
        EXPECT_EQ(got.frameDisplayHeight, c.want.frameDisplayHeight) << c.yShift;
    }
}

// The words stored and the colours used differ only at 8 bits (bppLog2 3) without flag 0x80: 16
// words for 256 colours. The 0x7F case sets every other low bit to show that they have no effect.
// The colour count depends on the depth alone.
TEST(FilmRules, PaletteWordsByDepthAndFlag) {
    struct Case {
        uint32_t bppLog2, flags, words, colours;
    };
    const Case cases[] = {{0, 0x80, 2, 2},    {2, 0x80, 16, 16}, {3, 0, 16, 256},    {3, 0x80, 256, 256},
                          {3, 0x7F, 16, 256}, {4, 0, 256, 256},  {5, 0x80, 256, 256}};
    for (const Case &c : cases) {
        EXPECT_EQ(PaletteWordCount(c.bppLog2, c.flags), c.words) << c.bppLog2 << " " << c.flags;
        EXPECT_EQ(PaletteColourCount(c.bppLog2), c.colours) << c.bppLog2;
    }
}

// Follows the shifts through to the geometry: 32 >> 2 = 8 is doubled to 16 for display, but 8 >> 1
// = 4 is not doubled, because a shift of 1 is below the doubling limit.
TEST(FilmRules, LayoutOfALoadableFilm) {
    FilmParts parts = EightBitFilm();
    parts.pale[4] = 3; // xShiftSub
    parts.pale[5] = 2; // xShiftAdd: xShift = 3 + 2 - 3 = 2
    parts.pale[6] = 1;
    parts.sourceWidth = 32;
    parts.sourceHeight = 8;
    parts.bodyFlags = 0xC;
    const HeapBytes file(Assemble(parts));
    const FilmVerdict verdict = CheckFilmData(file.span().data(), uint32_t(file.size()));
    // Stops here on a refusal, so that the checks below only read the layout of an accepted film.
    ASSERT_EQ(verdict.fault, FilmFault::None);
    const FilmLayout &layout = verdict.layout;
    EXPECT_EQ(layout.xShift, 2);
    EXPECT_EQ(layout.yShift, 1);
    EXPECT_EQ(layout.bitsPerPixel, 8);
    EXPECT_EQ(layout.geometry.frameWidth, 8);
    EXPECT_EQ(layout.geometry.frameDisplayWidth, 16);
    EXPECT_EQ(layout.geometry.frameHeight, 4);
    EXPECT_EQ(layout.geometry.frameDisplayHeight, 4);
    EXPECT_EQ(layout.frameCount, 2u);
    EXPECT_EQ(layout.paletteWordCount, 256u);
    EXPECT_EQ(layout.bodyFlags, 0xCu);
    EXPECT_TRUE(layout.hasRate);
    EXPECT_EQ(layout.rateValue, 25u);
}

TEST(FilmCheck, LoadableFilmsAndTheirChunks) {
    struct Case {
        const char *name;
        // Edits a fresh EightBitFilm before it is assembled, so no case sees another's change.
        std::function<void(FilmParts &)> change;
        std::vector<std::string> tags;
    };
    const Case cases[] = {
        {"as made", [](FilmParts &) {}, {"RATE", "PALE", "ZOLF"}},
        {"no RATE", [](FilmParts &p) { p.hasRate = false; }, {"PALE", "ZOLF"}},
        {"unknown rate form, 4 bytes more",
         [](FilmParts &p) {
             // Three words in place of two. Neither the form nor the extra length makes the film
             // unloadable.
             p.rate = {9, 1, 2};
         },
         {"RATE", "PALE", "ZOLF"}},
        {"other chunks passed over, a second RATE after the first",
         [](FilmParts &p) {
             // These go ahead of the film's own RATE. The three data bytes of ANNO also make the
             // next chunk's offset depend on rounding up.
             p.before = {{"ANNO", {1, 2, 3}}, {"RATE", filmtest::Words({0, 4})}};
         },
         {"ANNO", "RATE", "RATE", "PALE", "ZOLF"}},
        {"no frames", [](FilmParts &p) { p.frames.clear(); }, {"RATE", "PALE", "ZOLF"}},
        {"16 base colours at 8 bits",
         [](FilmParts &p) {
             // Seven leading words, then the colours. With pale[2] at 0 the film needs 16 colour
             // words instead of 256, so the chunk is cut to match.
             p.pale.resize(7 + 16);
             p.pale[2] = 0;
         },
         {"RATE", "PALE", "ZOLF"}},
    };
    for (const Case &c : cases) {
        FilmParts parts = EightBitFilm();
        c.change(parts);
        std::vector<uint8_t> file = Assemble(parts);
        file.insert(file.end(), {0, 0, 0, 0, 0, 0}); // slack behind the last chunk, as a larger block has
        const vornfilm::FilmCheck check = Check(file);
        EXPECT_TRUE(check.loadable) << c.name << ": " << check.reason;
        EXPECT_EQ(check.reason, "") << c.name;
        std::vector<std::string> tags;
        for (const auto &chunk : check.chunks)
            tags.push_back(chunk.tag);
        // The slack must not show up as a chunk: the list ends with ZOLF.
        EXPECT_EQ(tags, c.tags) << c.name;
        ASSERT_FALSE(check.chunks.empty());
        EXPECT_EQ(check.chunks[0].offset, 0u);
        // A chunk takes 8 header bytes plus its data, rounded up to a multiple of 4. For ANNO at
        // offset 0 with 3 bytes: (0 + 3 + 8 + 3) & ~3 = 12.
        for (size_t i = 1; i < check.chunks.size(); ++i)
            EXPECT_EQ(check.chunks[i].offset,
                      (check.chunks[i - 1].offset + check.chunks[i - 1].dataSize + 8 + 3) & ~3u);
    }
}

// Each case damages its own copy of a loadable film, and the reason has to match as a whole, so
// rewording a message means changing the shared case list too.
TEST(FilmCheck, EveryRefusalHasItsReason) {
    for (const filmtest::RefusalCase &c : filmtest::RefusalCases()) {
        FilmParts parts = EightBitFilm();
        c.damage(parts);
        const vornfilm::FilmCheck check = Check(Assemble(parts));
        EXPECT_FALSE(check.loadable) << c.reason;
        EXPECT_EQ(check.reason, c.reason);
    }
}

// Ties the writer to the loading rules: what it produces at each depth must be accepted and must
// give back the description it was made from.
TEST(FilmCheck, WriterFilmsOfEveryDepthAreLoadable) {
    for (int depth : {1, 4, 8, 16, 32}) {
        vornfilm::FilmDescription film;
        film.width = 13;
        film.height = 5;
        film.bitsPerPixel = depth;
        // The description's width is the one after the shift: the layout reports 13 again, and 26
        // for display because a shift of 2 doubles it.
        film.xShift = 2;
        film.rate = {true, vornfilm::RateForm::Ratio, 1, 15};
        // The frame size follows the depth, one packed row times five rows. All three frames are
        // equal, yet the frame count must still come out as 3.
        const std::vector<vornfilm::FramePixels> frames(
            3, vornfilm::FramePixels(vornfilm::FrameRowBytes(depth, 13) * 5, 0x5A));
        const HeapBytes file(vornfilm::WriteFilm(film, frames));
        const FilmVerdict verdict = CheckFilmData(file.span().data(), uint32_t(file.size()));
        EXPECT_EQ(verdict.fault, FilmFault::None) << depth;
        EXPECT_EQ(verdict.layout.frameCount, 3u);
        EXPECT_EQ(verdict.layout.bitsPerPixel, depth);
        EXPECT_EQ(verdict.layout.geometry.frameWidth, 13);
        EXPECT_EQ(verdict.layout.geometry.frameDisplayWidth, 26);
    }
}

} // namespace
