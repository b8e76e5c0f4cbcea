// The playback channel inside a fuzz target: the null audio backend (no
// sound card is ever opened), and a capture that the target advances itself
// so that sounds really play, end and get noticed.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <vector>

#include <vornfilm/vornfilm.h>
#include <vornfilm/wave_capture.h>

#include "fuzz_check.hpp"

namespace vornfilm::fuzz {

inline void UseNullAudio() {
    setenv("VORNFILM_AUDIO", "null", 1);
}

class CaptureSession {
  public:
    CaptureSession(uint32_t rate, unsigned channels) : channels_(channels) {
        const MMRESULT begun = VornWaveCapture_Begin(rate, channels);
        FUZZ_CHECK(begun == MMSYSERR_NOERROR, "capture at %u Hz, %u channels: %u", rate, channels, begun);
    }
    CaptureSession(const CaptureSession &) = delete;
    CaptureSession &operator=(const CaptureSession &) = delete;
    ~CaptureSession() {
        VornSound_StopPlaying();
        VornSound_CheckPlaying(); // closes the device
        VornWaveCapture_End();
    }

    // Plays `frames` frames of the device's time; returns the samples.
    const std::vector<int16_t> &Render(uint32_t frames) {
        buffer_.assign(static_cast<size_t>(frames) * channels_, int16_t{0x5A5A});
        const DWORD written = VornWaveCapture_Render(buffer_.data(), frames);
        FUZZ_CHECK(written == frames, "render of %u frames wrote %u", frames, written);
        return buffer_;
    }

    static bool Silent(const std::vector<int16_t> &samples) {
        for (int16_t sample : samples)
            if (sample != 0) return false;
        return true;
    }

    // After the records that played are discarded, the device plays nothing:
    // no sound of theirs is left queued, reading memory that is gone.
    static void CheckNothingPlays(const char *after) {
        CaptureSession capture(22050, 2);
        FUZZ_CHECK(Silent(capture.Render(2048)), "the device still plays after %s", after);
    }

  private:
    unsigned channels_;
    std::vector<int16_t> buffer_;
};

} // namespace vornfilm::fuzz
