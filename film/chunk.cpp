// The exported chunk operations: Chunk_Find, Chunk_Enum, Chunk_Copy.
#include <vornfilm/vornfilm.h>

#include "film/chunk_area.hpp"
#include <vornfilm/film_format.hpp>

#include <cstring>

using vornfilm::detail::ChunkStep;
using vornfilm::detail::ChunkView;

extern "C" {

int VORNFILM_CALL Chunk_Find(const void *data, uint32_t size, uint32_t tag, const uint8_t **chunkData,
                             uint32_t *chunkSize) {
    const auto *area = static_cast<const uint8_t *>(data);
    ChunkView chunk;
    if (!vornfilm::detail::FindChunk(area, size, tag, chunk)) return 0;
    *chunkData = area + chunk.headerOffset + vornfilm::format::kChunkHeaderBytes;
    *chunkSize = chunk.dataSize;
    return 1;
}

int VORNFILM_CALL Chunk_Enum(const void *data, uint32_t size, uint32_t *tag, const uint8_t **cursor,
                             uint32_t *chunkSize) {
    const auto *area = static_cast<const uint8_t *>(data);
    uint64_t candidate = 0;
    if (*cursor != area) {
        // The cursor is the data address of the chunk delivered last. One that
        // does not lie inside the area ends the walk rather than being followed.
        const uintptr_t cursorAddress = reinterpret_cast<uintptr_t>(*cursor);
        const uintptr_t areaAddress = reinterpret_cast<uintptr_t>(area);
        if (cursorAddress < areaAddress) return 0;
        const uintptr_t dataOffset = cursorAddress - areaAddress;
        if (dataOffset < vornfilm::format::kChunkHeaderBytes || dataOffset > size) return 0;
        const uint32_t length = vornfilm::format::LoadLE32(area + dataOffset - 4);
        if (length < vornfilm::format::kChunkHeaderBytes) return 0;
        candidate =
            (dataOffset - vornfilm::format::kChunkHeaderBytes) + ((uint64_t{length} + 3) & ~uint64_t{3});
    }
    ChunkView chunk;
    if (vornfilm::detail::ReadChunkAt(area, size, candidate, chunk) != ChunkStep::Chunk) return 0;
    *cursor = area + chunk.headerOffset + vornfilm::format::kChunkHeaderBytes;
    *chunkSize = chunk.dataSize;
    *tag = chunk.tag;
    return 1;
}

HGLOBAL VORNFILM_CALL Chunk_Copy(const void *data, uint32_t size, uint32_t tag) {
    const uint8_t *chunkData = nullptr;
    uint32_t chunkSize = 0;
    if (Chunk_Find(data, size, tag, &chunkData, &chunkSize) == 0) return nullptr;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, chunkSize);
    // A movable block of 0 bytes may have no address to lock: nothing to copy.
    if (block == nullptr || chunkSize == 0) return block;
    void *copy = GlobalLock(block);
    if (copy == nullptr) {
        GlobalFree(block);
        return nullptr;
    }
    std::memcpy(copy, chunkData, chunkSize);
    GlobalUnlock(block);
    return block;
}

} // extern "C"
