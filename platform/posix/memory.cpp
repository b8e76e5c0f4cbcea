// Global and local memory blocks.
//
// Movable blocks are reached through handles that are not addresses, so a
// host that uses a handle as a pointer fails at once, as on Windows; fixed
// blocks use their address as their handle. Every call looks its handle up,
// so a foreign or freed handle is refused instead of being followed.
#include <vornfilm/platform.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>

namespace {

// Blocks above this are refused: a size from a hostile file must not become
// a multi-gigabyte request.
constexpr SIZE_T kLargestBlock = SIZE_T{1} << 31;
constexpr unsigned kMaxLockCount = 0xFF;

struct Block {
    void *address;
    SIZE_T size;
    bool movable;
    unsigned lockCount;
};

class BlockTable {
  public:
    std::mutex mutex;
    std::unordered_map<uintptr_t, Block> blocks;
    uintptr_t nextSerial = 0x1000;

    // Movable handles have bit 2 set and the low two bits clear; malloc
    // addresses are aligned to at least 8, so the two never collide.
    uintptr_t NewMovableKey() { return (nextSerial++ << 3) | 0x4; }
};

BlockTable &Table() {
    static BlockTable table;
    return table;
}

Block *Find(BlockTable &table, HGLOBAL handle) {
    auto it = table.blocks.find(reinterpret_cast<uintptr_t>(handle));
    return it == table.blocks.end() ? nullptr : &it->second;
}

HGLOBAL Allocate(UINT flags, SIZE_T bytes, bool movable) {
    if (bytes > kLargestBlock) return nullptr;
    // A zero-byte block still gets an address, so a lock never yields null
    // for a block that exists.
    const SIZE_T stored = bytes == 0 ? 1 : bytes;
    void *address = (flags & GMEM_ZEROINIT) ? std::calloc(1, stored) : std::malloc(stored);
    if (address == nullptr) return nullptr;
    BlockTable &table = Table();
    std::lock_guard lock(table.mutex);
    const uintptr_t key = movable ? table.NewMovableKey() : reinterpret_cast<uintptr_t>(address);
    table.blocks.emplace(key, Block{address, bytes, movable, 0});
    return reinterpret_cast<HGLOBAL>(key);
}

HGLOBAL Release(HGLOBAL handle) {
    if (handle == nullptr) return nullptr;
    BlockTable &table = Table();
    std::lock_guard lock(table.mutex);
    auto it = table.blocks.find(reinterpret_cast<uintptr_t>(handle));
    if (it == table.blocks.end()) {
#ifdef VORNFILM_STRICT_HANDLES
        // In test builds a handle never given out, or freed already, is the
        // caller's fault (a double free, most likely): shown where it happens.
        std::fprintf(stderr, "vornfilm platform: GlobalFree/LocalFree of a handle it did not give out (%p)\n",
                     handle);
        std::abort();
#endif
        return handle; // failure: the handle comes back
    }
    std::free(it->second.address);
    table.blocks.erase(it);
    return nullptr;
}

} // namespace

extern "C" {

HGLOBAL WINAPI GlobalAlloc(UINT uFlags, SIZE_T dwBytes) {
    return Allocate(uFlags, dwBytes, (uFlags & GMEM_MOVEABLE) != 0);
}

LPVOID WINAPI GlobalLock(HGLOBAL hMem) {
    BlockTable &table = Table();
    std::lock_guard lock(table.mutex);
    Block *block = Find(table, hMem);
    if (block == nullptr) return nullptr;
    if (block->movable && block->lockCount < kMaxLockCount) ++block->lockCount;
    return block->address;
}

BOOL WINAPI GlobalUnlock(HGLOBAL hMem) {
    BlockTable &table = Table();
    std::lock_guard lock(table.mutex);
    Block *block = Find(table, hMem);
    if (block == nullptr || !block->movable || block->lockCount == 0) return FALSE;
    --block->lockCount;
    return block->lockCount != 0 ? TRUE : FALSE;
}

SIZE_T WINAPI GlobalSize(HGLOBAL hMem) {
    BlockTable &table = Table();
    std::lock_guard lock(table.mutex);
    Block *block = Find(table, hMem);
    return block == nullptr ? 0 : block->size;
}

HGLOBAL WINAPI GlobalFree(HGLOBAL hMem) {
    return Release(hMem);
}

UINT WINAPI GlobalFlags(HGLOBAL hMem) {
    BlockTable &table = Table();
    std::lock_guard lock(table.mutex);
    Block *block = Find(table, hMem);
    if (block == nullptr) return GMEM_INVALID_HANDLE;
    return block->lockCount & GMEM_LOCKCOUNT;
}

HLOCAL WINAPI LocalAlloc(UINT uFlags, SIZE_T uBytes) {
    return Allocate(uFlags, uBytes, (uFlags & GMEM_MOVEABLE) != 0);
}

HLOCAL WINAPI LocalFree(HLOCAL hMem) {
    return Release(hMem);
}

} // extern "C"
