// vornfilm film check: why a film loads or is refused.
//
// A C++ companion (library vornfilm_check) for tools and bindings. It runs
// the same checks as VornFilm_Create2 on a film file in memory, without
// loading it, and says in words what is wrong with a film that the library
// refuses (a refused film simply has no frames). It also finds the frames of
// a loaded film whose code streams are damaged.
#pragma once

#include <vornfilm/vornfilm.h>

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

// A frame whose code stream the decoder cannot decode whole. The library
// still shows it (the codes before the fault stand), so only this says so.
struct FrameFault {
    int32_t frame = 0;
    // One phrase: "no end code (after 12 codes)", "a code that is not
    // defined yet (after 3 codes)", "a code above 32767 (after 40000 codes)",
    // or "decoded sequence of 100 bytes is shorter than the frame's 120".
    std::string reason;
};

// Reads the code stream of every frame of a loaded film as the decoder does,
// without drawing, and lists the damaged ones in frame order. Needs the
// library's platform (the film's body block); an unloaded film has none.
std::vector<FrameFault> VerifyFrames(const VornFilm &film);

} // namespace vornfilm
