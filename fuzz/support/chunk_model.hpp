// The chunk walk as the library promises it, written plainly: chunks are
// delivered in area order up to the first damaged one (a header that does
// not fit, a length below 8, or data that runs past the area), and the walk
// ends there. Fuzz targets compare the library with this and find their own
// control chunks with it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "input.hpp"

namespace vornfilm::fuzz {

struct ModelChunk {
    uint32_t tag;
    uint32_t headerOffset;
    uint32_t dataSize;
};

struct ModelWalk {
    std::vector<ModelChunk> chunks;
    bool damaged = false; // the walk ended at a damaged chunk, not at the end
};

inline ModelWalk WalkChunks(std::span<const uint8_t> area) {
    ModelWalk walk;
    const uint64_t size = area.size();
    uint64_t offset = 0;
    while (offset < size) {
        if (size - offset < 8) {
            walk.damaged = true;
            break;
        }
        const uint32_t tag = LoadLE32(area.data() + offset);
        const uint32_t length = LoadLE32(area.data() + offset + 4);
        if (length < 8 || length > size - offset) {
            walk.damaged = true;
            break;
        }
        walk.chunks.push_back({tag, static_cast<uint32_t>(offset), length - 8});
        offset += (static_cast<uint64_t>(length) + 3) & ~uint64_t{3};
    }
    return walk;
}

inline std::optional<ModelChunk> FindChunk(const ModelWalk &walk, uint32_t tag) {
    for (const ModelChunk &chunk : walk.chunks)
        if (chunk.tag == tag) return chunk;
    return std::nullopt;
}

constexpr uint32_t Tag(const char (&name)[5]) {
    return static_cast<uint32_t>(static_cast<uint8_t>(name[0])) |
           static_cast<uint32_t>(static_cast<uint8_t>(name[1])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(name[2])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(name[3])) << 24;
}

} // namespace vornfilm::fuzz
