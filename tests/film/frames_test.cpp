// VornFilm_GetDIB: the worked example, the frame cache, the bitmap it makes,
// and what it leaves alone.
#include <vornfilm/vornfilm.h>

#include "image/bitmap_workspace.hpp"
#include "support/film_parts.hpp"
#include "support/loaded_film.hpp"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using filmtest::Assemble;
using filmtest::EightBitFilm;
using filmtest::FilmParts;
using filmtest::LoadedFilm;

const std::vector<uint8_t> kWorkedExample = {0x0C, 0x00, 0x00, 0x00, 0x00, 0x0A,
                                             0x04, 0x14, 0x58, 0x20, 0x01, 0x40};

// A film whose frames are the compressed frames given, at a depth and size.
std::vector<uint8_t> FilmOf(std::vector<std::vector<uint8_t>> frames, uint32_t bppLog2, int32_t width,
                            int32_t height) {
    FilmParts parts = EightBitFilm();
    parts.pale[3] = parts.pale[4] = bppLog2;
    if (bppLog2 == 2) parts.pale.resize(7 + 16);
    parts.sourceWidth = width;
    parts.sourceHeight = height;
    parts.frames = std::move(frames);
    return Assemble(parts);
}

TEST(GetDIB, WorkedExampleAtEightAndFourBits) {
    struct Case {
        uint32_t bppLog2;
        int32_t width;
        std::vector<uint8_t> topFirst;
    };
    const Case cases[] = {
        {3, 4, {0x05, 0x05, 0x05, 0x05, 0x05, 0x05, 0x05, 0x09}},
        {2, 8, {0x50, 0x50, 0x50, 0x50, 0x50, 0x50, 0x50, 0x90}},
    };
    for (const Case &c : cases) {
        LoadedFilm loaded(FilmOf({kWorkedExample}, c.bppLog2, c.width, 2));
        ASSERT_EQ(loaded.film.frameCount, 1);
        EXPECT_EQ(VornFilm_GetDIB(&loaded.film, 0), &loaded.film.bitmap);
        ASSERT_NE(loaded.film.bitmap.pixels, nullptr);
        EXPECT_EQ(loaded.film.decodedFrame, 0);
        EXPECT_EQ(loaded.TopFirst(4), c.topFirst) << c.bppLog2;
        // The bottom row of the picture is the first row in memory.
        EXPECT_EQ(loaded.film.bitmap.pixels[3], c.topFirst[7]);
    }
}

TEST(GetDIB, FirstRequestMakesTheBitmapAndTheCacheHoldsTheFrame) {
    FilmParts parts = EightBitFilm();
    parts.pale[5] = 2; // x shift 2: shown twice as wide
    parts.sourceWidth = 32;
    LoadedFilm loaded(Assemble(parts));
    VornFilm &film = loaded.film;
    ASSERT_EQ(film.frameWidth, 8);
    ASSERT_EQ(film.frameDisplayWidth, 16);
    EXPECT_EQ(film.bitmap.pixels, nullptr);
    VornFilm_GetDIB(&film, 0);
    ASSERT_NE(film.bitmap.pixels, nullptr);
    EXPECT_EQ(film.bitmap.pixelWidth, 8);
    EXPECT_EQ(film.bitmap.pixelHeight, 4);
    EXPECT_EQ(film.bitmap.displayWidth, 16);
    EXPECT_EQ(film.bitmap.displayHeight, 4);
    EXPECT_EQ(film.bitmap.header->biBitCount, 8);
    EXPECT_EQ(film.bitmap.palette, &film.filmPalette);
    EXPECT_EQ(loaded.TopFirst(8), std::vector<uint8_t>(32, 1));

    // The same frame again: no decode (a mark in the pixels survives).
    uint8_t *const pixels = film.bitmap.pixels;
    pixels[0] = 0x77;
    VornFilm_GetDIB(&film, 0);
    EXPECT_EQ(pixels[0], 0x77);
    // Another frame: decoded into the same bitmap.
    VornFilm_GetDIB(&film, 1);
    EXPECT_EQ(film.bitmap.pixels, pixels);
    EXPECT_EQ(film.decodedFrame, 1);
    std::vector<uint8_t> ramp(32);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = uint8_t(i * 3);
    EXPECT_EQ(loaded.TopFirst(8), ramp);
    VornFilm_GetDIB(&film, 0);
    EXPECT_EQ(pixels[0], 1);

    // Discard releases the table and the bitmap but leaves the plain fields
    // and the body: only Init makes the record forget the cached frame.
    HGLOBAL body = film.body;
    VornFilm_Discard(&film);
    EXPECT_EQ(film.frames, nullptr);
    EXPECT_EQ(film.bitmap.pixels, nullptr);
    EXPECT_EQ(film.decodedFrame, 0);
    EXPECT_EQ(film.frameCount, 2);
    EXPECT_EQ(film.frameWidth, 8);
    EXPECT_EQ(film.body, body);
    EXPECT_EQ(VornFilm_GetDIB(&film, 0), &film.bitmap);
    EXPECT_EQ(film.bitmap.pixels, nullptr);
}

