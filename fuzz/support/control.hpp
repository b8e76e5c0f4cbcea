// Control bytes for targets whose whole input is a film file: they ride in
// a chunk tagged "FUZZ", which the library passes over like any chunk it
// does not know. A film without one is steered by bytes drawn from a hash
// of the input, so every film still gets a varied run.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "chunk_model.hpp"

namespace vornfilm::fuzz {

constexpr uint32_t kControlTag = Tag("FUZZ");

inline std::vector<uint8_t> ControlBytes(std::span<const uint8_t> file, const ModelWalk &walk) {
    if (auto chunk = FindChunk(walk, kControlTag)) {
        auto data = file.subspan(chunk->headerOffset + 8, chunk->dataSize);
        return {data.begin(), data.end()};
    }
    uint64_t hash = 0xcbf29ce484222325ull; // FNV-1a, then splitmix64 for the stream
    for (uint8_t byte : file)
        hash = (hash ^ byte) * 0x100000001b3ull;
    std::vector<uint8_t> bytes(256);
    for (auto &byte : bytes) {
        hash += 0x9e3779b97f4a7c15ull;
        uint64_t z = hash;
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        byte = static_cast<uint8_t>(z ^ (z >> 31));
    }
    return bytes;
}

} // namespace vornfilm::fuzz
