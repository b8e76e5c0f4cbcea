// Bitmap records: header and layout from the sizes, colour tables and
// masks, the section or fallback block, Discard and Clear.
#include <vornfilm/vornfilm.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Ties a record's Init and Discard to a scope, so a failed ASSERT still releases the bitmap. Pass
// it by reference: a copy would discard the same handles a second time.
struct Bitmap {
    VornDIB d;
    Bitmap() { VornDIB_Init(&d); }
    ~Bitmap() { VornDIB_Discard(&d); }
    // Uses a fixed 40 instead of biSize, so the table stays readable when a test changes that
    // field. The header must not be null.
    const uint32_t *Table() const {
        return reinterpret_cast<const uint32_t *>(reinterpret_cast<const uint8_t *>(d.header) + 40);
    }
};

// A bitmap record keeps a pointer to its palette. The tests therefore declare the palette before
// the bitmap that uses it, and reverse destruction discards the bitmap first.
struct Palette {
    VornDIBPalette p;
    explicit Palette(int bits) {
        VornDIBPalette_Init(&p);
        // Null colours ask for the default ones, and the depth sets their number: 2 to the power
        // of bits.
        VornDIBPalette_Create(&p, nullptr, bits, 0);
    }
    ~Palette() { VornDIBPalette_Discard(&p); }
};

TEST(Bitmap, HeaderFromSizes) {
    struct Case {
        const char *name;
        int32_t pw, ph, dw, dh;
        uint32_t bits;
        LONG width, height;
        DWORD sizeImage;
        LONG xPels, yPels;
    };
    // Rows are padded to 4 bytes: 33 pixels of 1 bit round up to 64 bits, so two rows take 16
    // bytes. Resolution is 3782.4 times pixel size over display size, cut to a whole number: 640
    // over 640 gives 3782 and 256 over 512 gives 1891. If both axes match, both stay 0.
    const Case cases[] = {
        {"zero pixel size makes 1x1", 0, 0, 0, 0, 8, 1, 1, 4, 0, 0},
        {"equal sizes have no resolution", 320, 256, 320, 256, 8, 320, 256, 320 * 256, 0, 0},
        {"doubled height", 640, 256, 640, 512, 8, 640, 256, 640 * 256, 3782, 1891},
        {"halved width", 640, 256, 320, 256, 8, 640, 256, 640 * 256, 7564, 3782},
        {"negative height stored as rows", 10, -100, 10, -100, 8, 10, 100, 12 * 100, 0, 0},
        {"1 bit, 33 across: 8-byte rows", 33, 2, 33, 2, 1, 33, 2, 16, 0, 0},
        {"4 bits, 9 across: 8-byte rows", 9, 3, 9, 3, 4, 9, 3, 24, 0, 0},
        {"16 bits, odd width padded", 3, 2, 3, 2, 16, 3, 2, 16, 0, 0},
        {"24 bits, odd width padded", 3, 2, 3, 2, 24, 3, 2, 24, 0, 0},
        {"32 bits", 5, 2, 5, 2, 32, 5, 2, 40, 0, 0},
        {"zero display width counts as the pixel width", 64, 32, 0, 64, 8, 64, 32, 64 * 32, 3782, 1891},
        {"zero display size counts as the pixel size", 64, 32, 0, 0, 8, 64, 32, 64 * 32, 0, 0},
        // 205 / 197 x 3782.4 is 3936 exactly, but the double quotient lies just below it.
        {"quotient rounded to double before the factor", 205, 1, 197, 1, 8, 205, 1, 208, 3935, 3782},
        {"signed pixel height in the resolution", 10, -100, 10, 100, 8, 10, 100, 12 * 100, 3782, -3782},
    };
    for (const Case &c : cases) {
        // Above 8 bits the bitmap gets no palette; the 8 only gives the helper a valid depth.
        Palette palette(c.bits <= 8 ? static_cast<int>(c.bits) : 8);
        Bitmap b;
        VornDIB_Create(&b.d, c.pw, c.ph, c.dw, c.dh, c.bits, c.bits <= 8 ? &palette.p : nullptr);
        ASSERT_NE(b.d.header, nullptr) << c.name;
        const BITMAPINFOHEADER &h = *b.d.header;
        EXPECT_EQ(h.biSize, 40u) << c.name;
        EXPECT_EQ(h.biWidth, c.width) << c.name;
        // The header holds the height without its sign, while the record below keeps the sign it
        // was given.
        EXPECT_EQ(h.biHeight, c.height) << c.name;
        EXPECT_EQ(h.biPlanes, 1) << c.name;
        EXPECT_EQ(h.biBitCount, c.bits) << c.name;
        // Depths above 8 bits carry three colour masks where the others have a colour table, and
        // BI_BITFIELDS announces them.
        EXPECT_EQ(h.biCompression, c.bits > 8 ? BI_BITFIELDS : BI_RGB) << c.name;
        EXPECT_EQ(h.biSizeImage, c.sizeImage) << c.name;
        EXPECT_EQ(h.biXPelsPerMeter, c.xPels) << c.name;
        EXPECT_EQ(h.biYPelsPerMeter, c.yPels) << c.name;
        EXPECT_EQ(h.biClrUsed, 0u) << c.name;
        EXPECT_EQ(h.biClrImportant, 0u) << c.name;
        EXPECT_EQ(b.d.pixelWidth, c.pw == 0 ? 1 : c.pw) << c.name;
        EXPECT_EQ(b.d.pixelHeight, c.ph == 0 ? 1 : c.ph) << c.name;
        // Display sizes are stored as passed, zeros included, even though a zero counts as the
        // pixel size in the resolution.
        EXPECT_EQ(b.d.displayWidth, c.dw) << c.name;
        EXPECT_EQ(b.d.displayHeight, c.dh) << c.name;
        EXPECT_NE(b.d.pixels, nullptr) << c.name;
    }
}

