/*
 * Renders the sound of a run of frames into one buffer, sized for the whole run before the capture
 * starts. Each frame is reported to the film first, and the wave capture then fills the part of
 * the buffer that belongs to it. A Capture object spans the loop, so an exception midway still
 * stops the sound and ends the capture.
 */
#include "soundtrack_renderer.hpp"

#include <stdexcept>

#include <vornfilm/timeline.hpp>
#include <vornfilm/wave_capture.h>

namespace vornfilm::cli {
namespace {

// Ends the capture however rendering ends, with nothing left playing.
struct Capture {
    Capture(uint32_t rate, uint32_t channels) {
        VornSound_StopPlaying();
        // A throw here skips the destructor, so a capture that did not begin is not ended.
        if (VornWaveCapture_Begin(rate, channels) != MMSYSERR_NOERROR)
            throw std::runtime_error("the wave-output capture cannot start");
    }
    ~Capture() {
        VornSound_StopPlaying();
        VornSound_CheckPlaying();
        VornWaveCapture_End();
    }
    Capture(const Capture &) = delete;
    Capture &operator=(const Capture &) = delete;
};

} // namespace

Audio RenderSoundtrack(LoadedFilm &film, int32_t first, int32_t last, uint32_t rate, uint32_t channels) {
    Audio audio;
    audio.rate = rate;
    audio.channels = channels;
    const int32_t period = film.PeriodMs();
    audio.samples.resize(FrameStartSample(int64_t(last) - first + 1, period, rate) * channels);
    Capture capture(rate, channels);
    for (int32_t f = first; f <= last; ++f) {
        const uint64_t begin = FrameStartSample(f - first, period, rate);
        const uint64_t end = FrameStartSample(int64_t(f) - first + 1, period, rate);
        VornFilm_DisplayingFrame(&film.Record(), f);
        // A frame without samples is passed over, since its index could lie just past the end of
        // the buffer.
        if (end > begin &&
            VornWaveCapture_Render(&audio.samples[begin * channels], DWORD(end - begin)) != end - begin)
            throw std::runtime_error("the wave-output capture stopped");
        VornSound_CheckPlaying();
    }
    return audio;
}

} // namespace vornfilm::cli
