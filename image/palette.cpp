// Exports VornDIBPalette_Init, _Create, _Discard, _GetAsPaletteEntry, _GetHPalette, _CopyToBitmap, _FindClosest.
// Palettes of palette words (blue in the top byte, then green, then red,
// the low byte spare) and their Windows counterparts.
#include "image/palette_entries.hpp"

#include <cstdlib>

namespace {

using vornfilm::image::AllocateEntries;
using vornfilm::image::EntriesStatus;

// Index 0 is white and index 1 black.
constexpr uint32_t kDefault2[2] = {0xFFFFFF00u, 0x00000000u};
// In this word layout 0x99440000 is blue 0x99, green 0x44 and no red. The colour bytes here
// already have equal nibbles, so SpreadNibbles leaves the table as it is.
constexpr uint32_t kDefault16[16] = {
    0xFFFFFF00u, 0xDDDDDD00u, 0xBBBBBB00u, 0x99999900u, 0x77777700u, 0x55555500u, 0x33333300u, 0x00000000u,
    0x99440000u, 0x00EEEE00u, 0x00CC0000u, 0x0000DD00u, 0xBBEEEE00u, 0x00885500u, 0x00BBFF00u, 0xFFBB0000u};
// The 16 base colours from which the default 256 are expanded.
constexpr uint32_t kDefaultBase256[16] = {
    0x00000000u, 0x11111100u, 0x22222200u, 0x33333300u, 0x00004400u, 0x11115500u, 0x22226600u, 0x33337700u,
    0x44000000u, 0x55111100u, 0x66222200u, 0x77333300u, 0x44004400u, 0x55115500u, 0x66226600u, 0x77337700u};

uint8_t Red(uint32_t word) {
    return static_cast<uint8_t>(word >> 8);
}
uint8_t Green(uint32_t word) {
    return static_cast<uint8_t>(word >> 16);
}
uint8_t Blue(uint32_t word) {
    return static_cast<uint8_t>(word >> 24);
}

} // namespace

extern "C" {

// Sets the fields without reading or freeing what they held, so it suits a fresh record; one that
// already owns a block has to go through Discard first, or the block is lost.
VORNFILM_API void VORNFILM_CALL VornDIBPalette_Init(VornDIBPalette *palette) {
    palette->entries = nullptr;
    palette->colourCount = 0;
    palette->reservedCount = 0;
    palette->paletteHandle = nullptr;
    palette->entriesBlock = nullptr;
}

// Fills the record in three steps: room for the words, the copy, then the reshaping in place. An
// unsupported depth returns before the record is touched, whereas a failed allocation leaves it
// empty, so callers can tell success only by looking at the record.
VORNFILM_API void VORNFILM_CALL VornDIBPalette_Create(VornDIBPalette *palette, const uint32_t *data,
                                                      int32_t bitsPerPixel, uint32_t expand) {
    if (bitsPerPixel != 1 && bitsPerPixel != 4 && bitsPerPixel != 8) return;
    if (data == nullptr) {
        // Built-in colours override the caller's expand flag, because the 8-bit table holds just
        // 16 words and has to be expanded, while the two smaller tables are complete.
        data = bitsPerPixel == 1 ? kDefault2 : bitsPerPixel == 4 ? kDefault16 : kDefaultBase256;
        expand = bitsPerPixel == 8 ? 1 : 0;
    }
    // Only a 256-word record has room for the expansion; smaller depths copy their words as given.
    if (bitsPerPixel != 8) expand = 0;
    const uint32_t n = 1u << bitsPerPixel;
    if (AllocateEntries(*palette, n) != EntriesStatus::Ok) return;
    const uint32_t copied = expand != 0 ? 16 : n;
    // With expansion, data needs only 16 words even at 8 bits; otherwise it must hold all n. The
    // spare low byte is cleared on the way, so 0x12345678 is stored as 0x12345600.
    for (uint32_t i = 0; i < copied; ++i)
        palette->entries[i] = data[i] & 0xFFFFFF00u;
    if (expand != 0) vornfilm::image::ExpandTo256(*palette);
    // Has an effect only on words copied as given: ExpandTo256 sets low-nibble bits from word 16
    // on, and one such bit is enough to make SpreadNibbles leave the palette alone.
    vornfilm::image::SpreadNibbles(*palette);
}

VORNFILM_API void VORNFILM_CALL VornDIBPalette_Discard(VornDIBPalette *palette) {
    if (palette->entries != nullptr) vornfilm::image::FreeEntries(*palette);
}

VORNFILM_API uint32_t VORNFILM_CALL VornDIBPalette_GetAsPaletteEntry(const VornDIBPalette *palette,
                                                                     uint32_t index) {
    // An index past the words reads as black rather than past the block.
    const uint32_t word =
        palette->entries != nullptr && index < palette->colourCount ? palette->entries[index] : 0;
    // The index replaces the spare byte, cut to eight bits: word 0x99440000 at index 8 gives
    // 0x99440008, and index 300 in a 256-word palette gives 0x0000002C.
    return (word & 0xFFFFFF00u) | (index & 0xFFu);
}

// Builds the Windows palette on the first call and keeps its handle in the record; later calls
// return that handle without reading the words again.
VORNFILM_API HPALETTE VORNFILM_CALL VornDIBPalette_GetHPalette(VornDIBPalette *palette) {
    if (palette->paletteHandle != nullptr) return palette->paletteHandle;
    const uint32_t count = palette->entries != nullptr ? palette->colourCount : 0;
    // The extra entry gives even an empty record the full size of a LOGPALETTE, whose declaration
    // already includes one entry.
    auto *logical = static_cast<LOGPALETTE *>(
        std::malloc(offsetof(LOGPALETTE, palPalEntry) + sizeof(PALETTEENTRY) * (count + 1)));
    if (logical == nullptr) return nullptr;
    logical->palVersion = 0x300;
    logical->palNumEntries = static_cast<WORD>(count);
    // Without reserved colours the order is turned round: of 256 words, word 0 becomes entry 255
    // and word 255 becomes entry 0. With reserved colours each word keeps its index.
    const bool reversed = palette->reservedCount == 0;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t word = palette->entries[i];
        PALETTEENTRY &entry = logical->palPalEntry[reversed ? count - 1 - i : i];
        entry.peRed = Red(word);
        entry.peGreen = Green(word);
        entry.peBlue = Blue(word);
        // PC_NOCOLLAPSE asks Windows to give the colour a slot of its own instead of matching it
        // to an equal one already in the system palette.
        entry.peFlags = reversed ? 0 : PC_NOCOLLAPSE;
    }
    if (!reversed) {
        // Half of the reserved count loses the flag at the low end, limited to the entries that
        // exist: a reservedCount of 20 clears entries 0 to 9.
        const uint32_t plain = palette->reservedCount / 2 < count ? palette->reservedCount / 2 : count;
        for (uint32_t i = 0; i < plain; ++i)
            logical->palPalEntry[i].peFlags = 0;
    }
    // If this fails the handle stays null, so the next call tries again.
    palette->paletteHandle = CreatePalette(logical);
    std::free(logical);
    return palette->paletteHandle;
}

