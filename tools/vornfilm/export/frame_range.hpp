// Frame ranges on the command line: "A-B", "A-" (to the last frame) or "A";
// frames are numbered from 0, as the film numbers them.
#pragma once

#include <cstdint>
#include <string>

namespace vornfilm::cli {

struct FrameRange {
    int32_t first = 0;
    int32_t last = 0;
};

// Throws InputError naming the range when it is malformed or outside
// frames 0 to frameCount - 1. An empty text means every frame.
FrameRange ParseFrameRange(const std::string &text, int32_t frameCount);

} // namespace vornfilm::cli
