// The word block of a palette record and the two rules that reshape it.
#pragma once

#include <vornfilm/vornfilm.h>

#include <cstdint>

namespace vornfilm::image {

enum class [[nodiscard]] EntriesStatus { Ok, NoMemory };

// Makes room for n words: keeps the block when the count is unchanged,
// otherwise frees it and allocates a new movable block, kept locked. On
// failure the record is left empty.
EntriesStatus AllocateEntries(VornDIBPalette &palette, uint32_t n);

// Releases the block; the record is empty afterwards.
void FreeEntries(VornDIBPalette &palette);

// Derives 256 words from the 16 in entries[0..15]; entries must hold 256.
void ExpandTo256(VornDIBPalette &palette);

// Copies each colour byte's high nibble into its low nibble, unless some
// word has a low-nibble bit set.
void SpreadNibbles(VornDIBPalette &palette);

} // namespace vornfilm::image
