// The platform's capture of the wave-output device for as long as a guard
// lives: it begins with nothing playing and ends, however rendering ends (a
// return, an exception), with nothing left playing. Header-only.
#pragma once

#include <cstdint>

#include <vornfilm/vornfilm.h>
#include <vornfilm/wave_capture.h>

namespace vornfilm::host {

class WaveCaptureGuard {
  public:
    WaveCaptureGuard(uint32_t rate, uint32_t channels) {
        VornSound_StopPlaying();
        begun_ = VornWaveCapture_Begin(rate, channels) == MMSYSERR_NOERROR;
    }
    ~WaveCaptureGuard() {
        VornSound_StopPlaying();
        VornSound_CheckPlaying();
        // A capture that never began is not ended: ending one resumes
        // devices that were never suspended.
        if (begun_) VornWaveCapture_End();
    }
    WaveCaptureGuard(const WaveCaptureGuard &) = delete;
    WaveCaptureGuard &operator=(const WaveCaptureGuard &) = delete;

    // False when the capture did not start (a rate of 0, or neither 1 nor 2
    // channels): the device then keeps real time and renders nothing.
    [[nodiscard]] bool Begun() const { return begun_; }

  private:
    bool begun_ = false;
};

} // namespace vornfilm::host
