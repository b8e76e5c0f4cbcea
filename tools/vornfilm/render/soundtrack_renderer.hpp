// The soundtrack of a run of frames as a viewer hears it: the frames are
// reported to the film one period apart while the platform's capture plays
// the wave-output device into memory, faster than real time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "formats/wav_file.hpp"
#include "render/loaded_film.hpp"

namespace vornfilm::cli {

// Receives the rendered sound block by block: `frames` sample frames,
// interleaved, valid during the call.
using SoundSink = std::function<void(const int16_t *samples, size_t frames)>;

// Frames first to last inclusive, at `rate` Hz with 1 or 2 channels, handed
// to `sink` in blocks of at most a second or so, so that memory does not grow
// with the film. Frame f begins at sample FrameStartSample(f - first)
// (<vornfilm/timeline.hpp>). A soundtrack longer than --max-duration is an
// InputError before anything is rendered.
void RenderSoundtrack(LoadedFilm &film, int32_t first, int32_t last, uint32_t rate, uint32_t channels,
                      const SoundSink &sink);

// The same, into a WAV file.
void RenderSoundtrackToWav(LoadedFilm &film, int32_t first, int32_t last, uint32_t rate, uint32_t channels,
                           const std::string &path, const std::string &shownAs = {});

} // namespace vornfilm::cli
