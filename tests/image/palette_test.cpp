// Palette records: defaults, expansion, nibble spreading, block reuse,
// Windows palettes and nearest colours.
#include <vornfilm/vornfilm.h>

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

namespace {

// Ties Init and Discard to scope, so a failed ASSERT still frees the words. Discard does not
// delete the Windows palette, so a test that calls GetHPalette must delete that handle itself.
struct PaletteRecord {
    VornDIBPalette p;
    PaletteRecord() { VornDIBPalette_Init(&p); }
    ~PaletteRecord() { VornDIBPalette_Discard(&p); }
    // Returns a copy, which stays valid after a later Create rewrites or frees the block. An empty
    // record gives an empty vector.
    std::vector<uint32_t> Words() const {
        return std::vector<uint32_t>(p.entries, p.entries + p.colourCount);
    }
};

std::vector<PALETTEENTRY> Entries(HPALETTE handle) {
    // With a null buffer GetPaletteEntries only returns the number of entries, which sizes the
    // vector for the second call.
    std::vector<PALETTEENTRY> entries(GetPaletteEntries(handle, 0, 0, nullptr));
    EXPECT_EQ(GetPaletteEntries(handle, 0, static_cast<UINT>(entries.size()), entries.data()),
              entries.size());
    return entries;
}

TEST(Palette, InitClearsEveryField) {
    VornDIBPalette p;
    // Filled with a nonzero pattern first, so a field that Init skipped would not pass as zero by
    // chance.
    std::memset(&p, 0xA5, sizeof p);
    VornDIBPalette_Init(&p);
    EXPECT_EQ(p.entries, nullptr);
    EXPECT_EQ(p.colourCount, 0u);
    EXPECT_EQ(p.reservedCount, 0u);
    EXPECT_EQ(p.paletteHandle, nullptr);
    EXPECT_EQ(p.entriesBlock, nullptr);
}

TEST(Palette, DefaultsOfEachDepth) {
    PaletteRecord one;
    // From the top byte down a word holds blue, green, red and a spare byte. At 1 bit the default
    // is white at index 0 and black at index 1.
    VornDIBPalette_Create(&one.p, nullptr, 1, 1);
    EXPECT_EQ(one.Words(), (std::vector<uint32_t>{0xFFFFFF00u, 0x00000000u}));

    PaletteRecord four;
    VornDIBPalette_Create(&four.p, nullptr, 4, 0);
    EXPECT_EQ(four.Words(), (std::vector<uint32_t>{0xFFFFFF00u, 0xDDDDDD00u, 0xBBBBBB00u, 0x99999900u,
                                                   0x77777700u, 0x55555500u, 0x33333300u, 0x00000000u,
                                                   0x99440000u, 0x00EEEE00u, 0x00CC0000u, 0x0000DD00u,
                                                   0xBBEEEE00u, 0x00885500u, 0x00BBFF00u, 0xFFBB0000u}));

    // The default 256 are always expanded, whatever `expand` says.
    PaletteRecord eight;
    VornDIBPalette_Create(&eight.p, nullptr, 8, 0);
    ASSERT_EQ(eight.p.colourCount, 256u);
    // The low four index bits choose a base colour and the high four add brightness bits. Index 90
    // is 0x5A: base word 10 gives 0x66222200, bit 0x10 adds 0x8800 to red and bit 0x40 adds
    // 0x880000 to green, which makes 0x66AAAA00.
    const std::array<std::pair<int, uint32_t>, 10> samples{{{0, 0x00000000u},
                                                            {16, 0x00008800u},
                                                            {17, 0x11119900u},
                                                            {32, 0x00440000u},
                                                            {64, 0x00880000u},
                                                            {90, 0x66AAAA00u},
                                                            {128, 0x88000000u},
                                                            {200, 0xCC880000u},
                                                            {240, 0x88CC8800u},
                                                            {255, 0xFFFFFF00u}}};
    for (const auto &[index, word] : samples)
        EXPECT_EQ(eight.p.entries[index], word) << "index " << index;
}

TEST(Palette, ExpansionKeepsSpareByteOfBaseWordsThenCreateClearsIt) {
    // Given base words: every expanded word is the masked base word plus index bits.
    std::array<uint32_t, 16> base{};
    for (uint32_t i = 0; i < 16; ++i)
        base[i] = 0xFFFFFFFFu - i * 0x01010100u;
    PaletteRecord p;
    // With expand set, 16 words are enough for depth 8, and Create makes 256 out of them.
    VornDIBPalette_Create(&p.p, base.data(), 8, 1);
    ASSERT_EQ(p.p.colourCount, 256u);
    for (uint32_t i = 0; i < 256; ++i) {
        // The mask takes bits 7 and 3 out of red and blue and bits 7, 6, 3 and 2 out of green, and
        // the index bits below put them back. For i = 0x31 the base 0xFEFEFEFF becomes 0x76327600,
        // then 0x7632FE00 with 0x10, then 0x7676FE00 with 0x20.
        uint32_t want = (base[i & 15] & 0xFFFFFF00u) & 0x773377FFu;
        if (i & 0x10) want |= 0x8800u;
        if (i & 0x20) want |= 0x440000u;
        if (i & 0x40) want |= 0x880000u;
        if (i & 0x80) want |= 0x88000000u;
        ASSERT_EQ(p.p.entries[i], want) << "index " << i;
    }
}

TEST(Palette, CreateRules) {
    struct Case {
        const char *name;
        std::vector<uint32_t> data;
        std::vector<uint32_t> want;
    };
    // Colours given with only their high nibbles set get those copied into the low ones, so 0x80
    // becomes 0x88 and 0xF0 becomes full 0xFF. A low nibble in one channel stops this for the
    // word's other channels too: 0xF0F0F100 stays as it is. The spare byte is cleared and has no
    // say in it.
    const Case cases[] = {
        {"spare byte cleared", {0x112233FFu, 0x00000000u}, {0x11223300u, 0x00000000u}},
        {"high nibbles spread", {0xF0F0F000u, 0x00000000u}, {0xFFFFFF00u, 0x00000000u}},
        {"spread keeps every word", {0x80402000u, 0x10203000u}, {0x88442200u, 0x11223300u}},
        {"one low nibble blocks spreading", {0xF0F0F100u, 0x00000000u}, {0xF0F0F100u, 0x00000000u}},
        {"spare byte does not block spreading", {0xF0F0F00Fu, 0x00000000u}, {0xFFFFFF00u, 0x00000000u}},
    };
    for (const Case &c : cases) {
        PaletteRecord p;
        // Depth 1 takes two words from the data, so each case has to supply two.
        VornDIBPalette_Create(&p.p, c.data.data(), 1, 0);
        EXPECT_EQ(p.Words(), c.want) << c.name;
    }
}

// Only depths 1, 4 and 8 have palettes. For the depths tried here Create changes nothing, so a
// filled record keeps both its words and its block, and an empty one stays empty.
TEST(Palette, OtherDepthsLeaveRecordAsItWas) {
    for (int depth : {0, 2, 16, 24, 32, -8}) {
        PaletteRecord empty;
        VornDIBPalette_Create(&empty.p, nullptr, depth, 0);
        EXPECT_EQ(empty.p.entries, nullptr) << depth;
        EXPECT_EQ(empty.p.colourCount, 0u) << depth;
        EXPECT_EQ(empty.p.entriesBlock, nullptr) << depth;

        PaletteRecord full;
        VornDIBPalette_Create(&full.p, nullptr, 4, 0);
        const auto before = full.Words();
        const HGLOBAL block = full.p.entriesBlock;
        VornDIBPalette_Create(&full.p, nullptr, depth, 0);
        EXPECT_EQ(full.Words(), before) << depth;
        EXPECT_EQ(full.p.entriesBlock, block) << depth;
    }
}

TEST(Palette, BlockReusedAtSameDepthAndReplacedAtAnother) {
    PaletteRecord p;
    const uint32_t first[2] = {0x11111100u, 0x22222200u};
    const uint32_t second[2] = {0x33333300u, 0x44444400u};
    VornDIBPalette_Create(&p.p, first, 1, 0);
    const HGLOBAL block = p.p.entriesBlock;
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(GlobalLock(block), p.p.entries); // the block stays locked at `entries`
    // Undoes only the lock taken in the check above. The record's own lock must stay, or `entries`
    // would no longer be guaranteed to point at the block.
    GlobalUnlock(block);
    VornDIBPalette_Create(&p.p, second, 1, 0);
    EXPECT_EQ(p.p.entriesBlock, block);
    EXPECT_EQ(p.Words(), (std::vector<uint32_t>{0x33333300u, 0x44444400u}));

    // Another depth frees the block and takes a new one, which the platform
    // may give the freed block's handle.
    VornDIBPalette_Create(&p.p, nullptr, 4, 0);
    EXPECT_EQ(p.p.colourCount, 16u);
    // 16 words of 4 bytes are 64. The check is for at least that, since GlobalAlloc may round the
    // size up.
    EXPECT_GE(GlobalSize(p.p.entriesBlock), 64u);
    EXPECT_EQ(GlobalLock(p.p.entriesBlock), p.p.entries);
    GlobalUnlock(p.p.entriesBlock);
#if !defined(_WIN32)
    EXPECT_EQ(GlobalSize(block), 0u) << "the old block is freed (our handles are never reused)";
#endif
}

TEST(Palette, DiscardFreesWordsButKeepsHostFields) {
    PaletteRecord p;
    VornDIBPalette_Create(&p.p, nullptr, 4, 0);
    p.p.reservedCount = 6;
    // This also stores the handle in paletteHandle, one of the two fields that Discard must leave
    // alone.
    const HPALETTE handle = VornDIBPalette_GetHPalette(&p.p);
    const HGLOBAL block = p.p.entriesBlock;
    VornDIBPalette_Discard(&p.p);
    EXPECT_EQ(p.p.entries, nullptr);
    EXPECT_EQ(p.p.colourCount, 0u);
    EXPECT_EQ(p.p.entriesBlock, nullptr);
    EXPECT_EQ(GlobalSize(block), 0u);
    EXPECT_EQ(p.p.reservedCount, 6u);
    EXPECT_EQ(p.p.paletteHandle, handle);
    VornDIBPalette_Discard(&p.p); // a second Discard is harmless
    VornDIBPalette_Create(&p.p, nullptr, 1, 0);
    EXPECT_EQ(p.p.colourCount, 2u);
    // Neither Discard nor Create deletes the Windows palette, so that is left to whoever asked for
    // it.
    DeleteObject(handle);
}

TEST(Palette, GetAsPaletteEntryCarriesTheIndex) {
    PaletteRecord p;
    std::vector<uint32_t> words(16, 0);
    words[5] = 0x11223300u;
    words[15] = 0xFFEEDD00u;
    VornDIBPalette_Create(&p.p, words.data(), 4, 0);
    // The index goes into the spare byte, the lowest of the word: 0x11223300 with index 5 gives
    // 0x11223305.
    EXPECT_EQ(VornDIBPalette_GetAsPaletteEntry(&p.p, 5), 0x11223305u);
    EXPECT_EQ(VornDIBPalette_GetAsPaletteEntry(&p.p, 15), 0xFFEEDD0Fu);
    // The lookup uses the whole index, so 0x10F lies past the 16 words and does not wrap round to
    // entry 15. Only its low byte, 0x0F, ends up in the spare byte.
    EXPECT_EQ(VornDIBPalette_GetAsPaletteEntry(&p.p, 0x10F), 0x0000000Fu) << "past the words reads as black";
}

TEST(Palette, HPaletteReversedWhenNoReservedCount) {
    PaletteRecord p;
    const uint32_t words[2] = {0x12345600u, 0x789ABC00u};
    VornDIBPalette_Create(&p.p, words, 1, 0);
    const HPALETTE handle = VornDIBPalette_GetHPalette(&p.p);
    ASSERT_NE(handle, nullptr);
    const auto entries = Entries(handle);
    ASSERT_EQ(entries.size(), 2u);
    // Word i becomes entry count-1-i; red from bits 8-15, green 16-23, blue 24-31.
    EXPECT_EQ(entries[0].peRed, 0xBC);
    EXPECT_EQ(entries[0].peGreen, 0x9A);
    EXPECT_EQ(entries[0].peBlue, 0x78);
    EXPECT_EQ(entries[1].peRed, 0x56);
    EXPECT_EQ(entries[1].peGreen, 0x34);
    EXPECT_EQ(entries[1].peBlue, 0x12);
    for (const auto &e : entries)
        EXPECT_EQ(e.peFlags, 0);

    // Cached: a new Create does not make a new palette.
    VornDIBPalette_Create(&p.p, nullptr, 4, 0);
    // The cached handle is returned even though the words have changed: the record now holds 16
    // colours, the Windows palette still 2.
    EXPECT_EQ(VornDIBPalette_GetHPalette(&p.p), handle);
    EXPECT_EQ(Entries(handle).size(), 2u);
    DeleteObject(handle);
}

TEST(Palette, HPaletteInOrderWithReservedFlags) {
    struct Case {
        uint32_t reserved;
        uint32_t plainEntries;
    };
    // Half of reservedCount, rounded down and limited to the palette size, is the number of
    // leading entries without a flag: 20 gives 10, 1 gives 0, and 600 gives 256 instead of 300.
    // The rest carry PC_NOCOLLAPSE, and the words keep their order.
    for (const Case c : {Case{20, 10}, Case{1, 0}, Case{2, 1}, Case{600, 256}}) {
        PaletteRecord p;
        // Must be set after the constructor, whose Init zeroes it, and before GetHPalette, which
        // reads it once and then caches its palette.
        p.p.reservedCount = c.reserved;
        VornDIBPalette_Create(&p.p, nullptr, 8, 0);
        const HPALETTE handle = VornDIBPalette_GetHPalette(&p.p);
        const auto entries = Entries(handle);
        ASSERT_EQ(entries.size(), 256u);
        for (uint32_t i = 0; i < 256; ++i) {
            EXPECT_EQ(entries[i].peFlags, i < c.plainEntries ? 0 : PC_NOCOLLAPSE) << c.reserved << " " << i;
            EXPECT_EQ(entries[i].peRed, (p.p.entries[i] >> 8) & 0xFF);
            EXPECT_EQ(entries[i].peBlue, p.p.entries[i] >> 24);
        }
        DeleteObject(handle);
    }
}

TEST(Palette, FindClosest) {
    struct Case {
        const char *name;
        std::vector<uint32_t> words; // empty: the record holds none
        COLORREF colour;
        uint8_t want;
    };
    // The distance is 2 x red² + 4 x green² + 1 x blue² over the channel differences. Grey 0x80 is
    // 127 from white, 7 x 16129 = 112903, and 128 from black, 7 x 16384 = 114688. Pure red against
    // blue costs 65025 x (2 + 1) = 195075, against green 65025 x (2 + 4) = 390150.
    const Case cases[] = {
        {"empty record", {}, 0x00FFFFFFu, 255},
        {"grey nearer white (112903 < 114688)", {0xFFFFFF00u, 0x00000000u}, 0x00808080u, 0},
        {"red: blue 195075 beats green 390150", {0xFF000000u, 0x00FF0000u}, 0x000000FFu, 0},
        {"green weighs four times", {0x00000000u, 0x00FF0000u}, 0x0000C000u, 1},
        {"top byte of colour ignored", {0xFFFFFF00u, 0x00000000u}, 0xFF000000u, 1},
        {"tie goes to lowest index", {0x00000000u, 0x00000000u}, 0x00000000u, 0},
    };
    for (const Case &c : cases) {
        PaletteRecord p;
        // Without Create the record stays as Init left it, and FindClosest answers 255 because
        // there is no word to compare.
        if (!c.words.empty()) VornDIBPalette_Create(&p.p, c.words.data(), 1, 0);
        EXPECT_EQ(VornDIBPalette_FindClosest(&p.p, c.colour), c.want) << c.name;
    }
    PaletteRecord p;
    VornDIBPalette_Create(&p.p, nullptr, 8, 0);
    // An exact colour has distance 0 and must return its own index. As ties go to the lowest
    // index, this works only for colours that do not already occur earlier in the default palette.
    for (uint32_t i : {0u, 17u, 90u, 200u, 255u}) {
        const uint32_t w = p.p.entries[i];
        // A COLORREF keeps red in its lowest byte and blue in bits 16-23, so each channel moves
        // down by 8 bits: 0x66AAAA00 becomes 0x0066AAAA.
        const COLORREF exact = ((w >> 8) & 0xFF) | (((w >> 16) & 0xFF) << 8) | ((w >> 24) << 16);
        EXPECT_EQ(VornDIBPalette_FindClosest(&p.p, exact), i);
    }
}

} // namespace
