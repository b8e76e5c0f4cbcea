/*
 * Renders the sound of a run of frames by reporting each frame to the film and then pulling that
 * frame's samples from the wave capture. RenderSoundtrack collects them in one fixed block, which
 * goes to the sink whenever it fills and once more at the end; RenderSoundtrackToWav supplies a
 * sink that writes a WAV file. The length is checked before the block is allocated or the capture
 * starts.
 */
#include "render/soundtrack_renderer.hpp"

#include <algorithm>
#include <stdexcept>
#include <vector>

#include <vornfilm/timeline.hpp>
#include <vornfilm/wave_capture.h>

#include "host/limits.hpp"
#include "host/wave_capture_guard.hpp"

namespace vornfilm::cli {
void RenderSoundtrack(LoadedFilm &film, int32_t first, int32_t last, uint32_t rate, uint32_t channels,
                      const SoundSink &sink) {
    const int32_t period = film.PeriodMs();
    const uint64_t total = FrameStartSample(int64_t(last) - first + 1, period, rate);
    CheckSoundSeconds(film.Path(), double(total) / rate);
    constexpr uint64_t blockFrames = 1 << 16;
    std::vector<int16_t> block(blockFrames * channels);
    uint64_t filled = 0;
    const host::WaveCaptureGuard capture(rate, channels);
    if (!capture.Begun()) throw std::runtime_error("the wave-output capture cannot start");
    for (int32_t f = first; f <= last; ++f) {
        const uint64_t begin = FrameStartSample(f - first, period, rate);
        // This is also the next frame's begin, so neighbouring frames leave no gap and share no
        // sample.
        const uint64_t end = FrameStartSample(int64_t(f) - first + 1, period, rate);
        VornFilm_DisplayingFrame(&film.Record(), f);
        // A long frame is heard in several blocks.
        for (uint64_t at = begin; at < end;) {
            // With 60000 of the 65536 places filled, a frame of 10000 samples first takes 5536,
            // which empties the block into the sink, and then 4464.
            const uint64_t take = std::min(end - at, blockFrames - filled);
            if (VornWaveCapture_Render(&block[filled * channels], DWORD(take)) != take)
                throw std::runtime_error("the wave-output capture stopped");
            filled += take;
            at += take;
            if (filled == blockFrames) {
                sink(block.data(), size_t(filled));
                filled = 0;
            }
        }
        VornSound_CheckPlaying();
    }
    // When the total is a multiple of 65536 nothing is left over, so a sink must accept zero
    // frames.
    sink(block.data(), size_t(filled));
}

void RenderSoundtrackToWav(LoadedFilm &film, int32_t first, int32_t last, uint32_t rate, uint32_t channels,
                           const std::string &path, const std::string &shownAs) {
    WavWriter wav(path, rate, channels, FrameStartSample(int64_t(last) - first + 1, film.PeriodMs(), rate),
                  shownAs);
    RenderSoundtrack(film, first, last, rate, channels,
                     [&wav](const int16_t *samples, size_t frames) { wav.Write(samples, frames); });
    wav.Close();
}

} // namespace vornfilm::cli
