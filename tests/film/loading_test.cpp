// Film loading through the exported functions: the fields a host reads, the
// frame table, and every film that loading refuses.
#include <vornfilm/vornfilm.h>

#include "support/film_parts.hpp"
#include "support/loaded_film.hpp"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using filmtest::Assemble;
using filmtest::EightBitFilm;
using filmtest::FilmParts;
using filmtest::LoadedFilm;

TEST(FilmLoading, InitAndDiscardOfAnEmptyRecord) {
    VornFilm film;
    // Filling the record with 0x5A first makes any field that Init fails to set show up in the
    // checks below, instead of passing because the stack happened to hold zeros.
    std::memset(&film, 0x5A, sizeof film);
    VornFilm_Init(&film);
    // A count of -1 marks a record that was never loaded. A refused film and a film without frames
    // both have a count of 0.
    EXPECT_EQ(film.frameCount, -1);
    EXPECT_EQ(film.decodedFrame, -1);
    EXPECT_EQ(film.frames, nullptr);
    EXPECT_EQ(film.bitmap.pixels, nullptr);
    EXPECT_EQ(film.filmPalette.entries, nullptr);
    VornFilm_Discard(&film);
    EXPECT_EQ(film.frames, nullptr);
    EXPECT_EQ(VornFilm_GetDIB(&film, 0), &film.bitmap); // before any load: nothing happens
    EXPECT_EQ(film.bitmap.pixels, nullptr);
}

TEST(FilmLoading, FramePeriodByRate) {
    struct Case {
        bool present;
        std::vector<uint32_t> rate;
        int32_t want;
    };
    // The first rate word picks the form. Form 0 counts hundredths of a second, so 12 gives 120
    // ms. Form 1 is frames per second, 1000 / 3 = 333 with the fraction dropped. Form 2 is a
    // ratio, 1000 * 1 / 15 = 66. A zero divisor gives a period of 0 and not a division fault, and
    // an absent rate or the unknown form 3 falls back to 125.
    const Case cases[] = {{false, {}, 125},     {true, {0, 12}, 120},   {true, {1, 25}, 40},
                          {true, {1, 3}, 333},  {true, {2, 1, 15}, 66}, {true, {1, 0}, 0},
                          {true, {2, 1, 0}, 0}, {true, {3, 40}, 125}};
    for (const Case &c : cases) {
        FilmParts parts = EightBitFilm();
        parts.hasRate = c.present;
        parts.rate = c.rate;
        LoadedFilm loaded(Assemble(parts));
        EXPECT_EQ(loaded.film.frameCount, 2);
        // The 99 stands in the message for the case with no rate words, where c.rate[0] would read
        // an empty vector.
        EXPECT_EQ(loaded.film.framePeriod, c.want) << (c.rate.empty() ? 99 : c.rate[0]);
    }
}