TEST(Bitmap, ColourTablesAndMasks) {
    for (uint32_t bits : {1u, 4u, 8u}) {
        Palette palette(static_cast<int>(bits));
        Bitmap b;
        VornDIB_Create(&b.d, 4, 4, 4, 4, bits, &palette.p);
        ASSERT_NE(b.d.header, nullptr);
        EXPECT_EQ(b.d.palette, &palette.p);
        ASSERT_EQ(palette.p.colourCount, 1u << bits);
        for (uint32_t i = 0; i < palette.p.colourCount; ++i) {
            const uint32_t w = palette.p.entries[i];
            // Reverses the word's three colour bytes: 0x11223300 becomes 0x00332211. The top byte
            // moves to the bottom, where an RGBQUAD holds blue.
            const uint32_t quad = (w >> 24) | (((w >> 16) & 0xFF) << 8) | (((w >> 8) & 0xFF) << 16);
            EXPECT_EQ(b.Table()[i], quad) << bits << " bits, entry " << i;
        }
    }
    struct Masks {
        uint32_t bits, red, green, blue;
    };
    // The masks follow the header in the order red, green, blue. Red occupies the lowest bits, the
    // reverse of a plain BI_RGB bitmap, so pixels would show with red and blue swapped if the
    // masks were missing.
    for (const Masks m : {Masks{16, 0x1F, 0x3E0, 0x7C00}, Masks{24, 0xFF, 0xFF00, 0xFF0000},
                          Masks{32, 0xFF, 0xFF00, 0xFF0000}}) {
        Bitmap b;
        VornDIB_Create(&b.d, 4, 4, 4, 4, m.bits, nullptr);
        ASSERT_NE(b.d.header, nullptr);
        EXPECT_EQ(b.Table()[0], m.red) << m.bits;
        EXPECT_EQ(b.Table()[1], m.green) << m.bits;
        EXPECT_EQ(b.Table()[2], m.blue) << m.bits;
    }
}

