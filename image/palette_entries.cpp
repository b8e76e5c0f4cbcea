/*
 * Manages the global memory block behind a palette record and reshapes the words in it. The block
 * stays locked from AllocateEntries until FreeEntries, so the entries pointer remains usable all
 * that time. ExpandTo256 and SpreadNibbles then rewrite the words in place, without changing their
 * count.
 */
#include "image/palette_entries.hpp"

namespace vornfilm::image {

EntriesStatus AllocateEntries(VornDIBPalette &palette, uint32_t n) {
    if (palette.entries != nullptr && palette.colourCount == n) return EntriesStatus::Ok;
    if (palette.entries != nullptr) FreeEntries(palette);
    const HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, SIZE_T{4} * n);
    if (block == nullptr) return EntriesStatus::NoMemory;
    auto *words = static_cast<uint32_t *>(GlobalLock(block));
    if (words == nullptr) {
        GlobalFree(block);
        return EntriesStatus::NoMemory;
    }
    palette.entriesBlock = block;
    palette.entries = words;
    palette.colourCount = n;
    return EntriesStatus::Ok;
}

void FreeEntries(VornDIBPalette &palette) {
    if (palette.entries != nullptr) {
        GlobalUnlock(palette.entriesBlock);
        GlobalFree(palette.entriesBlock);
        palette.entriesBlock = nullptr;
    }
    palette.colourCount = 0;
    palette.entries = nullptr;
}

void ExpandTo256(VornDIBPalette &palette) {
    uint32_t *words = palette.entries;
    for (uint32_t i = 0; i < 256; ++i) {
        // Words 0 to 15 are masked first and gain no bits, so reading them again later is
        // harmless. For i = 0x35, base word 0x11115500 gains 0x00008800 and 0x00440000 and becomes
        // 0x1155DD00.
        uint32_t word = words[i & 15] & 0x773377FFu;
        if (i & 0x10) word |= 0x00008800u; // red bits 3 and 7
        if (i & 0x20) word |= 0x00440000u; // green bits 2 and 6
        if (i & 0x40) word |= 0x00880000u; // green bits 3 and 7
        if (i & 0x80) word |= 0x88000000u; // blue bits 3 and 7
        words[i] = word;
    }
}

void SpreadNibbles(VornDIBPalette &palette) {
    if (palette.colourCount == 0 || palette.entries == nullptr) return;
    uint32_t lowNibbles = 0;
    for (uint32_t i = 0; i < palette.colourCount; ++i)
        lowNibbles |= palette.entries[i] & 0x0F0F0F00u;
    if (lowNibbles != 0) return;
    for (uint32_t i = 0; i < palette.colourCount; ++i) {
        const uint32_t word = palette.entries[i];
        // 0x30A05000 becomes 0x33AA5500, so a full high nibble reaches 0xFF instead of 0xF0.
        palette.entries[i] = word | ((word >> 4) & 0x0F0F0F00u);
    }
}

} // namespace vornfilm::image