TEST(GetDIB, FramesAfterTheFirstDecodeInTheWorkspaceOfTheFirst) {
    using vornfilm::image::HeldWorkspace;
    LoadedFilm loaded(Assemble(EightBitFilm()));
    VornFilm &film = loaded.film;
    std::vector<uint8_t> ramp(32);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = uint8_t(i * 3);
    const std::vector<uint8_t> ones(32, 1);

    VornFilm_GetDIB(&film, 0);
    const vornfilm::image::BitmapWorkspace first = HeldWorkspace(film.bitmap);
    ASSERT_NE(first.block, nullptr);
    for (const int32_t frame : {1, 0, 1}) {
        VornFilm_GetDIB(&film, frame);
        EXPECT_EQ(loaded.TopFirst(8), frame == 0 ? ones : ramp) << frame;
        EXPECT_EQ(HeldWorkspace(film.bitmap).block, first.block) << frame;
        EXPECT_EQ(HeldWorkspace(film.bitmap).bytes, first.bytes) << frame;
    }

    // A copy of the record with a bitmap of its own, as hosts make for
    // threads, decodes in a workspace of its own.
    VornFilm copy = film;
    VornDIB_Init(&copy.bitmap);
    copy.decodedFrame = -1;
    VornFilm_GetDIB(&copy, 0);
    const vornfilm::image::BitmapWorkspace own = HeldWorkspace(copy.bitmap);
    EXPECT_NE(own.block, nullptr);
    EXPECT_NE(own.block, first.block);
    EXPECT_EQ(HeldWorkspace(film.bitmap).block, first.block);
    EXPECT_EQ(std::vector<uint8_t>(copy.bitmap.pixels, copy.bitmap.pixels + 32), ones);
    EXPECT_EQ(loaded.TopFirst(8), ramp);
    VornDIB_Discard(&copy.bitmap);
}

TEST(GetDIB, FrameEntriesOutsideTheBodyBlockAreNotFollowed) {
    // The host may write the frame table, bodySize and even body; only the
    // body block's own size bounds what is read, before and after a decode.
    LoadedFilm loaded(Assemble(EightBitFilm()));
    VornFilm &film = loaded.film;
    const std::vector<uint8_t> ones(32, 1);
    VornFilm_GetDIB(&film, 0);
    ASSERT_EQ(loaded.TopFirst(8), ones);
    const VornFilmFrame kept = film.frames[1];
    const uint32_t bodySize = film.bodySize;

    struct Case {
        const char *name;
        int32_t offset;
        uint32_t bodySize;
    };
    const Case cases[] = {
        {"entry past the block", int32_t(bodySize) - kept.frameLength + 1, bodySize},
        {"entry past the block, bodySize raised to cover it", int32_t(bodySize), bodySize + 1000},
    };
    for (const Case &c : cases) {
        film.frames[1].frameOffset = c.offset;
        film.bodySize = c.bodySize;
        VornFilm_GetDIB(&film, 1);
        EXPECT_EQ(film.decodedFrame, 0) << c.name;
        EXPECT_EQ(loaded.TopFirst(8), ones) << c.name;
    }
    film.frames[1] = kept;
    film.bodySize = bodySize;

    // Another body, too short for frame 1: its own size counts, not the
    // size of the body decoded from before.
    const HGLOBAL body = film.body;
    const HGLOBAL shorter = GlobalAlloc(GMEM_MOVEABLE, SIZE_T(kept.frameOffset) + 4);
    ASSERT_NE(shorter, nullptr);
    std::memcpy(GlobalLock(shorter), GlobalLock(body), size_t(kept.frameOffset) + 4);
    GlobalUnlock(shorter);
    GlobalUnlock(body);
    film.body = shorter;
    VornFilm_GetDIB(&film, 1);
    EXPECT_EQ(film.decodedFrame, 0);
    EXPECT_EQ(loaded.TopFirst(8), ones);
    film.body = body;
    GlobalFree(shorter);

    VornFilm_GetDIB(&film, 1);
    EXPECT_EQ(film.decodedFrame, 1);
    EXPECT_NE(loaded.TopFirst(8), ones);
}

TEST(GetDIB, FramesOutOfRangeAreNotDecoded) {
    LoadedFilm loaded(Assemble(EightBitFilm()));
    VornFilm &film = loaded.film;
    for (int32_t frame : {2, 3, INT32_MAX, -2, INT32_MIN}) {
        EXPECT_EQ(VornFilm_GetDIB(&film, frame), &film.bitmap);
        EXPECT_EQ(film.bitmap.pixels, nullptr) << frame;
        EXPECT_EQ(film.decodedFrame, -1);
    }
}

