/*
 * Opens a playback PCM, feeds it stereo frames and stops it, or, without ALSA, compiles to stubs
 * whose Open yields null. Open hands out an object only once rate and period are settled, so the
 * other calls use the PCM unchecked. Drop leaves it ready for more frames, while after Drain a
 * Prepare must come before the next Write.
 */
#include "waveout_alsa.hpp"

#if defined(VORNFILM_HAVE_ALSA)
#include <alsa/asoundlib.h>

#include <mutex>
#endif

namespace vornfilm::waveout {

#if defined(VORNFILM_HAVE_ALSA)

namespace {

constexpr unsigned kLatencyMicroseconds = 40000;

// ALSA reports a missing card on stderr; a host without one plays against
// the clock instead, silently.
void QuietErrors(const char *, int, const char *, int, const char *, ...) {}

snd_pcm_t *Pcm(void *pcm) {
    return static_cast<snd_pcm_t *>(pcm);
}

} // namespace

std::unique_ptr<AlsaOutput> AlsaOutput::Open(uint32_t rate) {
    // The error handler is process-wide, so it is installed once, before the first open can print.
    static std::once_flag quiet;
    std::call_once(quiet, [] { snd_lib_error_set_handler(QuietErrors); });
    snd_pcm_t *pcm = nullptr;
    if (snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, 0) < 0) return nullptr;
    uint32_t chosen = rate;
    int status = snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, 2, chosen, 1,
                                    kLatencyMicroseconds);
    if (status < 0) {
        chosen = 48000; // the device renders the rest by interpolation
        status = snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, 2, chosen, 1,
                                    kLatencyMicroseconds);
    }
    snd_pcm_uframes_t bufferFrames = 0, periodFrames = 0;
    // No object owns the PCM yet, so it is closed by hand. A zero period would make the playing
    // loop spin without writing.
    if (status < 0 || snd_pcm_get_params(pcm, &bufferFrames, &periodFrames) < 0 || periodFrames == 0) {
        snd_pcm_close(pcm);
        return nullptr;
    }
    std::unique_ptr<AlsaOutput> output(new AlsaOutput());
    output->pcm_ = pcm;
    output->rate_ = chosen;
    output->periodFrames_ = static_cast<uint32_t>(periodFrames);
    return output;
}

AlsaOutput::~AlsaOutput() {
    if (pcm_ != nullptr) snd_pcm_close(Pcm(pcm_));
}

bool AlsaOutput::Write(const int16_t *frames, uint32_t frameCount) {
    while (frameCount > 0) {
        snd_pcm_sframes_t written = snd_pcm_writei(Pcm(pcm_), frames, frameCount);
        // A negative count is an error code; after recovery the same frames are tried again.
        if (written < 0) {
            if (snd_pcm_recover(Pcm(pcm_), static_cast<int>(written), 1) < 0) return false;
            continue;
        }
        // Two samples make a frame: 480 frames written move the pointer by 960.
        frames += 2 * written;
        frameCount -= static_cast<uint32_t>(written);
    }
    return true;
}

void AlsaOutput::Drop() {
    snd_pcm_drop(Pcm(pcm_));
    // Dropping stops the PCM, and a write would fail until it is prepared again.
    snd_pcm_prepare(Pcm(pcm_));
}

void AlsaOutput::Drain() {
    snd_pcm_drain(Pcm(pcm_));
}

bool AlsaOutput::Prepare() {
    return snd_pcm_prepare(Pcm(pcm_)) == 0;
}

#else

std::unique_ptr<AlsaOutput> AlsaOutput::Open(uint32_t) {
    return nullptr;
}
AlsaOutput::~AlsaOutput() = default;
bool AlsaOutput::Write(const int16_t *, uint32_t) {
    return false;
}
void AlsaOutput::Drop() {}
void AlsaOutput::Drain() {}
bool AlsaOutput::Prepare() {
    return false;
}

#endif

} // namespace vornfilm::waveout
