#include "film_clock.hpp"

#include <vornfilm/timeline.hpp>

namespace vornweb {

void FilmClock::Configure(int32_t frameCount, int32_t periodMs, uint32_t sampleRate) {
    frameCount_ = frameCount > 0 ? frameCount : 0;
    periodMs_ = vornfilm::PlayedFramePeriodMs(periodMs);
    sampleRate_ = sampleRate >= 1000 ? sampleRate : 1000;
    playing_ = false;
    Seek(0);
}

void FilmClock::StartFrame(int32_t frame) {
    frame_ = frame;
    position_ = 0;
    // At 1000 Hz or more a frame of 1 ms or more has a sample at least.
    frameLength_ = vornfilm::FrameStartSample(int64_t{frame} + 1, periodMs_, sampleRate_) -
                   vornfilm::FrameStartSample(frame, periodMs_, sampleRate_);
    enterPending_ = true;
}

void FilmClock::Seek(int32_t frame) {
    if (frame >= frameCount_) frame = frameCount_ - 1;
    if (frame < 0) frame = 0;
    StartFrame(frame);
}

void FilmClock::SetPlaying(bool playing) {
    // Playing on from the last frame of a film that has ended starts it again.
    if (playing && !playing_ && !loop_ && frameCount_ > 0 && frame_ == frameCount_ - 1 && !enterPending_)
        StartFrame(0);
    playing_ = playing && frameCount_ > 0;
}

uint64_t FilmClock::FrameLength() const {
    return frameLength_ > 0 ? frameLength_ : 1;
}

ClockStep FilmClock::Next(uint32_t remaining) {
    if (!playing_) return {remaining, false, frame_};
    if (enterPending_) {
        enterPending_ = false;
        return {0, true, frame_};
    }
    const uint64_t left = FrameLength() - position_;
    const uint32_t take = left < remaining ? static_cast<uint32_t>(left) : remaining;
    position_ += take;
    if (position_ == FrameLength()) {
        if (frame_ + 1 < frameCount_) {
            StartFrame(frame_ + 1);
        } else if (loop_) {
            StartFrame(0);
        } else {
            playing_ = false; // the last frame stays on show
        }
    }
    return {take, false, frame_};
}

} // namespace vornweb
