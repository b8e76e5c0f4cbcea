/*
 * Keeps a small record in a slot inside the bitmap's own memory: a reusable heap block and the
 * remembered size of another block. SlotOf finds the slot, and the other functions copy the record
 * out and, after a change, back. They use memcpy because the slot need not be aligned for the
 * pointers in it.
 */
#include "image/bitmap_workspace.hpp"

#include "image/bitmap_layout.hpp"

#include <cstdlib>
#include <cstring>

namespace vornfilm::image {
namespace {

// The slot as Create placed it, from the header the library wrote.
uint8_t *SlotOf(const VornDIB &dib) {
    if (dib.header == nullptr) return nullptr;
    if (dib.fallbackBlock != nullptr)
        return dib.pixels == nullptr ? nullptr : dib.pixels + dib.header->biSizeImage;
    // At 16 bits per pixel the slot starts at byte 40 + 4 × 3 = 52, at 8 bits at 40 + 4 × 256 =
    // 1064.
    return reinterpret_cast<uint8_t *>(dib.header) + kHeaderBytes + 4 * TableEntries(dib.header->biBitCount);
}

} // namespace

void ClearWorkspaceSlot(uint8_t *slot) {
    const BitmapWorkspace none;
    std::memcpy(slot, &none, sizeof(none));
}

void *BitmapWorkspaceOf(VornDIB &dib, size_t bytes) {
    uint8_t *const slot = SlotOf(dib);
    if (slot == nullptr) return nullptr;
    BitmapWorkspace workspace;
    std::memcpy(&workspace, slot, sizeof(workspace));
    if (workspace.block != nullptr && workspace.bytes >= bytes) return workspace.block;
    // Nothing in it needs keeping: free first, so the two never add up.
    std::free(workspace.block);
    // malloc(0) may return null, which would look like a lack of memory.
    workspace.block = std::malloc(bytes == 0 ? 1 : bytes);
    workspace.bytes = workspace.block != nullptr ? bytes : 0;
    std::memcpy(slot, &workspace, sizeof(workspace));
    return workspace.block;
}

BitmapWorkspace HeldWorkspace(const VornDIB &dib) {
    BitmapWorkspace workspace;
    if (const uint8_t *slot = SlotOf(dib); slot != nullptr) std::memcpy(&workspace, slot, sizeof(workspace));
    return workspace;
}

size_t RememberedBlockSize(const VornDIB &dib, const void *block) {
    const BitmapWorkspace workspace = HeldWorkspace(dib);
    // Blocks are matched by address alone, and null never matches.
    return block != nullptr && workspace.sizedBlock == block ? workspace.sizedBytes : 0;
}

void RememberBlockSize(VornDIB &dib, const void *block, size_t bytes) {
    uint8_t *const slot = SlotOf(dib);
    if (slot == nullptr) return;
    BitmapWorkspace workspace;
    std::memcpy(&workspace, slot, sizeof(workspace));
    workspace.sizedBlock = block;
    workspace.sizedBytes = bytes;
    std::memcpy(slot, &workspace, sizeof(workspace));
}

void FreeBitmapWorkspace(VornDIB &dib) {
    uint8_t *const slot = SlotOf(dib);
    if (slot == nullptr) return;
    BitmapWorkspace workspace;
    std::memcpy(&workspace, slot, sizeof(workspace));
    std::free(workspace.block);
    // Emptying the slot keeps a second call from freeing the block again; the remembered size goes
    // too.
    ClearWorkspaceSlot(slot);
}

} // namespace vornfilm::image