TEST(FilmLoading, PaletteDepthShiftsAndEntries) {
    struct Case {
        const char *name;
        std::vector<uint32_t> header; // the seven "PALE" words
        uint32_t words;               // palette words that follow
        int32_t bitsPerPixel;
        uint32_t colours;
        int32_t xShift, yShift;
    };
    // Header words 3 and 4 hold the depth as a power of two, so 3 means 1 << 3 = 8 bits. They are
    // equal in these rows, and word 5 then comes through unchanged as the x shift. At 8 bits, flag
    // 0x80 means that 256 palette words follow. Without it 16 follow, yet the loaded palette still
    // has 256 colours.
    const Case cases[] = {
        {"8 bits, 16 base colours", {5, 1, 0x00, 3, 3, 2, 0}, 16, 8, 256, 2, 0},
        {"8 bits, 256 colours", {5, 1, 0x80, 3, 3, 0, 1}, 256, 8, 256, 0, 1},
        {"16 bits reads 256 words whatever the flag", {5, 1, 0x00, 4, 4, 0, 0}, 256, 16, 256, 0, 0},
        {"32 bits", {5, 1, 0x80, 5, 5, 1, 0}, 256, 32, 256, 1, 0},
        {"4 bits", {5, 1, 0x00, 2, 2, 0, 0}, 16, 4, 16, 0, 0},
        {"1 bit", {0, 1, 0x00, 0, 0, 3, 0}, 2, 1, 2, 3, 0},
        {"xShiftAdd 2, xShiftSub 3, bppLog2 3", {5, 1, 0x80, 3, 3, 2, 0}, 256, 8, 256, 2, 0},
    };
    for (const Case &c : cases) {
        FilmParts parts = EightBitFilm();
        parts.pale = c.header;
        // Words with low nibbles set, so that none is widened when stored.
        for (uint32_t i = 0; i < c.words; ++i)
            parts.pale.push_back(0x13579B00u + i * 0x01020300u);
        // 64 and 16 divide evenly by the shifts used here, so rounding plays no part. The negative
        // sizes further down cover that.
        parts.sourceWidth = 64;
        parts.sourceHeight = 16;
        LoadedFilm loaded(Assemble(parts));
        const VornFilm &film = loaded.film;
        EXPECT_EQ(film.frameCount, 2) << c.name;
        EXPECT_EQ(film.bitsPerPixel, c.bitsPerPixel) << c.name;
        EXPECT_EQ(film.filmPalette.colourCount, c.colours) << c.name;
        EXPECT_EQ(film.xShift, c.xShift) << c.name;
        EXPECT_EQ(film.yShift, c.yShift) << c.name;
        EXPECT_EQ(film.frameWidth, 64 >> c.xShift) << c.name;
        // From an x shift of 2 on, the display width is twice the stored width: 64 >> 2 = 16 is
        // shown as 32, and 64 >> 3 = 8 as 16. Shifts 0 and 1 show the stored width as it is.
        EXPECT_EQ(film.frameDisplayWidth, c.xShift >= 2 ? 2 * (64 >> c.xShift) : 64 >> c.xShift) << c.name;
        EXPECT_EQ(film.frameHeight, 16 >> c.yShift) << c.name;
        const uint32_t index0 = c.header[0];
        // The entry takes its upper three bytes from the palette word and its low byte from the
        // index. Header word 0 gives the index for entry 0, while entry 1 has index 1 in these
        // rows.
        EXPECT_EQ(film.paletteEntry0, (film.filmPalette.entries[index0] & 0xFFFFFF00u) | index0) << c.name;
        EXPECT_EQ(film.paletteEntry1, (film.filmPalette.entries[1] & 0xFFFFFF00u) | 1) << c.name;
    }
}

TEST(FilmLoading, PaletteEntryCarriesItsIndex) {
    FilmParts parts = EightBitFilm(); // word i is i * 0x01010100
    // Word 5 is 0x05050500, and index 5 in the low byte makes 0x05050505. The literal pins the
    // value itself, where the table above compares the entry with the loaded palette.
    parts.pale[0] = 5;
    LoadedFilm loaded(Assemble(parts));
    EXPECT_EQ(loaded.film.paletteEntry0, 0x05050505u);
}

