// The soundtrack of a run of frames as a viewer hears it: the frames are
// reported to the film one period apart while the platform's capture plays
// the wave-output device into memory, faster than real time.
#pragma once

#include <cstdint>

#include "loaded_film.hpp"
#include "wav_file.hpp"

namespace vornfilm::cli {

// Frames first to last inclusive, at `rate` Hz with 1 or 2 channels. Frame f
// begins at sample FrameStartSample(f - first) (<vornfilm/timeline.hpp>).
Audio RenderSoundtrack(LoadedFilm &film, int32_t first, int32_t last, uint32_t rate, uint32_t channels);

} // namespace vornfilm::cli
