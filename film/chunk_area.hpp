// The chunk container as a hermetic scanner over (pointer, size): shared by
// the exported Chunk_ operations, film loading and the film checker.
#pragma once

#include <vornfilm/film_format.hpp>

#include <cstdint>

namespace vornfilm::detail {

using format::kChunkHeaderBytes;
using format::MakeTag;

struct ChunkView {
    uint32_t tag = 0;
    uint32_t headerOffset = 0; // from the area's start
    uint32_t dataSize = 0;     // the chunk's length minus its header
    uint64_t nextOffset = 0;   // where the following header would start
};

enum class ChunkStep : uint8_t {
    Chunk,   // a well-formed chunk was read
    End,     // the offset is at or past the area's end
    Damaged, // a header that does not fit, a length below 8, or data past the end
};

// Reads the chunk whose header is at `offset`. Never reads outside
// [data, data + size).
[[nodiscard]] ChunkStep ReadChunkAt(const uint8_t *data, uint32_t size, uint64_t offset, ChunkView &chunk);

// The first chunk with `tag`, scanning from the start; stops at damage.
[[nodiscard]] bool FindChunk(const uint8_t *data, uint32_t size, uint32_t tag, ChunkView &chunk);

} // namespace vornfilm::detail
