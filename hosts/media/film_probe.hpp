// Recognising a film by its chunk structure from the first bytes of a file,
// for type finders that see only a prefix.
#pragma once

#include <cstdint>
#include <functional>

namespace vornfilm::host {

enum class ProbeResult {
    NotFilm,
    Likely,  // two or more well-formed chunks led by a film's chunk, but no PALE and ZOLF yet
    Certain, // PALE (with a valid depth) and ZOLF chunks reached through well-formed chunks
};

// `peek(offset, size)` gives the bytes at offset, or null where the data
// (or the part that can be seen) ends; `length` is the file's size, or
// UINT64_MAX when unknown.
using PeekBytes = std::function<const uint8_t *(uint64_t offset, uint32_t size)>;
ProbeResult ProbeFilm(const PeekBytes &peek, uint64_t length);

} // namespace vornfilm::host