TEST(Bitmap, CopyToBitmapWritesOnlyTheColourTableOfA40ByteHeader) {
    // Two words copied over a canary-filled table or mask block.
    const uint32_t words[2] = {0x11223300u, 0x44556600u};
    // Just two entries, so in a larger table everything from entry 2 on must keep the canary.
    Palette two(1);
    VornDIBPalette_Create(&two.p, words, 1, 0);
    struct Case {
        const char *name;
        uint32_t bits;
        DWORD headerSize;
        bool written;
    };
    for (const Case c : {Case{"8 bits", 8, 40, true}, Case{"4 bits", 4, 40, true}, Case{"1 bit", 1, 40, true},
                         Case{"16 bits", 16, 40, false}, Case{"32 bits", 32, 40, false},
                         Case{"header of 108 bytes", 8, 108, false}}) {
        Palette palette(c.bits <= 8 ? static_cast<int>(c.bits) : 8);
        Bitmap b;
        VornDIB_Create(&b.d, 4, 4, 4, 4, c.bits, c.bits <= 8 ? &palette.p : nullptr);
        ASSERT_NE(b.d.header, nullptr) << c.name;
        // Counts what really lies behind the header, three masks or 2 to the power of bits
        // colours, so the canary fill stays inside it.
        const size_t entries = c.bits > 8 ? 3 : size_t{1} << c.bits;
        auto *table = reinterpret_cast<uint8_t *>(b.d.header) + 40;
        std::memset(table, 0xA5, 4 * entries);
        // Only the field changes; the memory keeps its 40-byte layout. The true size is put back
        // before the bitmap is discarded.
        b.d.header->biSize = c.headerSize;
        VornDIBPalette_CopyToBitmap(&two.p, &b.d);
        b.d.header->biSize = 40;
        for (size_t i = 0; i < entries; ++i) {
            const uint32_t want = c.written && i == 0   ? 0x00332211u // blue, green, red, 0
                                  : c.written && i == 1 ? 0x00665544u
                                                        : 0xA5A5A5A5u;
            EXPECT_EQ(b.Table()[i], want) << c.name << ", entry " << i;
        }
    }
}

TEST(Bitmap, SectionOrFallbackBlock) {
    // Windows makes sections of 1, 4, 8, 16 and 32 bits, but refuses masks at 24
    // bits, so a 24-bit bitmap (and one of an odd depth) lives in the fixed block.
    struct Case {
        uint32_t bits;
        bool section;
    };
    for (const Case c : {Case{1, true}, Case{4, true}, Case{8, true}, Case{16, true}, Case{32, true},
                         Case{24, false}, Case{2, false}, Case{12, false}}) {
        Palette palette(8);
        Bitmap b;
        VornDIB_Create(&b.d, 7, 5, 7, 5, c.bits, &palette.p);
        ASSERT_NE(b.d.header, nullptr) << c.bits;
        // The pixels of a fallback block start right after the header and its table or masks: at
        // byte 52 for 24 and 12 bits, at byte 56 for 2 bits.
        const size_t headerBytes = 40 + 4 * (c.bits > 8 ? 3 : (1u << c.bits));
        if (c.section) {
            EXPECT_NE(b.d.bitmapHandle, nullptr) << c.bits;
            EXPECT_EQ(b.d.fallbackBlock, nullptr) << c.bits;
            // Selectable: a real section.
            const HDC dc = CreateCompatibleDC(nullptr);
            // SelectObject returns null for a handle that is no usable bitmap. The previous object
            // goes back in before the DC is deleted, because a bitmap still selected into a DC
            // cannot be deleted by Discard.
            const HGDIOBJ previous = SelectObject(dc, b.d.bitmapHandle);
            EXPECT_NE(previous, nullptr) << c.bits;
            SelectObject(dc, previous);
            DeleteDC(dc);
        } else {
            EXPECT_EQ(b.d.bitmapHandle, nullptr) << c.bits;
            ASSERT_NE(b.d.fallbackBlock, nullptr) << c.bits;
            // Locking a fixed block just returns its address and keeps no lock count, so no unlock
            // follows.
            EXPECT_EQ(static_cast<void *>(b.d.header), GlobalLock(b.d.fallbackBlock)) << c.bits;
            EXPECT_EQ(b.d.pixels, reinterpret_cast<uint8_t *>(b.d.header) + headerBytes) << c.bits;
            // The system may round an allocation up, hence at least this size and not exactly.
            EXPECT_GE(GlobalSize(b.d.fallbackBlock), headerBytes + b.d.header->biSizeImage) << c.bits;
        }
    }
}