TEST(FilmLoading, FrameTableFlagsAndBodyCopy) {
    FilmParts parts = EightBitFilm();
    // Frames start at 40 by default, and the 24 bytes of frameGap move the first one to 64. The
    // two numbers must change together.
    parts.firstFrameOffset = 64;
    parts.bodyFlags = 0x4;
    // Frames of 100 and 60 bytes after 24 unread bytes; their streams are not looked at here.
    std::vector<uint8_t> first(100, 0xAA), second(60, 0xBB);
    // A frame's first four bytes are its length, counting themselves. The table is built by
    // stepping from one length word to the next: 64 + 100 = 164, then 164 + 60 = 224, where a zero
    // word ends the list.
    filmtest::SetWord(first, 0, 100);
    filmtest::SetWord(second, 0, 60);
    parts.frameGap = 24;
    parts.frames = {first, second};
    LoadedFilm loaded(Assemble(parts), /*keepFileData=*/false); // the caller's data is gone
    const VornFilm &film = loaded.film;
    ASSERT_EQ(film.frameCount, 2);
    ASSERT_NE(film.frames, nullptr);
    EXPECT_EQ(film.frames[0].frameOffset, 64);
    EXPECT_EQ(film.frames[0].frameLength, 100);
    EXPECT_EQ(film.frames[1].frameOffset, 164);
    EXPECT_EQ(film.frames[1].frameLength, 60);
    EXPECT_EQ(film.frames[0].frameFlags, 0u);
    EXPECT_EQ(film.frames[1].frameFlags, 0u);
    EXPECT_EQ(film.bodyFlagBit2, 1u);
    EXPECT_EQ(film.bodyFlagBit3, 0u);
    // The closing zero word belongs to the body, so the size is 64 + 160 + 4 = 228.
    EXPECT_EQ(film.bodySize, 64u + 160 + 4);
    EXPECT_EQ(GlobalSize(film.body), film.bodySize);
    const auto *body = static_cast<const uint8_t *>(GlobalLock(film.body));
    ASSERT_NE(body, nullptr);
    // Offset 68 is the first byte after frame 0's length word. Finding 0xAA there shows that the
    // body is the film's own copy, laid out at the file's offsets.
    EXPECT_EQ(body[64 + 4], 0xAA);
    GlobalUnlock(film.body);
    EXPECT_EQ(GlobalFlags(film.body) & GMEM_LOCKCOUNT, 0u); // left unlocked
}

TEST(FilmLoading, NoFramesAndDiscardKeepsTheBody) {
    FilmParts parts = EightBitFilm();
    parts.frames.clear();
    parts.bodyFlags = 0x8;
    VornFilm film;
    VornFilm_Init(&film);
    const std::vector<uint8_t> file = Assemble(parts);
    // Without frames the load still succeeds: the table pointer stays null because there is
    // nothing to list, but the body is kept and its flags are read, 0x8 being bit 3.
    VornFilm_Create2(&film, file.data(), uint32_t(file.size()));
    EXPECT_EQ(film.frameCount, 0);
    EXPECT_EQ(film.frames, nullptr);
    EXPECT_EQ(film.bodyFlagBit3, 1u);
    EXPECT_EQ(film.bodyFlagBit2, 0u);
    VornFilm_Discard(&film);
    EXPECT_EQ(film.frames, nullptr);
    EXPECT_NE(GlobalLock(film.body), nullptr); // still the host's to use
    GlobalUnlock(film.body);
    // GlobalFree returns null on success. The host has to make this call, since Discard does not
    // free the body.
    EXPECT_EQ(GlobalFree(film.body), nullptr);
}

TEST(FilmLoading, CreateFromAGlobalBlockWithSlack) {
    const std::vector<uint8_t> file = Assemble(EightBitFilm());
    // GlobalAlloc may hand out more than was asked for, so a loader that goes by the block's size
    // has to put up with a tail. Seven bytes are too few for a chunk's 8-byte tag and length.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, file.size() + 7); // bytes behind the last chunk
    auto *bytes = static_cast<uint8_t *>(GlobalLock(block));
    std::memcpy(bytes, file.data(), file.size());
    std::memset(bytes + file.size(), 0xFF, 7);
    GlobalUnlock(block);
    VornFilm film;
    VornFilm_Init(&film);
    VornFilm_Create(&film, block);
    // Create must balance its own lock, and the block can then be freed at once. The film's body
    // is a separate block, freed further down.
    EXPECT_EQ(GlobalFlags(block) & GMEM_LOCKCOUNT, 0u);
    GlobalFree(block);
    EXPECT_EQ(film.frameCount, 2);
    EXPECT_EQ(film.frameWidth, 8);
    EXPECT_EQ(film.frameHeight, 4);
    EXPECT_EQ(film.framePeriod, 40);
    VornFilm_Discard(&film);
    GlobalFree(film.body);

    VornFilm refused;
    VornFilm_Init(&refused);
    // A null handle counts as a refusal: the count goes from the -1 that Init set to 0.
    VornFilm_Create(&refused, nullptr);
    EXPECT_EQ(refused.frameCount, 0);
}

