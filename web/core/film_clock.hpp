// The player's clock: a film's frames laid out on a count of audio samples.
//
// The host renders audio in spans of samples; the clock cuts each span at the
// sample where the next frame begins, so that the frame's sounds start there
// and the picture can be shown when that sample is heard. Frames begin where
// vornfilm::FrameStartSample puts them, as in every other host.
#pragma once

#include <cstdint>

#include <vornfilm/timeline.hpp>

namespace vornweb {

struct ClockStep {
    uint32_t samples = 0;     // samples to render before the next step
    bool entersFrame = false; // true: show `frame` and start its sounds first
    int32_t frame = 0;
};

class FilmClock {
  public:
    // periodMs below 1 plays at the default 125 ms; sampleRate must be 1000 or more.
    void Configure(int32_t frameCount, int32_t periodMs, uint32_t sampleRate);

    // Goes to the start of a frame (clamped to the film); its sounds start on
    // the next step while playing.
    void Seek(int32_t frame);
    void SetPlaying(bool playing);
    void SetLoop(bool loop) { loop_ = loop; }

    // The next piece of a span of `remaining` samples (remaining > 0).
    ClockStep Next(uint32_t remaining);

    int32_t frame() const { return frame_; }
    bool playing() const { return playing_; }
    bool loop() const { return loop_; }
    int32_t periodMs() const { return periodMs_; }
    uint64_t FrameLength() const; // samples in the current frame

  private:
    void StartFrame(int32_t frame);

    int32_t frameCount_ = 0;
    int32_t periodMs_ = vornfilm::kDefaultFramePeriodMs;
    uint32_t sampleRate_ = 44100;
    uint64_t frameLength_ = 1; // samples in the current frame
    int32_t frame_ = 0;
    uint64_t position_ = 0; // samples into the current frame
    bool playing_ = false;
    bool loop_ = false;
    bool enterPending_ = true;
};

} // namespace vornweb