VORNFILM_API void VORNFILM_CALL VornDIBPalette_CopyToBitmap(const VornDIBPalette *palette, VornDIB *dib) {
    BITMAPINFOHEADER *header = dib->header;
    // Above 8 bits the space behind the header holds colour masks, which a colour table would
    // overwrite, and the table is found 40 bytes in only when the header has that size.
    if (header == nullptr || header->biBitCount > 8 || header->biSize != 40) return;
    if (palette == nullptr || palette->entries == nullptr) return;
    // The table holds 1 << biBitCount entries; words beyond it are not written.
    const uint32_t tableSize = 1u << header->biBitCount;
    // A shorter palette leaves the remaining entries as they were: 16 words on an 8-bit bitmap
    // change entries 0 to 15 of 256.
    const uint32_t count = palette->colourCount < tableSize ? palette->colourCount : tableSize;
    auto *table = reinterpret_cast<RGBQUAD *>(reinterpret_cast<uint8_t *>(header) + 40);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t word = palette->entries[i];
        table[i] = RGBQUAD{Blue(word), Green(word), Red(word), 0};
    }
}

// Searches every word for the smallest weighted squared distance. The strict comparison keeps the
// lowest index among equals, and a palette without words gives 255.
VORNFILM_API uint8_t VORNFILM_CALL VornDIBPalette_FindClosest(const VornDIBPalette *palette,
                                                              COLORREF colour) {
    const int32_t r = static_cast<int32_t>(colour & 0xFF);
    const int32_t g = static_cast<int32_t>((colour >> 8) & 0xFF);
    const int32_t b = static_cast<int32_t>((colour >> 16) & 0xFF);
    int32_t best = 0x7FFFFFFF;
    uint32_t result = 255;
    const uint32_t count = palette->entries != nullptr ? palette->colourCount : 0;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t word = palette->entries[i];
        const int32_t dr = Red(word) - r;
        const int32_t dg = Green(word) - g;
        const int32_t db = Blue(word) - b;
        // Green counts most and blue least: a difference of 10 costs 400 in green, 200 in red and
        // 100 in blue. The largest sum, 7 * 255 * 255 = 455175, fits easily in 32 bits.
        const int32_t d = 2 * dr * dr + 4 * dg * dg + db * db;
        if (d < best) {
            best = d;
            result = i;
        }
    }
    return static_cast<uint8_t>(result);
}

} // extern "C"
