// vornfilm film check: why a film loads or is refused.
//
// A C++ companion (library vornfilm_check) for tools and bindings. It runs
// the same checks as VornFilm_Create2 on a film file in memory, without
// loading it, and says in words what is wrong with a film that the library
// refuses (a refused film simply has no frames).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vornfilm {

struct ChunkInfo {
    std::string tag; // four characters as in the file
    uint32_t offset; // of the chunk header in the file
    uint32_t dataSize;
};

struct FilmCheck {
    bool loadable = false;
    // Empty when loadable; otherwise one line such as
    // "not a film: no PALE chunk" or "frame 3: length runs past the body".
    std::string reason;
    std::vector<ChunkInfo> chunks; // in file order, up to a damaged chunk
};

FilmCheck CheckFilm(const void *data, uint32_t size);

} // namespace vornfilm