TEST(FilmLoading, EveryRefusalLeavesAFilmWithoutFrames) {
    for (const filmtest::RefusalCase &c : filmtest::RefusalCases()) {
        FilmParts parts = EightBitFilm();
        // The damage goes into freshly made parts, so nothing carries over from the case before.
        c.damage(parts);
        LoadedFilm loaded(Assemble(parts));
        EXPECT_EQ(loaded.film.frameCount, 0) << c.reason;
        EXPECT_EQ(loaded.film.frames, nullptr) << c.reason;
        // The null body tells a refused film from a loaded one that has no frames, since both have
        // a count of 0 and no table.
        EXPECT_EQ(loaded.film.body, nullptr) << c.reason;
        EXPECT_EQ(VornFilm_GetDIB(&loaded.film, 0), &loaded.film.bitmap) << c.reason;
        EXPECT_EQ(loaded.film.bitmap.pixels, nullptr) << c.reason;
        EXPECT_EQ(loaded.film.decodedFrame, -1) << c.reason;
    }
}

} // namespace

namespace {

TEST(FilmLoading, SoundtrackOnlyWithBothSoundAndEvents) {
    vornfilm::Soundtrack track;
    vornfilm::SoundSource sound;
    sound.samples = std::vector<int16_t>(800, 1000);
    track.sounds = {sound};
    // Three frames of events, with one event at frame 1 and none at the others.
    track.frameEvents = {{}, {vornfilm::SoundEvent{}}, {}};
    vornfilm::FilmDescription description;
    vornfilm::AddSoundtrack(description, track, 3);
    ASSERT_EQ(description.extraChunks.size(), 2u);
    const vornfilm::RawChunk sounds = description.extraChunks[0], events = description.extraChunks[1];
    ASSERT_EQ(sounds.tag, "SOUN");
    ASSERT_EQ(events.tag, "DIR1");
    struct Case {
        const char *name;
        std::vector<vornfilm::RawChunk> chunks;
        bool soundtrack;
    };
    // The order of the two chunks must not matter, and either one alone loads as a silent film,
    // not as a refusal.
    const Case cases[] = {
        {"both", {sounds, events}, true},
        {"events first", {events, sounds}, true},
        {"events only", {events}, false},
        {"sounds only", {sounds}, false},
    };
    for (const Case &c : cases) {
        FilmParts parts = EightBitFilm();
        parts.before = c.chunks;
        LoadedFilm loaded(Assemble(parts), /*keepFileData=*/false);
        VornFilm &film = loaded.film;
        ASSERT_EQ(film.frameCount, 2) << c.name;
        EXPECT_EQ(film.soundtrack.events != nullptr, c.soundtrack) << c.name;
        if (c.soundtrack) {
            EXPECT_EQ(film.soundtrack.eventSize, events.data.size()) << c.name;
            EXPECT_EQ(film.soundtrack.library.soundCount, 1) << c.name;
        }
        // Frame 2 lies past this film's two frames but within the soundtrack's three, and the
        // cursor follows it there. The second call then moves the cursor back. Without a
        // soundtrack it stays at 0.
        VornFilm_DisplayingFrame(&film, 2);
        EXPECT_EQ(film.soundtrack.cursorFrame, c.soundtrack ? 2 : 0) << c.name;
        VornFilm_DisplayingFrame(&film, 1);
        EXPECT_EQ(film.soundtrack.cursorFrame, c.soundtrack ? 1 : 0) << c.name;
        // Playing is stopped before Discard, because Discard releases the events and the sound
        // library.
        VornSound_StopPlaying();
        VornFilm_Discard(&film);
        EXPECT_EQ(film.soundtrack.events, nullptr) << c.name;
        EXPECT_EQ(film.soundtrack.library.sounds, nullptr) << c.name;
    }
}

} // namespace

