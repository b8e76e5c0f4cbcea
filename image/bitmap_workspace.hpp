// Memory that a bitmap keeps between calls for what draws into it: the frame
// decoder's tables and scratch rows, made once rather than for every frame.
// Its slot lies in the bitmap's own header block, behind the colour table (in
// a fallback block, behind the pixels), so each bitmap has its own: records
// copied with a bitmap of their own never share it, and VornDIB_Discard
// frees it with the bitmap. Hosts see neither the slot nor the block.
#pragma once

#include <vornfilm/vornfilm.h>

#include <cstddef>
#include <cstdint>

namespace vornfilm::image {

struct BitmapWorkspace {
    void *block = nullptr; // from the library's heap
    size_t bytes = 0;
    const void *sizedBlock = nullptr; // a global block whose size its user keeps here
    size_t sizedBytes = 0;
};

// Bytes behind the header and table, or behind a fallback block's pixels,
// that the slot takes.
constexpr size_t kWorkspaceSlotBytes = sizeof(BitmapWorkspace);

// Where a new bitmap's slot goes: `headerBytes` (header and table) into the
// header block, or `headerBytes` + `imageBytes` into a fallback block.
void ClearWorkspaceSlot(uint8_t *slot);

// The bitmap's workspace, at least `bytes` bytes and aligned for 32-bit
// entries: the one it holds when that is large enough, else a new one in
// its place. Its contents are not kept across calls. Null when the record
// holds no bitmap or there is no memory.
[[nodiscard]] void *BitmapWorkspaceOf(VornDIB &dib, size_t bytes);

// What the bitmap holds now, without making anything.
[[nodiscard]] BitmapWorkspace HeldWorkspace(const VornDIB &dib);

// The size of a global block that whoever draws into the bitmap reads, as
// it was last asked (under wine GlobalSize costs more than a small frame's
// decode): 0 unless `block` is the one remembered. Remembering needs a
// bitmap; without one it does nothing.
[[nodiscard]] size_t RememberedBlockSize(const VornDIB &dib, const void *block);
void RememberBlockSize(VornDIB &dib, const void *block, size_t bytes);

// Frees the workspace; Discard runs it before the header block goes.
void FreeBitmapWorkspace(VornDIB &dib);

} // namespace vornfilm::image
