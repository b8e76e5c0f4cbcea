// What a film file must be for the library to load it, checked in one place:
// film loading refuses what this refuses, and the film checker reports it.
#pragma once

#include <vornfilm/film_format.hpp>

#include <cstdint>

namespace vornfilm::detail {

using format::kBodyHeaderBytes;
using format::kDefaultFramePeriod;
using format::kPaleHeaderWords;
using format::PaletteColourCount;
using format::PaletteWordCount;
// The largest bitmap a frame may need: it must fit one global memory block
// together with its header and colour table.
constexpr uint64_t kLargestFrameImage = (uint64_t{1} << 31) - 1 - (40 + 4 * 256);

struct FrameGeometry {
    int32_t frameWidth = 0;
    int32_t frameHeight = 0;
    int32_t frameDisplayWidth = 0;
    int32_t frameDisplayHeight = 0;
};

// Sizes from the body header's source sizes and the shifts (each shift count
// taken modulo 32, the shift arithmetic): a shift of 2 or more shows each
// pixel twice as wide or high. Display sizes wrap as 32-bit integers do.
[[nodiscard]] FrameGeometry ComputeFrameGeometry(int32_t sourceWidth, int32_t sourceHeight, int32_t xShift,
                                                 int32_t yShift);

// Milliseconds between frames from "RATE" words. Forms 1 and 2 are worked out
// in double precision and truncated (beyond the 32-bit range: the largest
// value); a zero divisor gives 0; an unknown form gives the default.
[[nodiscard]] int32_t FramePeriodFromRate(uint32_t form, uint32_t value, uint32_t divisor);

enum class FilmFault : uint8_t {
    None,
    NoBody,            // no "ZOLF" chunk
    NoPalette,         // no "PALE" chunk
    ShortRate,         // values: bytes held, bytes needed
    ShortPalette,      // values: bytes held, bytes needed
    BadDepth,          // values: bppLog2
    EntryOutside,      // values: entry index, colour count
    ShortBodyHeader,   // values: bytes held
    FrameTooLarge,     // values: width, height (bits per pixel in the layout)
    FirstFrameOutside, // values: firstFrameOffset, body size
    NoEndOfFrames,     // frame: the one whose length word lies past the body
    NegativeLength,    // frame; values: length
    LengthBelowWord,   // frame; values: length
    FrameRunsPast,     // frame; values: length, bytes left in the body
    NoMemory,          // the frame table could not be made
};

// What loading reads from a film file that passed the checks, as offsets
// into the file so the layout holds no pointer.
struct FilmLayout {
    bool hasRate = false;
    uint32_t rateForm = 0, rateValue = 0, rateDivisor = 0;
    uint32_t paleWords[kPaleHeaderWords] = {};
    uint32_t paletteOffset = 0; // file offset of the palette words
    uint32_t paletteWordCount = 0;
    int32_t bitsPerPixel = 0;
    int32_t xShift = 0, yShift = 0;
    uint32_t bodyOffset = 0, bodySize = 0;
    bool hasSounds = false, hasEvents = false; // "SOUN" and "DIR1"
    uint32_t soundOffset = 0, soundSize = 0;
    uint32_t eventOffset = 0, eventSize = 0;
    uint32_t bodyFlags = 0;
    uint32_t firstFrameOffset = 0;
    FrameGeometry geometry;
    uint32_t frameCount = 0;
};

struct FilmVerdict {
    FilmFault fault = FilmFault::None;
    uint32_t frame = 0;
    int64_t values[2] = {0, 0};
    FilmLayout layout; // filled as far as the checks got
};

// Takes each frame of the chain as the walk reaches it, so that loading fills
// its frame table in the checker's one walk. False: no memory for it.
class FrameSink {
  public:
    virtual bool Add(uint32_t frameOffset, int32_t frameLength) = 0;

  protected:
    ~FrameSink() = default;
};

// Checks a film file of `size` bytes at `data` in one scan of its chunks and
// one walk of its frames (handed to `frames` when given); reads nothing
// outside the file.
[[nodiscard]] FilmVerdict CheckFilmData(const uint8_t *data, uint32_t size, FrameSink *frames = nullptr);

// Walks the chain of frame length words of a body from `firstFrameOffset` to
// its zero word and counts the frames, or says where the chain breaks.
struct FrameChain {
    FilmFault fault = FilmFault::None;
    uint32_t frame = 0;
    int64_t values[2] = {0, 0};
    uint32_t frameCount = 0;
};
[[nodiscard]] FrameChain WalkFrameChain(const uint8_t *body, uint32_t bodySize, uint32_t firstFrameOffset,
                                        FrameSink *frames = nullptr);

} // namespace vornfilm::detail
