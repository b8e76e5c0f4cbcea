#include "film/chunk_area.hpp"

#include <vornfilm/film_format.hpp>

namespace vornfilm::detail {

ChunkStep ReadChunkAt(const uint8_t *data, uint32_t size, uint64_t offset, ChunkView &chunk) {
    if (offset >= size) return ChunkStep::End;
    if (size - offset < kChunkHeaderBytes) return ChunkStep::Damaged;
    const uint32_t length = format::LoadLE32(data + offset + 4);
    if (length < kChunkHeaderBytes || length > size - offset) return ChunkStep::Damaged;
    chunk.tag = format::LoadLE32(data + offset);
    chunk.headerOffset = static_cast<uint32_t>(offset);
    chunk.dataSize = length - kChunkHeaderBytes;
    // The pad after the last chunk may be missing; the next offset then lies
    // at or past the end, which ends the scan.
    chunk.nextOffset = offset + ((uint64_t{length} + 3) & ~uint64_t{3});
    return ChunkStep::Chunk;
}

bool FindChunk(const uint8_t *data, uint32_t size, uint32_t tag, ChunkView &chunk) {
    uint64_t offset = 0;
    ChunkView here;
    while (ReadChunkAt(data, size, offset, here) == ChunkStep::Chunk) {
        if (here.tag == tag) {
            chunk = here;
            return true;
        }
        offset = here.nextOffset;
    }
    return false;
}

} // namespace vornfilm::detail