// A negative source size stays negative through the arithmetic shift; such a
// film loads with every figure a host reads, and no operation draws it or
// touches memory it does not own.
TEST(FilmLoading, NegativeSourceSizesLoadAndDrawNothing) {
    struct Case {
        const char *name;
        int32_t sourceWidth, sourceHeight;
        uint32_t xShiftAdd, yShift;
        int32_t width, height, displayWidth, displayHeight;
    };
    // The shift rounds down, so -7 >> 1 is -4 where a division would give -3. Doubling for display
    // comes after the shift: -640 >> 2 = -160 is shown as -320, and in height -512 >> 2 = -128 as
    // -256. At shift 1 nothing is doubled.
    const Case cases[] = {
        {"negative width, x shift 2", -640, 16, 2, 0, -160, 16, -320, 16},
        {"negative width, odd, x shift 1", -7, 4, 1, 0, -4, 4, -4, 4},
        {"negative height, y shift 2", 8, -512, 0, 2, 8, -128, 8, -256},
        {"both negative, no shift", -1, -1, 0, 0, -1, -1, -1, -1},
    };
    for (const Case &c : cases) {
        FilmParts parts = EightBitFilm();
        parts.pale[5] = c.xShiftAdd;
        parts.pale[6] = c.yShift;
        parts.sourceWidth = c.sourceWidth;
        parts.sourceHeight = c.sourceHeight;
        LoadedFilm loaded(Assemble(parts));
        VornFilm &film = loaded.film;
        ASSERT_EQ(film.frameCount, 2) << c.name;
        ASSERT_NE(film.frames, nullptr) << c.name;
        EXPECT_EQ(film.frames[0].frameOffset, 40) << c.name;
        EXPECT_EQ(film.frameWidth, c.width) << c.name;
        EXPECT_EQ(film.frameHeight, c.height) << c.name;
        EXPECT_EQ(film.frameDisplayWidth, c.displayWidth) << c.name;
        EXPECT_EQ(film.frameDisplayHeight, c.displayHeight) << c.name;
        EXPECT_EQ(film.filmPalette.colourCount, 256u) << c.name;
        EXPECT_EQ(film.paletteEntry0, 0x03030303u) << c.name;
        EXPECT_NE(film.body, nullptr) << c.name;

        // Going back to frame 0 checks that the first request did not leave it marked as decoded
        // although no bitmap could be made.
        for (const int32_t frame : {0, 1, 0})
            EXPECT_EQ(VornFilm_GetDIB(&film, frame), &film.bitmap) << c.name;
        EXPECT_EQ(film.bitmap.pixels, nullptr) << c.name;
        EXPECT_EQ(film.decodedFrame, -1) << c.name;
        // These calls return nothing that is checked here. They have to cope with a bitmap whose
        // pixels are null.
        VornFilm_DisplayingFrame(&film, 0);
        VornFilm_DisplayingFrame(&film, 1);
        VornDIB_Clear(&film.bitmap, 7);
        (void)VornDIB_GetDC(&film.bitmap); // a device context with no bitmap in it
        VornDIB_ReleaseDC(&film.bitmap);

        VornDIBPalette palette;
        VornDIBPalette_Init(&palette);
        VornDIB target;
        VornDIB_Init(&target);
        VornDIB_Create(&target, 8, 8, 8, 8, 8, &palette);
        ASSERT_NE(target.pixels, nullptr);
        // At 8 pixels of 8 bits a row takes 8 bytes with no padding, so the mark covers the whole
        // 64-byte image and a single stray write shows.
        std::memset(target.pixels, 0x5A, 8 * 8);
        VornDIB_SetTransparent(&film.bitmap, 0);
        EXPECT_EQ(VornDIB_FastPlot(&film.bitmap, &target, 0, 0), 0) << c.name;
        const HDC dc = VornDIB_GetDC(&target);
        EXPECT_EQ(VornDIB_Plot(&film.bitmap, dc, 0, 0), 0) << c.name;
        VornDIB_ReleaseDC(&target);
        for (int i = 0; i < 64; ++i)
            ASSERT_EQ(target.pixels[i], 0x5A) << c.name << " byte " << i;
        // The target was created with a pointer to the palette, so the palette is discarded after
        // it.
        VornDIB_Discard(&target);
        VornDIBPalette_Discard(&palette);
    }
}