TEST(Bitmap, DiscardReleasesAndKeepsSizesAndTransparency) {
    Palette palette(8);
    Bitmap b;
    VornDIB_Create(&b.d, 16, 8, 32, 16, 8, &palette.p);
    VornDIB_SetTransparent(&b.d, 0x1234);
    // Copied now because Discard clears the field, and the handle is needed afterwards to show
    // that the section was deleted.
    const HBITMAP section = b.d.bitmapHandle;
    ASSERT_NE(section, nullptr);
    EXPECT_EQ(VornDIB_Discard(&b.d), 0);
    EXPECT_EQ(b.d.header, nullptr);
    EXPECT_EQ(b.d.pixels, nullptr);
    EXPECT_EQ(b.d.palette, nullptr);
    EXPECT_EQ(b.d.bitmapHandle, nullptr);
    EXPECT_EQ(b.d.fallbackBlock, nullptr);
    // DeleteObject fails on a handle that has already been deleted.
    EXPECT_EQ(DeleteObject(section), FALSE) << "the section is gone";
    // Sizes and transparency describe the bitmap but own nothing, so they outlive Discard.
    EXPECT_EQ(b.d.pixelWidth, 16);
    EXPECT_EQ(b.d.displayHeight, 16);
    EXPECT_EQ(b.d.transparentFlag, 1u);
    EXPECT_EQ(b.d.transparentIndex, 0x1234u);
    EXPECT_EQ(VornDIB_Discard(&b.d), 0) << "a second Discard is harmless";

    // The second round reuses the discarded record without another Init. At 24 bits it takes the
    // fallback path, so Discard has a memory block to free instead of a section.
    VornDIB_Create(&b.d, 24, 24, 24, 24, 24, nullptr);
    const HGLOBAL block = b.d.fallbackBlock;
    ASSERT_NE(block, nullptr);
    VornDIB_Discard(&b.d);
    EXPECT_EQ(GlobalSize(block), 0u) << "the fallback block is freed";
}

TEST(Bitmap, InitClearsTransparency) {
    VornDIB d;
    // Filled with junk first, so that the nulls and zeros checked below can only come from Init.
    std::memset(&d, 0x5A, sizeof d);
    VornDIB_Init(&d);
    EXPECT_EQ(d.header, nullptr);
    EXPECT_EQ(d.dc, nullptr);
    EXPECT_EQ(d.dcRefCount, 0);
    EXPECT_EQ(d.transparentFlag, 0u);
    // Discarding a record that was initialised but never created succeeds too.
    EXPECT_EQ(VornDIB_Discard(&d), 0);
}

TEST(Bitmap, NullPaletteGivesBlackTable) {
    Bitmap b;
    VornDIB_Create(&b.d, 8, 8, 8, 8, 8, nullptr);
    ASSERT_NE(b.d.header, nullptr);
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(b.Table()[i], 0u) << i;
    // A palette smaller than the table fills only its own entries.
    Palette two(1);
    Bitmap c;
    VornDIB_Create(&c.d, 8, 8, 8, 8, 8, &two.p);
    // The default 1-bit palette starts with white, so entry 0 shows that its colours were copied.
    // Entry 1 is black whether copied or not.
    EXPECT_EQ(c.Table()[0], 0xFFFFFFu);
    for (int i = 1; i < 256; ++i)
        EXPECT_EQ(c.Table()[i], 0u) << i;
}

