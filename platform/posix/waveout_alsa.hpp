// The machine's audio device through ALSA's "default" PCM (so PulseAudio and
// PipeWire work through it): 16-bit stereo, interleaved, blocking writes.
// Without ALSA at build time Open always fails.
#pragma once

#include <cstdint>
#include <memory>

namespace vornfilm::waveout {

class AlsaOutput {
  public:
    // Opens the default PCM at the rate asked for, or at a rate it offers
    // instead; null when there is no audio device.
    static std::unique_ptr<AlsaOutput> Open(uint32_t rate);
    ~AlsaOutput();
    AlsaOutput(const AlsaOutput &) = delete;
    AlsaOutput &operator=(const AlsaOutput &) = delete;

    uint32_t rate() const { return rate_; }
    uint32_t periodFrames() const { return periodFrames_; }

    // Writes frames, recovering from an underrun; false when the device failed.
    bool Write(const int16_t *frames, uint32_t frameCount);
    void Drop();  // discards what is buffered
    void Drain(); // waits until what is buffered has sounded
    // Makes a drained or dropped device ready to write again, for the next
    // open at its rate; false when the device failed.
    bool Prepare();

  private:
    AlsaOutput() = default;
    [[maybe_unused]] void *pcm_ = nullptr; // an snd_pcm_t where ALSA is built in
    uint32_t rate_ = 0;
    uint32_t periodFrames_ = 0;
};

} // namespace vornfilm::waveout