TEST(GetDIB, RowEndsAndUnreachedPixelsKeepTheirValues) {
    // 5 pixels across: rows of 5 bytes in a stride of 8.
    const std::vector<uint8_t> five(15, 9);
    std::vector<uint8_t> shortFrame =
        vornfilm::EncodeFrameStream(std::vector<uint8_t>(10, 4)); // two rows of three
    LoadedFilm loaded(FilmOf({vornfilm::EncodeFrameStream(five), shortFrame}, 3, 5, 3));
    VornFilm &film = loaded.film;
    VornFilm_GetDIB(&film, 0);
    ASSERT_NE(film.bitmap.pixels, nullptr);
    VornDIB_Clear(&film.bitmap, 0xEE);
    film.decodedFrame = -1;
    VornFilm_GetDIB(&film, 0);
    for (size_t row = 0; row < 3; ++row)
        for (size_t i = 0; i < 8; ++i)
            EXPECT_EQ(film.bitmap.pixels[row * 8 + i], i < 5 ? 9 : 0xEE);
    // A sequence of 10 bytes for a frame of 15: its first 5 bytes keep theirs.
    VornFilm_GetDIB(&film, 1);
    std::vector<uint8_t> want(15, 4);
    std::fill(want.begin(), want.begin() + 5, 9);
    EXPECT_EQ(loaded.TopFirst(5), want);
}

TEST(GetDIB, NoRowsWritesNothing) {
    LoadedFilm loaded(FilmOf({vornfilm::EncodeFrameStream(std::vector<uint8_t>{}),
                              vornfilm::EncodeFrameStream(std::vector<uint8_t>(64, 3))},
                             3, 8, 0));
    VornFilm &film = loaded.film;
    ASSERT_EQ(film.frameCount, 2);
    VornFilm_GetDIB(&film, 0);
    ASSERT_NE(film.bitmap.pixels, nullptr); // a bitmap of one row
    VornDIB_Clear(&film.bitmap, 0xAB);
    VornFilm_GetDIB(&film, 1);
    EXPECT_EQ(film.decodedFrame, 1);
    for (size_t i = 0; i < 8; ++i)
        EXPECT_EQ(film.bitmap.pixels[i], 0xAB);
}

TEST(GetDIB, AFaultyStreamStillBecomesTheDecodedFrame) {
    // 7 7 7 then an undefined code: the codes before it stand, at the frame's end.
    const std::vector<uint8_t> faulty = filmtest::PackFrame({7, 257, 999, 256});
    LoadedFilm loaded(FilmOf({faulty, vornfilm::EncodeFrameStream(std::vector<uint8_t>(8, 1))}, 3, 4, 2));
    VornFilm &film = loaded.film;
    VornFilm_GetDIB(&film, 1);
    VornFilm_GetDIB(&film, 0);
    EXPECT_EQ(film.decodedFrame, 0);
    const std::vector<uint8_t> want = {1, 1, 1, 1, 1, 7, 7, 7};
    EXPECT_EQ(loaded.TopFirst(4), want);
    film.decodedFrame = -1;
    VornFilm_GetDIB(&film, 0);
    EXPECT_EQ(loaded.TopFirst(4), want);
}

// A compressed frame of exactly 4 bytes is its length word alone: no code is
// read, nothing is written, and the next frame's bytes behind it are not
// taken for its codes. Frame 1's bytes would decode as a picture of 2s.
TEST(GetDIB, AFrameOfOnlyItsLengthWordWritesNothing) {
    const std::vector<uint8_t> lengthOnly = {4, 0, 0, 0};
    LoadedFilm loaded(FilmOf({lengthOnly, vornfilm::EncodeFrameStream(std::vector<uint8_t>(8, 2))}, 3, 4, 2));
    VornFilm &film = loaded.film;
    ASSERT_EQ(film.frameCount, 2);
    ASSERT_EQ(film.frames[0].frameLength, 4);
    VornFilm_GetDIB(&film, 0);
    ASSERT_NE(film.bitmap.pixels, nullptr);
    EXPECT_EQ(film.decodedFrame, 0);
    const std::vector<uint8_t> untouched = loaded.TopFirst(4);
    EXPECT_EQ(untouched, std::vector<uint8_t>(8, 0));
    VornFilm_GetDIB(&film, 1);
    EXPECT_EQ(loaded.TopFirst(4), std::vector<uint8_t>(8, 2));
    VornFilm_GetDIB(&film, 0); // the rows keep frame 1
    EXPECT_EQ(film.decodedFrame, 0);
    EXPECT_EQ(loaded.TopFirst(4), std::vector<uint8_t>(8, 2));
}

TEST(GetDIB, AFrameTableEntryOutsideTheBodyIsNotFollowed) {
    LoadedFilm loaded(Assemble(EightBitFilm()));
    VornFilm &film = loaded.film;
    const VornFilmFrame saved = film.frames[1];
    for (VornFilmFrame bad : {VornFilmFrame{0, -4, 20}, VornFilmFrame{0, 40, 100000}, VornFilmFrame{0, 40, 0},
                              VornFilmFrame{0, INT32_MAX, INT32_MAX}}) {
        film.frames[1] = bad;
        VornFilm_GetDIB(&film, 1);
        EXPECT_NE(film.decodedFrame, 1);
    }
    film.frames[1] = saved;
    VornFilm_GetDIB(&film, 1);
    EXPECT_EQ(film.decodedFrame, 1);
}

} // namespace
