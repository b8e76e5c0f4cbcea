#include "film_clock.hpp"

namespace vornweb {

namespace {
constexpr int32_t kDefaultPeriodMs = 125;
}

void FilmClock::Configure(int32_t frameCount, int32_t periodMs, uint32_t sampleRate) {
    frameCount_ = frameCount > 0 ? frameCount : 0;
    periodMs_ = periodMs >= 1 ? periodMs : kDefaultPeriodMs;
    sampleRate_ = sampleRate >= 1000 ? sampleRate : 1000;
    const uint64_t perFrame = static_cast<uint64_t>(periodMs_) * sampleRate_; // < 2^63
    wholeSamples_ = perFrame / 1000;
    remainder_ = static_cast<uint32_t>(perFrame % 1000);
    playing_ = false;
    Seek(0);
}

void FilmClock::StartFrame(int32_t frame) {
    frame_ = frame;
    position_ = 0;
    carry_ = static_cast<uint32_t>((static_cast<uint64_t>(frame) * remainder_) % 1000);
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
    const uint64_t length = wholeSamples_ + (carry_ + remainder_ >= 1000 ? 1 : 0);
    return length > 0 ? length : 1;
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