TEST(Bitmap, UnworkableDepthsAndSizesLeaveRecordEmpty) {
    struct Case {
        const char *name;
        int32_t pw, ph;
        uint32_t bits;
    };
    // 65536 x 65536 pixels of 4 bytes come to 16 GiB, and INT32_MIN has no positive counterpart to
    // serve as a row count.
    for (const Case c :
         {Case{"no depth", 8, 8, 0}, Case{"depth above 32", 8, 8, 33}, Case{"negative width", -8, 8, 8},
          Case{"over 2 GiB", 65536, 65536, 32}, Case{"most negative height", 4, INT32_MIN, 8}}) {
        Palette palette(8);
        Bitmap b;
        // A good bitmap comes first, so the refused call has something to release. Pointers left
        // over from it would fail the null checks below.
        VornDIB_Create(&b.d, 4, 4, 4, 4, 8, &palette.p);
        VornDIB_Create(&b.d, c.pw, c.ph, 8, 8, c.bits, &palette.p);
        EXPECT_EQ(b.d.header, nullptr) << c.name;
        EXPECT_EQ(b.d.pixels, nullptr) << c.name;
        EXPECT_EQ(b.d.bitmapHandle, nullptr) << c.name;
        EXPECT_EQ(b.d.fallbackBlock, nullptr) << c.name;
        VornDIB_Clear(&b.d, 1); // nothing to fill, nothing touched
    }
}

TEST(Bitmap, ClearFillsEveryByteOfEveryRow) {
    struct Case {
        uint32_t bits;
        uint32_t value;
        uint32_t word;
        int32_t height = 3;
    };
    // The word is the value repeated across 32 bits: 5 at 4 bits gives 0x55555555, and 2 at 2
    // bits, binary 10, gives 0xAAAAAAAA.
    const Case cases[] = {{8, 0x12, 0x12121212u},
                          {4, 0x5, 0x55555555u},
                          {1, 1, 0xFFFFFFFFu},
                          {1, 0, 0},
                          {16, 0x7FFF, 0x7FFF7FFFu},
                          {32, 0x89ABCDEFu, 0x89ABCDEFu},
                          {24, 0xAB, 0x00AB00ABu} /* 24 is below 32: doubled by 16 bits */,
                          {2, 0x2, 0xAAAAAAAAu},
                          {4, 0x9, 0x99999999u, -3} /* a negative height fills its rows too */};
    for (const Case &c : cases) {
        Palette palette(8);
        Bitmap b;
        // 7 pixels across leave padding at the end of most rows.
        VornDIB_Create(&b.d, 7, c.height, 7, c.height, c.bits, &palette.p);
        ASSERT_NE(b.d.pixels, nullptr) << c.bits;
        // Four bytes times three rows times the 32-bit words in a row. At 4 bits, 7 pixels are 28
        // bits, one word, so 12 bytes in all; at 24 bits, 168 bits need six words, so 72 bytes.
        ASSERT_EQ(b.d.header->biSizeImage, 4u * 3u * ((c.bits * 7u + 31u) / 32u)) << c.bits;
        const size_t bytes = b.d.header->biSizeImage;
        // 0xC3 occurs in none of the expected words, so a byte that Clear skips cannot pass by
        // chance.
        std::memset(b.d.pixels, 0xC3, bytes);
        VornDIB_Clear(&b.d, c.value);
        // Compares the word's bytes from the lowest up: 0x89ABCDEF must begin with 0xEF. Rows are
        // multiples of 4 bytes, so the pattern starts afresh on each row and the padding is
        // checked with the pixels.
        for (size_t i = 0; i < bytes; ++i)
            ASSERT_EQ(b.d.pixels[i], static_cast<uint8_t>(c.word >> (8 * (i % 4))))
                << c.bits << " bits, byte " << i;
    }
}

} // namespace
